// The shell: the execute call, the user's shell folders, shell links, the
// uninstaller's batch file and the file removals of the start-up registration.
// Paths are in the system's own form (UTF-16 on Windows) from the system call
// to their use; verbs, parameters and descriptions are code page 950 texts.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/Text.h"

namespace ravo {

// Starts `file` with the verb and parameters, no working directory, shown
// normally; returns at once without waiting (the result is not examined).
void ShellExecute(const std::string& verb, const std::string& file, const std::string& parameters);

// Hands a web address or a "mailto:" address to the system's default handler;
// returns at once.  The native build, which only runs tests, opens nothing.
void OpenUrl(const std::string& address);

// How a start with raised rights went.
enum class ElevatedStart { Started, Declined, Failed };
// Starts the program with the "runas" verb (the system asks the user for
// raised rights) and the parameters, without waiting for it.  Declined when
// the user said no.
ElevatedStart StartElevated(const std::filesystem::path& program, const NativeText& parameters);

// The path the current user's "Shell Folders" key holds for the folder of that
// name ("Startup", "Programs"), without a closing separator; empty when the key
// or the value is missing.
std::filesystem::path GetShellFolder(const std::string& name);

// What a shell link holds.  An empty icon file or empty arguments are not set.
struct ShellLink {
  std::filesystem::path target;
  std::string arguments;
  std::string description;
  std::filesystem::path iconFile;
  int iconIndex = 0;
};
// Writes the link to the file at `path` (replacing it, the name used as it is).
// Returns 0, or the failure status (negative).
int SaveShellLink(const ShellLink& link, const std::filesystem::path& path);

bool FileExists(const std::filesystem::path& path);
bool FolderExists(const std::filesystem::path& path);
bool RemoveFile(const std::filesystem::path& path);
// Writes the bytes as the whole file, replacing a file of that name; false when
// the file could not be written completely.
bool WriteNewFile(const std::filesystem::path& path, const std::string& bytes);
// Runs the batch file of that name in the folder through the system's command
// interpreter, with no window and the folder as working folder; returns at
// once, without waiting for it.  False when it could not be started.
bool StartBatchFile(const std::filesystem::path& folder, const std::filesystem::path& fileName);
// Deletes the files directly in the folder, then the folder itself.  Subfolders
// and files that cannot be deleted stay, and then so does the folder.  True
// when the folder is gone.
bool DeleteDirectory(const std::filesystem::path& folder);

// A file's folder and name as the command interpreter reads them from a batch
// file: bytes of the system's ANSI code page, each the name itself where all
// its characters have their own form there, else the system's short name.
struct BatchNames {
  std::string folder;    // without a closing separator
  std::string fileName;
  // The code page the batch file is written in, when the interpreter must be
  // told (it reads batch files in the console's code page, which is not the
  // ANSI one on every system); 0 when they agree.
  unsigned codePage = 0;
};
// Nothing when the folder or the name can be written neither way.
std::optional<BatchNames> BatchNamesOf(const std::filesystem::path& file);
// An existing file's full path as code page 950 text that names it again
// (NativeFromText), by the same rule: the path itself, else its short name;
// nothing when neither can be written there.
std::optional<std::string> PathTextOrShortName(const std::filesystem::path& path);

}  // namespace ravo
