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

}  // namespace

// Looks again at once after every answer.  A copy that does not answer must
// not keep the caller waiting for ever: after the bound the copies that are
// left make it stop.
bool CloseRunningCopies(const std::string& title, unsigned milliseconds) {
  using Clock = std::chrono::steady_clock;
  const std::string className(kWindowClass);
  const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
  while (DesktopWindowExists(className, title)) {
    const auto now = Clock::now();
    if (now >= deadline) return false;
    const auto left = static_cast<unsigned>(
        std::max<long long>(1, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count()));
    if (SendToDesktopWindowWithin(className, title, kWmRemoteQuit, 0, 0, left) == SendOutcome::NotAnswered) {
      Loop::Sleep(std::min(kRetryPauseMilliseconds, left));
    }
  }
  return true;
}

}  // namespace ravo
