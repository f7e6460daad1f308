// The two steps that the installer runs around replacing the program's files.
// It runs them with the new ravo.exe, taken into its own temporary folder:
// the installed copy may be an older one that knows neither.  Each step is a
// mode of the program whose exit code is its answer.
#pragma once

#include <string>

#include "app/RunningCopies.h"

namespace ravo {

// Answers of "-setup-before": what ran (the sum of the two flags), or a
// failure, after which nothing has been replaced.  A service that did not
// stop is answered together with what ran: the desktop copy has been closed
// by then, and the installer starts it again.  So is a copy whose window
// closed but whose process did not end (16 + 1).
inline constexpr int kSetupDesktopRan = 1;
inline constexpr int kSetupServiceRan = 2;
inline constexpr int kSetupCopiesStillRunning = 16;
inline constexpr int kSetupServiceStillRunning = 32;  // | what ran
// Answers of "-setup-after" besides 0.
inline constexpr int kSetupServiceNotStarted = 18;
inline constexpr int kSetupBadArgument = 19;

struct SetupWaits {
  unsigned copies = kCopiesCloseWait;  // milliseconds
  unsigned service = kServiceStopWait;  // milliseconds
};

// "-setup-before": closes the running desktop copies of any version and waits
// for their processes to end, then stops the service from every state but
// stopped and waits for its process to end, each within its bound (the
// uninstaller's).  A copy that does not close stops the step before the
// service is touched.
int SetupBefore(const std::string& serviceName, const SetupWaits& waits = {});

// "-setup-after <what ran>": gives the service registration, when there is
// one, the failure actions, and starts the service again when it ran before.
// The desktop copy is the installer's to start: it starts it with the user's
// rights, not its own.
int SetupAfter(const std::string& serviceName, const std::string& whatRan);

}  // namespace ravo
