/*
 * Keeps a log file that several processes share: it is opened for reading and writing with full
 * read and write sharing, and appends and trims happen under an exclusive lock so that one
 * process's changes do not interleave with another's. native_ holds the handle as an integer and
 * is -1 while closed. Open closes any earlier handle first, and the destructor closes the current
 * one. KeepLast trims the file to its newest bytes by rewriting it from the start.
 */
#include <windows.h>

#include <vector>

#include "platform/LogFile.h"

namespace ravo {

namespace {

HANDLE H(std::intptr_t native) { return reinterpret_cast<HANDLE>(native); }

// The processes of the program take turns through a lock on one byte far beyond
// any log's end: a lock on the data itself would make readers of the file fail.
class FileLock {
 public:
  // LockFileEx waits until the lock is granted. If it fails, locked_ stays false and the operation
  // goes on without the lock.
  explicit FileLock(HANDLE file) : file_(file) {
    overlapped_.Offset = 0xFFFFFFF0u;
    // Together the two offsets give 0x7FFFFFFFFFFFFFF0, near the largest signed 64-bit offset.
    overlapped_.OffsetHigh = 0x7FFFFFFFu;
    locked_ = LockFileEx(file_, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &overlapped_) != FALSE;
  }
  ~FileLock() {
    if (locked_) UnlockFileEx(file_, 0, 1, 0, &overlapped_);
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  HANDLE file_;
  OVERLAPPED overlapped_{};
  bool locked_ = false;
};

bool WriteAll(HANDLE file, const char* data, std::size_t size) {
  while (size > 0) {
    DWORD written = 0;
    // Writes go in chunks of at most 0x10000000 bytes (256 MiB), so each count fits a DWORD.
    const DWORD chunk = size > 0x10000000 ? 0x10000000 : static_cast<DWORD>(size);
    // A write that reports 0 bytes counts as a failure, so the loop cannot spin forever.
    if (!WriteFile(file, data, chunk, &written, nullptr) || written == 0) return false;
    data += written;
    size -= written;
  }
  return true;
}

HANDLE OpenShared(const std::filesystem::path& path, DWORD access, DWORD disposition) {
  // Full read and write sharing lets other processes, and readers, open the file while this handle
  // is open.
  return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                     disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

LogFile::~LogFile() { Close(); }

bool LogFile::Exists(const std::filesystem::path& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool LogFile::CreateIfMissing(const std::filesystem::path& path) {
  // OPEN_ALWAYS creates a missing file and leaves an existing one untouched, without truncating
  // it.
  HANDLE file = OpenShared(path, GENERIC_WRITE, OPEN_ALWAYS);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

bool LogFile::CreateFolder(const std::filesystem::path& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  // For an existing path, the result is true only if it is a directory. CreateDirectoryW makes
  // only the last component of the path.
  if (attributes != INVALID_FILE_ATTRIBUTES) return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  return CreateDirectoryW(path.c_str(), nullptr) != FALSE;
}

bool LogFile::Open(const std::filesystem::path& path) {
  Close();
  HANDLE file = OpenShared(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
  if (file == INVALID_HANDLE_VALUE) return false;
  native_ = reinterpret_cast<std::intptr_t>(file);
  return true;
}

void LogFile::Close() {
  if (native_ != -1) CloseHandle(H(native_));
  native_ = -1;
}

bool LogFile::IsOpen() const { return native_ != -1; }

bool LogFile::Append(const std::string& bytes) {
  if (!IsOpen()) return false;
  FileLock lock(H(native_));
  LARGE_INTEGER zero{};
  // The end is sought again under the lock, because another process may have appended since the
  // last write.
  if (!SetFilePointerEx(H(native_), zero, nullptr, FILE_END)) return false;
  return WriteAll(H(native_), bytes.data(), bytes.size());
}

bool LogFile::KeepLast(std::uint64_t limit) {
  if (!IsOpen()) return false;
  HANDLE file = H(native_);
  FileLock lock(file);
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file, &size)) return false;
  const auto total = static_cast<std::uint64_t>(size.QuadPart);
  // Example: with limit 1000 and a 1500-byte file, bytes 500 to 1499 are read, the file is cut to
  // 0, and those 1000 bytes are written back.
  if (total < limit) return true;
  std::vector<char> tail(limit);
  LARGE_INTEGER at{};
  at.QuadPart = static_cast<LONGLONG>(total - limit);
  if (!SetFilePointerEx(file, at, nullptr, FILE_BEGIN)) return false;
  std::size_t got = 0;
  while (got < limit) {
    DWORD read = 0;
    if (!ReadFile(file, tail.data() + got, static_cast<DWORD>(limit - got), &read, nullptr) ||
        read == 0) {
      return false;
    }
    got += read;
  }
  LARGE_INTEGER zero{};
  // The file is truncated before the tail is written, so nothing of the old length remains.
  if (!SetFilePointerEx(file, zero, nullptr, FILE_BEGIN) || !SetEndOfFile(file)) return false;
  return WriteAll(file, tail.data(), tail.size());
}

std::uint64_t LogFile::Size() const {
  LARGE_INTEGER size{};
  // A closed file and a failed query both report 0, the same as an empty file.
  if (!IsOpen() || !GetFileSizeEx(H(native_), &size)) return 0;
  return static_cast<std::uint64_t>(size.QuadPart);
}

}  // namespace ravo
