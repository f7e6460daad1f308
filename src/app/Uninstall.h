// The "-uninstall" command: removes the service, closes running desktop copies,
// removes the Startup shortcut, the Programs menu folder and the settings, and
// leaves a batch file that deletes the program's files once the process ends.
// No window is created; the user sees message boxes only.
#pragma once

#include <string>

#include "core/Globals.h"
#include "engine/RavoGlobals.h"

namespace ravo {

struct UninstallSetup {
  // The program whose folder is cleared: the executable's full path.
  std::string executablePath;
  // How long, in milliseconds, running desktop copies are given to close.
  unsigned quitWait = 10000;
};

// The uninstall sequence for this executable.
void RunUninstall(TGlobals& globals, TRavoGlobals& engine);
void Uninstall(TGlobals& globals, const UninstallSetup& setup);

// The batch file "Rem.bat" for the executable's folder (with its closing
// separator) and file name: ten lines, CR LF after each.
std::string UninstallBatch(const std::string& folder, const std::string& fileName);

}  // namespace ravo
