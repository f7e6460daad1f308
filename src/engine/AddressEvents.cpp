#include "engine/AddressEvents.h"

#include <chrono>
#include <utility>

namespace ravo {

TAddressEvents::TAddressEvents(Hooks hooks) : hooks_(std::move(hooks)) {
  NowMilliseconds = [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  };
  SettleTimer.OnTimer = [this] { SettleTimerTimer(); };
}

// Every event starts the wait again, so the check follows the last event of
// a burst.  A wake-up is the reason given when it is among them.
void TAddressEvents::Report(Reason reason) {
  if (reason == Reason::Resumed) resumed_ = true;
  SettleTimer.Stop();
  SettleTimer.SetInterval(kSettleMilliseconds);
  SettleTimer.Start();
}

void TAddressEvents::SettleTimerTimer() {
  SettleTimer.Stop();
  if (hooks_.forbidden && hooks_.forbidden()) {
    // The schedule's or the retry's own check comes later.
    resumed_ = false;
    return;
  }
  if (hooks_.checkRunning && hooks_.checkRunning()) {
    // Looked at again when it may have ended: a check that began before the
    // change may have seen the old address.
    SettleTimer.SetInterval(kBusyPauseMilliseconds);
    SettleTimer.Start();
    return;
  }
  const bool asksServer = hooks_.asksServer && hooks_.asksServer();
  if (asksServer && checkedServer_) {
    const std::int64_t since = NowMilliseconds() - lastServerCheck_;
    if (since >= 0 && since < kPublicSpacingMilliseconds) {
      SettleTimer.SetInterval(static_cast<unsigned>(kPublicSpacingMilliseconds - since));
      SettleTimer.Start();
      return;
    }
  }
  if (asksServer) {
    checkedServer_ = true;
    lastServerCheck_ = NowMilliseconds();
  }
  const Reason reason = resumed_ ? Reason::Resumed : Reason::NetworkChanged;
  resumed_ = false;
  if (hooks_.check) hooks_.check(reason);
}

}  // namespace ravo
