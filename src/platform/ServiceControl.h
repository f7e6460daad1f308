// The service control manager, for the program's own service registration.
// Each call opens and closes its handles; failures give false.
#pragma once

#include <string>
#include <vector>

#include "platform/Text.h"

namespace ravo {

// True on the NT family of Windows, the one with a service control manager.
bool IsWinNT();

bool ServiceInstalled(const std::string& name);
// True when the registration exists, asked with the least rights, so that a
// user who may not open the service with full access learns it too.
bool ServiceExists(const std::string& name);
bool ServiceRunning(const std::string& name);
// True when the service's state can be read and is stopped (a stop that is
// still pending is not stopped yet).
bool ServiceStopped(const std::string& name);
// Registers an own-process service that may interact with the desktop, started
// automatically, errors ignored, under the local system account; the command
// line, in the system's own form, is used as it is.  False when the
// registration was not created.
bool InstallService(const std::string& name, const NativeText& commandLine);
// What the control manager does when the service's process ends without the
// service having stopped: start it again after each delay in turn, then
// nothing; the count starts over after that many seconds without a failure.
struct ServiceFailureActions {
  std::vector<unsigned> restartDelays;  // milliseconds
  unsigned resetSeconds = 0;
};
// Sets them on the registration; false when it cannot be opened or the
// control manager refuses them.
bool SetServiceFailureActions(const std::string& name, const ServiceFailureActions& actions);
// Marks the registration for deletion.
bool UninstallService(const std::string& name);
// Asks the control manager to start the service, with no start arguments.
bool LaunchService(const std::string& name);
// Sends the stop control; does not wait for the service to stop.
bool StopService(const std::string& name);
// Stops the service from every state but stopped (running, paused, starting,
// pausing, continuing) and waits, no longer than the milliseconds, until it
// has stopped and its process has ended.  True when it has, and when no such
// service is registered; false when it is still there after the wait, or its
// state cannot be read.
bool StopServiceAndWait(const std::string& name, unsigned milliseconds);

}  // namespace ravo
