/*
 * Names, opens and writes the process's log file. Open tries the given folder, then the fallback,
 * through OpenIn, which sets folder_ and path_ only after the file opens. Write stamps each line
 * with FormatLine and appends it at once; while holds_ is above zero it adds the line to held_
 * instead, and Flush appends the gathered lines in one call.
 */
#include "core/EventLog.h"

namespace ravo {

namespace {

const std::string kServiceLog = "Service.log";
const std::string kUserLogStart = "Ravo - ";
const std::string kUserLogEnd = ".log";

}  // namespace

std::string EventLog::FileName(bool serviceMode, const std::string& userName) {
  return serviceMode ? kServiceLog : kUserLogStart + userName + kUserLogEnd;
}

std::filesystem::path EventLog::FilePath(bool serviceMode, const std::filesystem::path& userName) {
  if (serviceMode) return kServiceLog;
  std::filesystem::path name = kUserLogStart;
  // Built from the native path, not narrow text, so the user's name keeps characters outside code
  // page 950.
  name += userName.native();
  name += kUserLogEnd;
  return name;
}

bool EventLog::OpenIn(const std::filesystem::path& folder, bool serviceMode,
                      const std::filesystem::path& userName) {
  if (folder.empty()) return false;
  // Service.log is made first in every mode; if it cannot be created, the folder is refused even
  // for a user log.
  if (!LogFile::CreateIfMissing(folder / kServiceLog)) return false;
  const std::filesystem::path path = folder / FilePath(serviceMode, userName);
  if (!file_.Open(path)) return false;
  folder_ = folder;
  path_ = path;
  return true;
}

// A program installed in a folder that its user cannot write (Program Files)
// logs to the user's own data folder instead of not logging at all.
bool EventLog::Open(const std::filesystem::path& folder, const std::filesystem::path& fallbackFolder,
                    bool serviceMode, const std::filesystem::path& userName) {
  if (OpenIn(folder, serviceMode, userName)) return true;
  if (!fallbackFolder.empty()) {
    // Without its closing separator, if it has one.
    LogFile::CreateFolder(fallbackFolder.has_filename() ? fallbackFolder : fallbackFolder.parent_path());
    if (OpenIn(fallbackFolder, serviceMode, userName)) return true;
  }
  return false;
}

std::string EventLog::FormatLine(const std::string& message, const LocalTime& now) {
  std::string stamp = FormatShortDate(now);
  // At exactly 00:00:00.000 only the date is kept.
  if (now.hour != 0 || now.minute != 0 || now.second != 0 || now.millisecond != 0) {
    stamp += ' ';
    stamp += FormatLongTime(now);
  }
  return "[" + stamp + "] " + message + "\r\n";
}

void EventLog::Write(const std::string& message, const LocalTime& now) {
  if (holds_ > 0) {
    held_ += FormatLine(message, now);
    return;
  }
  file_.Append(FormatLine(message, now));
}

void EventLog::Flush() {
  if (held_.empty()) return;
  file_.Append(held_);
  held_.clear();
}

}  // namespace ravo
