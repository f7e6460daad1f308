// The start-up registrations of TGlobals: the program as a service of the
// control manager, and the shortcut in the user's Startup folder.  The program
// keeps no copy of either; it asks the system every time.
#include "core/Globals.h"
#include "platform/Identity.h"
#include "platform/Loop.h"
#include "platform/ServiceControl.h"
#include "platform/Shell.h"
#include "platform/Text.h"

namespace ravo {

namespace {

constexpr const char* kServiceArgument = " -service";
constexpr const char* kStartupShortcutName = "Varnel Ravo.lnk";
constexpr const char* kStartupShortcutDescription = "Varnel Ravo";
constexpr const char* kLinkExtension = ".lnk";

// The step of the wait for a stopping service.
constexpr unsigned kWaitStepMilliseconds = 100;

// A service that crashed comes back a minute later, twice; a third crash in
// a day leaves it stopped rather than restarting a program that keeps failing.
const ServiceFailureActions kFailureActions{{60000, 60000}, 24 * 60 * 60};

}  // namespace

bool TGlobals::IsWinNT() const { return ravo::IsWinNT(); }
bool TGlobals::ServiceInstalled() const { return ravo::ServiceInstalled(ServiceName); }
bool TGlobals::ServiceRunning() const { return ravo::ServiceRunning(ServiceName); }

// The quotes keep a path with blanks in one piece: without them the control
// manager would try to start the program named by its first word.  The path
// goes to the control manager as the system gave it: through code page 950 a
// folder such as "Tööls" would become the look-alike "Tools".  A new
// registration gets the failure actions; the result says only whether it was
// created.
bool TGlobals::InstallService(const std::string& commandLine) const {
  NativeText line;
  if (!commandLine.empty()) {
    line = NativeFromText(commandLine);
  } else {
    std::filesystem::path quoted = "\"";
    quoted += ProgramPath().native();
    quoted += "\"";
    quoted += kServiceArgument;
    line = quoted.native();
  }
  if (!ravo::InstallService(ServiceName, line)) return false;
  SetServiceFailureActions();
  return true;
}

bool RegisterServiceFailureActions(const std::string& serviceName) {
  return SetServiceFailureActions(serviceName, kFailureActions);
}

bool TGlobals::SetServiceFailureActions() const { return RegisterServiceFailureActions(ServiceName); }

bool TGlobals::UninstallService() const { return ravo::UninstallService(ServiceName); }
bool TGlobals::LaunchService() const { return ravo::LaunchService(ServiceName); }
bool TGlobals::StopService() const { return ravo::StopService(ServiceName); }

// A running service is restarted: after the stop control, the start waits
// until the service has stopped (handling messages meanwhile, and no longer
// than the bound), since the control manager refuses to start a service that
// is still stopping and the service would then stay stopped.
void TGlobals::TurnServiceModeOn() const {
  if (!IsWinNT() || !UserIsAdmin()) return;
  if (ServiceInstalled()) {
    if (StopService()) {
      for (unsigned waited = 0; waited < ServiceStopWait && !Loop::Terminating();
           waited += kWaitStepMilliseconds) {
        if (ravo::ServiceStopped(ServiceName)) break;
        Loop::ProcessMessages();
        Loop::Sleep(kWaitStepMilliseconds);
      }
    }
    // A registration made before the failure actions existed gets them now.
    SetServiceFailureActions();
  } else {
    InstallService();
  }
  Loop::ProcessMessages();
  LaunchService();
}

void TGlobals::TurnServiceModeOff() const {
  if (!IsWinNT() || !UserIsAdmin()) return;
  if (ServiceRunning()) {
    StopService();
    UninstallService();
  }
}

void TGlobals::RemoveRegistration() const {
  if (ServiceRunning()) StopService();
  if (ServiceInstalled()) UninstallService();
}

std::filesystem::path TGlobals::GetShellFolder(const std::string& name) const { return ravo::GetShellFolder(name); }

int TGlobals::CreateShortcut(const std::filesystem::path& target, const std::filesystem::path& linkPath,
                             int iconIndex, const std::filesystem::path& iconFile, const std::string& arguments,
                             const std::string& description) const {
  std::filesystem::path path = linkPath;
  const auto& name = path.native();
  const NativeText extension = std::filesystem::path(kLinkExtension).native();
  if (name.size() < extension.size() || name.compare(name.size() - extension.size(), extension.size(), extension) != 0) {
    path += kLinkExtension;
  }
  ShellLink link;
  link.target = target;
  link.arguments = arguments;
  link.description = description;
  link.iconFile = iconFile;
  link.iconIndex = iconIndex;
  return SaveShellLink(link, path);
}

// Without a Startup folder there is no shortcut path: a bare separator and the
// name would put the shortcut at the root of the current drive.
std::filesystem::path TGlobals::StartupShortcutPath() const {
  const std::filesystem::path folder = GetShellFolder("Startup");
  if (folder.empty()) return {};
  return folder / kStartupShortcutName;
}

// The shortcut's target is the executable's path as the system gave it.
bool TGlobals::SetRunAtStartup(bool on) const {
  const std::filesystem::path path = StartupShortcutPath();
  if (path.empty()) return !on;
  if (on) return CreateShortcut(ProgramPath(), path, 0, {}, "", kStartupShortcutDescription) == 0;
  return !FileExists(path) || RemoveFile(path);
}

bool TGlobals::DeleteDirectory(const std::filesystem::path& folder) const { return ravo::DeleteDirectory(folder); }

}  // namespace ravo
