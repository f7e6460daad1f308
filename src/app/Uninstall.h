// The "-uninstall" command: closes running desktop copies, stops and removes
// the service, removes the Startup shortcut, the Programs menu folder and the
// settings, and leaves a batch file that deletes the program's files once the
// process ends.  No window is created; the user sees message boxes only, and
// the last one names every step that failed.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/RunningCopies.h"
#include "core/Globals.h"
#include "engine/RavoGlobals.h"
#include "platform/Shell.h"

namespace ravo {

// The second argument of a copy that was started again with raised rights: it
// does not ask for them once more.
inline constexpr const char* kElevatedArgument = "-elevated";

struct UninstallSetup {
  // The program whose folder is cleared: the executable's full path.
  std::filesystem::path executablePath;
  // The command line without the program's name ("-uninstall" first).
  std::vector<std::string> args;
  // How long, in milliseconds, running desktop copies are given to close.
  unsigned quitWait = kCopiesCloseWait;
  // How long, in milliseconds, the service is given to stop and its process to end.
  unsigned serviceWait = kServiceStopWait;
  // Whether this process may change all that it removes (the program's folder
  // and the keys under HKEY_LOCAL_MACHINE); empty: asks the system.
  std::function<bool()> mayChangeEverything;
  // Starts the program again with raised rights and the parameters; empty:
  // the system's "runas".
  std::function<ElevatedStart(const std::filesystem::path&, const NativeText&)> startElevated;
  // The folder and name of the executable as the batch file names them;
  // empty: the system's code page and short names.
  std::function<std::optional<BatchNames>(const std::filesystem::path&)> batchNames;
};

// The uninstall sequence for this executable.
void RunUninstall(TGlobals& globals, TRavoGlobals& engine);
void Uninstall(TGlobals& globals, const UninstallSetup& setup);

// The batch file "Rem.bat" for the executable's folder (without a closing
// separator) and file name as the batch file's bytes; CR LF after each line.
// It deletes the executable as soon as the uninstaller has let go of it,
// trying about once a second for about a minute, then "Events.log",
// "ReadMe.txt" and itself, and removes the folder when it is empty.
std::string UninstallBatch(const BatchNames& names);

}  // namespace ravo
