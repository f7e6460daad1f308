// The shell folders are read from the registry on both platforms; the native
// build's in-memory registry holds whatever a test put there.
#include "platform/Registry.h"
#include "platform/Shell.h"

namespace ravo {

namespace {

constexpr const char* kShellFoldersPath = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

}  // namespace

// The key is opened without creating it: a missing key means no folder.
std::string GetShellFolder(const std::string& name) {
  Registry shellFolders;
  shellFolders.SetRoot(RegistryRoot::CurrentUser);
  if (!shellFolders.OpenKey(kShellFoldersPath, false)) return {};
  return shellFolders.ReadString(name).value_or(std::string());
}

}  // namespace ravo
