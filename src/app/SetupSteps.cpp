#include "app/SetupSteps.h"

#include <charconv>

#include "core/Constants.h"
#include "core/Globals.h"
#include "platform/DesktopWindow.h"
#include "platform/ServiceControl.h"

namespace ravo {

// The copies are closed first, as the uninstaller does.  A service in any
// state but stopped (paused or starting too) counts as running, and is
// started again afterwards.
int SetupBefore(const std::string& serviceName, const SetupWaits& waits) {
  int ran = 0;
  if (DesktopWindowExists(std::string(kWindowClass), "")) ran |= kSetupDesktopRan;
  if (!EndRunningCopies("", waits.copies)) {
    // Every window closed but a process did not end within the bound: the
    // user has no copy any more, and the installer starts one again.
    const bool closed = (ran & kSetupDesktopRan) != 0 && !DesktopWindowExists(std::string(kWindowClass), "");
    return closed ? kSetupCopiesStillRunning | kSetupDesktopRan : kSetupCopiesStillRunning;
  }
  if (ServiceExists(serviceName) && !ServiceStopped(serviceName)) ran |= kSetupServiceRan;
  if (!StopServiceAndWait(serviceName, waits.service)) return kSetupServiceStillRunning | ran;
  return ran;
}

// An installation made before the failure actions existed gets them here.
int SetupAfter(const std::string& serviceName, const std::string& whatRan) {
  int ran = -1;
  const auto [end, error] = std::from_chars(whatRan.data(), whatRan.data() + whatRan.size(), ran);
  if (error != std::errc() || end != whatRan.data() + whatRan.size() || ran < 0 ||
      ran > (kSetupDesktopRan | kSetupServiceRan)) {
    return kSetupBadArgument;
  }
  if (ServiceExists(serviceName)) RegisterServiceFailureActions(serviceName);
  if ((ran & kSetupServiceRan) != 0 && !LaunchService(serviceName)) return kSetupServiceNotStarted;
  return 0;
}

}  // namespace ravo
