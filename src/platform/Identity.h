// Who and where the process is, and what it may change.  Paths are in the
// system's own form (UTF-16 on Windows) and never pass through code page 950;
// the texts are code page 950, for messages only.
#pragma once

#include <filesystem>
#include <string>

namespace ravo {

// The name of the account running the process (the name, not the domain), as
// text; a character without a code page 950 form shows as "?".
std::string UserName();
// The same name exactly as the system gives it, for the name of a file.
std::filesystem::path UserNameForFiles();
// True when the thread's access token (or the process's, when the thread has
// none) holds the local Administrators group S-1-5-32-544, enabled and not for
// deny only (an administrator's filtered token under user account control does
// not count).
bool UserIsAdmin();

// The executable's full path, exactly as the system gives it.
std::filesystem::path ProgramPath();
// The executable's folder (no closing separator).
std::filesystem::path ProgramFolder();
// The same two as texts for messages, the folder with its closing separator.
std::string ExecutablePath();
std::string ExecutableFolder();

// The user's local application data folder + "Ravo": where the log files go
// when the program's folder cannot be written.
std::filesystem::path LocalDataFolder();
// The separator of file paths on this platform.
char PathSeparator();

// Whether this process may create files in the folder: a file is made there
// and removed at once.
bool CanWriteFolder(const std::filesystem::path& folder);
// Whether this process may change and delete the key of that path under
// HKEY_LOCAL_MACHINE; true when there is no such key.
bool CanWriteMachineKey(const std::string& path);

}  // namespace ravo
