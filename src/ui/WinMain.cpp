// The Windows entry point: the command line in code page 950, then the program.
#include <windows.h>
#include <shellapi.h>

#include <vector>

#include "app/CrashHandling.h"
#include "app/Program.h"
#include "app/RavoService.h"
#include "app/Uninstall.h"
#include "core/Constants.h"
#include "platform/DesktopWindow.h"
#include "platform/ServiceHost.h"
#include "platform/win32/Wide.h"
#include "ui/MainWindow.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  std::vector<std::string> args;
  int count = 0;
  // If CommandLineToArgvW fails it returns null, and the program then runs with no arguments.
  // Otherwise argv[0] is the program itself, which i = 1 skips.
  if (LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count)) {
    for (int i = 1; i < count; ++i) args.push_back(ravo::WideToCp950(argv[i]));
    // CommandLineToArgvW allocates the array as one block, and LocalFree releases it.
    LocalFree(argv);
  }

  ravo::ProgramParts parts;
  parts.forwardToRunningCopy = ravo::ForwardToRunningCopy;
  parts.runDesktop = ravo::RunDesktop;
  parts.runService = [](ravo::TGlobals&, ravo::TRavoGlobals& engine) {
    // The service object lives in this lambda's frame, so it is destroyed when RunService returns.
    ravo::TVarnelRavoService service(engine);
    ravo::RunService(std::string(ravo::kServiceName), service);
  };
  parts.runUninstall = ravo::RunUninstall;
  parts.prepareForCrash = ravo::PrepareForCrash;
  // The value RunProgram returns becomes the process's exit code.
  return ravo::RunProgram(args, std::move(parts));
}
