#include "engine/AddressEvents.h"

#include <chrono>
#include <utility>

#include "core/Texts.h"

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

const std::string& TAddressEvents::ReasonText(Reason reason, bool retry) {
  if (reason == Reason::Resumed) return retry ? text::kRetryAfterResume : text::kCheckAfterResume;
  return retry ? text::kRetryAfterNetworkChange : text::kCheckAfterNetworkChange;
}

void TAddressEvents::ServerAsked() {
  askedServer_ = true;
  lastServerCheck_ = NowMilliseconds();
}

void TAddressEvents::SettleTimerTimer() {
  SettleTimer.Stop();
  if (hooks_.forbidden && hooks_.forbidden()) {
    // The schedule's own check comes later.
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
  const bool retry = hooks_.retryPending && hooks_.retryPending();
  const bool asksServer = retry || (hooks_.asksServer && hooks_.asksServer());
  if (asksServer && askedServer_) {
    const std::int64_t since = NowMilliseconds() - lastServerCheck_;
    if (since >= 0 && since < kPublicSpacingMilliseconds) {
      SettleTimer.SetInterval(static_cast<unsigned>(kPublicSpacingMilliseconds - since));
      SettleTimer.Start();
      return;
    }
  }
  const Reason reason = resumed_ ? Reason::Resumed : Reason::NetworkChanged;
  resumed_ = false;
  if (hooks_.check) hooks_.check(reason, retry);
}

}  // namespace ravo
