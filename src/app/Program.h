// The program's entry: the start-up order and the dispatch on the first argument.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/Globals.h"
#include "engine/RavoGlobals.h"
#include "platform/DesktopWindow.h"

namespace ravo {

// SetupBefore and SetupAfter are the installer's steps (app/SetupSteps.h).
enum class ProgramMode { Service, Uninstall, Desktop, SetupBefore, SetupAfter };

// Only the first argument counts, compared exactly.
ProgramMode ChooseMode(const std::vector<std::string>& args);

// The parts of the start that live in the windowing layer (ui/) or the system.
struct ProgramParts {
  // Sends WM_SECOND_INSTANCE to a running desktop copy (ForwardToRunningCopy).
  std::function<SendOutcome()> forwardToRunningCopy;
  // Creates the main window and runs the message loop until the application ends.
  std::function<void(TGlobals&, TRavoGlobals&)> runDesktop;
  // Runs the service module under the control manager.
  std::function<void(TGlobals&, TRavoGlobals&)> runService;
  std::function<void(TGlobals&, TRavoGlobals&)> runUninstall;
  // Readies the desktop copy or the service for a crash (app/CrashHandling.h).
  std::function<void(ProgramMode, TRavoGlobals&)> prepareForCrash;
  // Settings object and engine setup (tests choose the root and the log folder).
  std::function<std::unique_ptr<TGlobals>()> makeGlobals;
  EngineSetup engineSetup;
};

// The process's exit code: 0, or the answer of an installer's step.
int RunProgram(const std::vector<std::string>& args, ProgramParts parts);

// The desktop window's identity: class TRavo, title "Varnel Ravo v2.1.5".
std::string DesktopWindowTitle();

// A second start's message to the running copy, waited for no longer than
// kSecondStartTimeout milliseconds, and not at all once the system counts
// that copy's window hung.
inline constexpr unsigned kSecondStartTimeout = 10000;
SendOutcome ForwardToRunningCopy();

}  // namespace ravo
