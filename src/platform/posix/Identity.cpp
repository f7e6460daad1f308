#include "platform/Identity.h"

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/posix/SystemRecord.h"

namespace ravo {

std::string UserName() {
  if (const passwd* pw = getpwuid(geteuid()); pw && pw->pw_name) return pw->pw_name;
  return "user";
}

std::filesystem::path UserNameForFiles() { return UserName(); }

// From the system record, which starts from the effective user (root counts)
// and lets tests take either side.
bool UserIsAdmin() { return TheSystemRecord().admin; }

std::filesystem::path ProgramPath() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : path;
}

std::filesystem::path ProgramFolder() { return ProgramPath().parent_path(); }

std::string ExecutablePath() { return ProgramPath().string(); }

std::string ExecutableFolder() { return ProgramFolder().string() + "/"; }

std::filesystem::path LocalDataFolder() {
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home ? home : "/tmp") / ".local/share/Ravo";
}

char PathSeparator() { return '/'; }

bool CanWriteFolder(const std::filesystem::path& folder) {
  const std::filesystem::path probe = folder / ("~ravo-" + std::to_string(getpid()) + ".tmp");
  const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  close(fd);
  unlink(probe.c_str());
  return true;
}

// The native build's registry is the program's own, in memory: always writable.
bool CanWriteMachineKey(const std::string&) { return true; }

}  // namespace ravo
