// The process's log file: where it lives, the line format and the trim.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/Clock.h"
#include "platform/LogFile.h"

namespace ravo {

class EventLog {
 public:
  // Creates "Service.log" when missing, then opens the process's own file:
  // "Service.log" for the service, "Ravo - " + user + ".log" otherwise.  When the
  // folder cannot be written, the same files are used in the fallback folder.
  // The folders and the user's name are in the system's own form, so that a
  // name outside code page 950 names the same folder and file as on disk.
  bool Open(const std::filesystem::path& folder, const std::filesystem::path& fallbackFolder, bool serviceMode,
            const std::filesystem::path& userName);
  void Close() {
    Flush();
    file_.Close();
  }
  bool IsOpen() const { return file_.IsOpen(); }
  const std::filesystem::path& Path() const { return path_; }
  const std::filesystem::path& Folder() const { return folder_; }

  // "[" + date + " " + time + "] " + message + CR LF; the time is left out at
  // exactly midnight.
  static std::string FormatLine(const std::string& message, const LocalTime& now);
  void Write(const std::string& message, const LocalTime& now);

  // Lines written while a hold is open are gathered and reach the file in one
  // piece when the outermost hold ends: the many lines of one answer cost one
  // append instead of one each.
  class Hold {
   public:
    explicit Hold(EventLog& log) : log_(log) { ++log_.holds_; }
    ~Hold() {
      if (--log_.holds_ == 0) log_.Flush();
    }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

   private:
    EventLog& log_;
  };

  // Keeps the last `limitBytes` bytes when the file has at least that many.
  void Trim(std::uint64_t limitBytes) { file_.KeepLast(limitBytes); }

  // The file's name as text: "Service.log", or "Ravo - " + user + ".log".
  static std::string FileName(bool serviceMode, const std::string& userName);
  // The same name in the system's own form.
  static std::filesystem::path FilePath(bool serviceMode, const std::filesystem::path& userName);

 private:
  bool OpenIn(const std::filesystem::path& folder, bool serviceMode, const std::filesystem::path& userName);
  void Flush();

  LogFile file_;
  std::filesystem::path folder_;
  std::filesystem::path path_;
  int holds_ = 0;
  std::string held_;  // the lines gathered under a hold
};

}  // namespace ravo
