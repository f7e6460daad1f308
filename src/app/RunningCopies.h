// Closing the running desktop copies, as the uninstaller and the installer do
// before they replace or remove the program.
#pragma once

#include <string>

namespace ravo {

// How long running desktop copies are given to close, and the service to stop
// and its process to end, before the uninstaller or the installer gives up.
inline constexpr unsigned kCopiesCloseWait = 10000;  // milliseconds
inline constexpr unsigned kServiceStopWait = 30000;  // milliseconds

// Sends WM_REMOTE_QUIT to the desktop window of that title (empty: of any
// title, a copy of any version) as long as one exists, waiting no longer than
// the milliseconds in all.  True when no copy is left.
bool CloseRunningCopies(const std::string& title, unsigned milliseconds);

// As CloseRunningCopies, and then waits, within the same bound, for the
// processes of the copies to end: the installer replaces their executable.
bool EndRunningCopies(const std::string& title, unsigned milliseconds);

}  // namespace ravo
