/*
 * Answers questions about the running user and program: the user's name, whether the thread's or
 * process's token holds an enabled Administrators group, the program's path and folder, the local
 * data folder, and whether a folder or a machine registry key can be written. Names and paths come
 * from the system in UTF-16. They are kept as std::filesystem::path where they feed file
 * operations, and converted with WideToCp950 or PathText only where text is wanted. ProgramFolder
 * and ExecutableFolder build on ProgramPath, and GroupsGrantAdministrators is the check that
 * TokenHoldsAdministrators applies to a token's groups.
 */
#include <windows.h>
#include <lmcons.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "platform/Identity.h"
#include "platform/Text.h"
#include "platform/win32/TokenGroups.h"
#include "platform/win32/Wide.h"

namespace ravo {

namespace {

// Asks with a buffer of UNLEN + 1 characters (the longest name the system
// allows) and grows it when the system says it is too small, so no name is cut.
std::wstring WideUserName() {
  std::vector<wchar_t> buffer(UNLEN + 1);
  DWORD size = static_cast<DWORD>(buffer.size());
  if (!GetUserNameW(buffer.data(), &size)) {
    const DWORD error = GetLastError();
    if (error != ERROR_INSUFFICIENT_BUFFER) return {};
    // After the failed call, size holds the character count the name needs.
    buffer.resize(size);
    if (!GetUserNameW(buffer.data(), &size)) return {};
  }
  // The string is built up to the first null character.
  return buffer.data();
}

}  // namespace

std::string UserName() { return WideToCp950(WideUserName()); }

// The UTF-16 name goes straight into the path, with no narrow conversion in between.
std::filesystem::path UserNameForFiles() { return std::filesystem::path(WideUserName()); }

namespace win32 {

bool GroupsGrantAdministrators(const TOKEN_GROUPS& groups) {
  SID_IDENTIFIER_AUTHORITY ntAuthority = SECURITY_NT_AUTHORITY;
  PSID administrators = nullptr;
  // Builds the SID of the built-in Administrators group from its two sub-authorities.
  if (!AllocateAndInitializeSid(&ntAuthority, 2, SECURITY_BUILTIN_DOMAIN_RID,
                                DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0, &administrators)) {
    return false;
  }
  bool granted = false;
  for (DWORD i = 0; i < groups.GroupCount && !granted; ++i) {
    const DWORD attributes = groups.Groups[i].Attributes;
    // A deny-only membership, as in a filtered UAC token, only restricts access, so it does not
    // count. The loop stops at the first group that grants.
    granted = (attributes & SE_GROUP_ENABLED) != 0 && (attributes & SE_GROUP_USE_FOR_DENY_ONLY) == 0 &&
              EqualSid(groups.Groups[i].Sid, administrators) != FALSE;
  }
  // The SID is freed on every path once it has been allocated.
  FreeSid(administrators);
  return granted;
}

}  // namespace win32

namespace {

bool TokenHoldsAdministrators(HANDLE token) {
  DWORD size = 0;
  // This first call has no buffer and only reports the size needed.
  GetTokenInformation(token, TokenGroups, nullptr, 0, &size);
  // A size of 0 means the query failed for a reason other than the buffer's size.
  if (size == 0) return false;
  std::vector<BYTE> buffer(size);
  if (!GetTokenInformation(token, TokenGroups, buffer.data(), size, &size)) return false;
  return win32::GroupsGrantAdministrators(*reinterpret_cast<const TOKEN_GROUPS*>(buffer.data()));
}

}  // namespace

bool UserIsAdmin() {
  HANDLE token = nullptr;
  // The thread's token comes first, so an impersonating thread is judged by the identity it
  // impersonates. ERROR_NO_TOKEN means the thread is not impersonating, and the process token is
  // used instead. Any other error answers false.
  if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token)) {
    const DWORD error = GetLastError();
    if (error != ERROR_NO_TOKEN) return false;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  }
  const bool admin = TokenHoldsAdministrators(token);
  CloseHandle(token);
  return admin;
}

// The path stays UTF-16 from the system to its every use.
std::filesystem::path ProgramPath() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    // When the path is cut short, the returned length equals the buffer size, so only a shorter
    // length is a whole path. The buffer doubles from MAX_PATH: 260, then 520, then 1040.
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    if (length < buffer.size()) return std::filesystem::path(std::wstring(buffer.data(), length));
    buffer.resize(buffer.size() * 2);
  }
}

// Cut in UTF-16: in code page 950 the second byte of a character such as "功"
// is a backslash.
std::filesystem::path ProgramFolder() { return ProgramPath().parent_path(); }

std::string ExecutablePath() { return PathText(ProgramPath()); }

std::string ExecutableFolder() {
  const std::filesystem::path folder = ProgramFolder();
  // Appending an empty part adds a trailing separator, so "C:\Apps" becomes "C:\Apps\". An unknown
  // program path gives an empty string.
  return folder.empty() ? std::string() : PathText(folder / "");
}

std::filesystem::path LocalDataFolder() {
  wchar_t path[MAX_PATH] = {};
  // The buffer is MAX_PATH characters, the size SHGetFolderPathW writes into.
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path))) {
    return {};
  }
  // The subfolder is only named here; it is not created.
  return std::filesystem::path(path) / L"Ravo";
}

char PathSeparator() { return '\\'; }

// A file of this process's own name, removed by the system when it is closed.
bool CanWriteFolder(const std::filesystem::path& folder) {
  // The process id in the name keeps two processes probing the same folder from colliding.
  const std::filesystem::path probe = folder / (L"~ravo-" + std::to_wstring(GetCurrentProcessId()) + L".tmp");
  // CREATE_NEW fails if the file already exists, so a file that is not this probe's own is never
  // opened or deleted.
  HANDLE file = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

bool CanWriteMachineKey(const std::string& path) {
  const std::wstring widePath = Cp950ToWide(path);
  HKEY key = nullptr;
  // A key that cannot be opened even for reading counts as writable. Only an existing key that
  // refuses write and delete access gives false.
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, widePath.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return true;
  RegCloseKey(key);
  const LONG result = RegOpenKeyExW(HKEY_LOCAL_MACHINE, widePath.c_str(), 0, KEY_WRITE | DELETE, &key);
  if (result != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

}  // namespace ravo
