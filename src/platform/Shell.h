// The shell: the execute call, the user's shell folders, shell links, and the
// file removals of the start-up registration.  Paths are code page 950 bytes.
#pragma once

#include <string>

namespace ravo {

// Starts `file` with the verb and parameters, no working directory, shown
// normally; returns at once without waiting (the result is not examined).
void ShellExecute(const std::string& verb, const std::string& file, const std::string& parameters);

// Hands a web address or a "mailto:" address to the system's default handler;
// returns at once.  The native build, which only runs tests, opens nothing.
void OpenUrl(const std::string& address);

// The path the current user's "Shell Folders" key holds for the folder of that
// name ("Startup", "Programs"), without a closing separator; empty when the key
// or the value is missing.
std::string GetShellFolder(const std::string& name);

// What a shell link holds.  An empty icon file or empty arguments are not set.
struct ShellLink {
  std::string target;
  std::string arguments;
  std::string description;
  std::string iconFile;
  int iconIndex = 0;
};
// Writes the link to the file at `path` (replacing it, the name used as it is).
// Returns 0, or the failure status (negative).
int SaveShellLink(const ShellLink& link, const std::string& path);

bool FileExists(const std::string& path);
bool FolderExists(const std::string& path);
bool RemoveFile(const std::string& path);
// Writes the bytes as the whole file, replacing a file of that name; false when
// the file could not be written completely.
bool WriteNewFile(const std::string& path, const std::string& bytes);
// Runs the batch file of that name in the folder through the system's command
// interpreter, with no window and the folder as working folder; returns at
// once, without waiting for it.  False when it could not be started.
bool StartBatchFile(const std::string& folder, const std::string& fileName);
// Deletes the files directly in the folder, then the folder itself.  Subfolders
// and files that cannot be deleted stay, and then so does the folder.  True
// when the folder is gone.
bool DeleteDirectory(const std::string& folder);

}  // namespace ravo
