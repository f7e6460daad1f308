#include "app/RunningCopies.h"

#include <algorithm>
#include <chrono>

#include "core/Constants.h"
#include "platform/DesktopWindow.h"
#include "platform/Loop.h"

namespace ravo {

namespace {

// While a send fails, the copies are looked for again after this pause.
constexpr unsigned kRetryPauseMilliseconds = 100;

using Clock = std::chrono::steady_clock;

unsigned Left(Clock::time_point deadline) {
  const auto now = Clock::now();
  if (now >= deadline) return 0;
  return static_cast<unsigned>(
      std::max<long long>(1, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count()));
}

// Looks again at once after every answer.  A copy that does not answer must
// not keep the caller waiting for ever: after the bound the copies that are
// left make it stop.  The processes of the copies go into `processes`.
bool Close(const std::string& title, Clock::time_point deadline, DesktopWindowProcesses* processes) {
  const std::string className(kWindowClass);
  while (DesktopWindowExists(className, title)) {
    const unsigned left = Left(deadline);
    if (left == 0) return false;
    if (processes) processes->Take(className, title);
    if (SendToDesktopWindowWithin(className, title, kWmRemoteQuit, 0, 0, left) == SendOutcome::NotAnswered) {
      Loop::Sleep(std::min(kRetryPauseMilliseconds, left));
    }
  }
  return true;
}

}  // namespace

bool CloseRunningCopies(const std::string& title, unsigned milliseconds) {
  return Close(title, Clock::now() + std::chrono::milliseconds(milliseconds), nullptr);
}

bool EndRunningCopies(const std::string& title, unsigned milliseconds) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
  DesktopWindowProcesses processes;
  return Close(title, deadline, &processes) && processes.WaitForEnd(Left(deadline));
}

}  // namespace ravo
