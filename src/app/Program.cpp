#include "app/Program.h"

#include <cstdlib>
#include <ctime>

#include "app/SetupSteps.h"
#include "core/Constants.h"

namespace ravo {

ProgramMode ChooseMode(const std::vector<std::string>& args) {
  if (!args.empty() && args[0] == "-service") return ProgramMode::Service;
  if (!args.empty() && args[0] == "-uninstall") return ProgramMode::Uninstall;
  if (!args.empty() && args[0] == "-setup-before") return ProgramMode::SetupBefore;
  if (!args.empty() && args[0] == "-setup-after") return ProgramMode::SetupAfter;
  return ProgramMode::Desktop;
}

std::string DesktopWindowTitle() { return std::string(kWindowTitlePrefix) + std::string(kVersion); }

SendOutcome ForwardToRunningCopy() {
  return SendToDesktopWindowWithin(std::string(kWindowClass), DesktopWindowTitle(), kWmSecondInstance, 0, 0,
                                   kSecondStartTimeout);
}

int RunProgram(const std::vector<std::string>& args, ProgramParts parts) {
  // The installer's steps run from its temporary folder: neither settings nor
  // a log of their own.
  const ProgramMode mode = ChooseMode(args);
  if (mode == ProgramMode::SetupBefore) return SetupBefore(std::string(kServiceName));
  if (mode == ProgramMode::SetupAfter) return SetupAfter(std::string(kServiceName), args.size() > 1 ? args[1] : "");

  // The keep-alive site choice draws from the random generator.
  std::srand(static_cast<unsigned>(std::time(nullptr)));

  std::unique_ptr<TGlobals> globals = parts.makeGlobals ? parts.makeGlobals() : std::make_unique<TGlobals>();
  EngineSetup setup = std::move(parts.engineSetup);
  setup.args = args;
  {
    TRavoGlobals engine(*globals, std::move(setup));
    switch (mode) {
      case ProgramMode::Service:
        engine.TrimLog();
        if (parts.prepareForCrash) parts.prepareForCrash(mode, engine);
        if (parts.runService) parts.runService(*globals, engine);
        break;
      case ProgramMode::Uninstall:
        if (parts.runUninstall) parts.runUninstall(*globals, engine);
        break;
      case ProgramMode::Desktop:
        if (parts.forwardToRunningCopy) {
          const SendOutcome outcome = parts.forwardToRunningCopy();
          if (outcome == SendOutcome::Handled) {
            engine.LogMessage("Ravo already running, switching to running copy.");
            break;
          }
          // A copy that does not take the message holds the window identity:
          // a second copy beside it would only compete for the same work.
          if (outcome == SendOutcome::NotAnswered) {
            engine.LogMessage("Ravo already running, but the running copy did not answer within " +
                              std::to_string(kSecondStartTimeout / 1000) + " seconds; this copy ends.");
            break;
          }
        }
        engine.TrimLog();
        if (parts.prepareForCrash) parts.prepareForCrash(mode, engine);
        if (parts.runDesktop) parts.runDesktop(*globals, engine);
        // Code that runs during shutdown sees no window.
        engine.MainWindow = nullptr;
        break;
      case ProgramMode::SetupBefore:
      case ProgramMode::SetupAfter:
        break;
    }
  }  // the engine goes first, the settings object last
  return 0;
}

}  // namespace ravo
