// TAddressEvents: the moments when the address most likely changed, seen by
// the computer itself (waking from sleep, an adapter's address or an
// interface changing), turned into address checks.  A burst of events makes
// one check, kSettleMilliseconds after the last of them.  An event-started
// check that asks the server comes no sooner than kPublicSpacingMilliseconds
// after the last check that asked it, whatever started that one (the owner
// reports each through ServerAsked).  No event starts a check while one runs
// (it waits for its end) or while checks are forbidden (it is dropped: the
// schedule's own check follows).  A failed check waiting for its retry is
// retried now: the network it failed on has changed.  The timed checks and the
// retry delays are not touched.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/Timer.h"

namespace ravo {

class TAddressEvents {
 public:
  enum class Reason { NetworkChanged, Resumed };

  struct Hooks {
    std::function<bool()> checkRunning;     // an address check is under way
    std::function<bool()> forbidden;        // no check may start now (the schedule's
                                            // forbidden hour, a refused account, ...)
    std::function<bool()> retryPending;     // a failed check waits for its retry
    std::function<bool()> asksServer;       // the check would ask the server (NAT
                                            // mode, a local address gone, a retry)
    // Logs the reason and runs the check: the pending retry now when `retry`.
    std::function<void(Reason, bool retry)> check;
  };

  explicit TAddressEvents(Hooks hooks);
  TAddressEvents(const TAddressEvents&) = delete;
  TAddressEvents& operator=(const TAddressEvents&) = delete;

  // An event: the check follows when the events have settled.
  void Report(Reason reason);
  void SettleTimerTimer();
  // An address check asks the server now, whatever started it.
  void ServerAsked();
  // The log line that says why an event-started check runs.
  static const std::string& ReasonText(Reason reason, bool retry);

  static constexpr unsigned kSettleMilliseconds = 2000;
  static constexpr unsigned kBusyPauseMilliseconds = 2000;
  static constexpr std::int64_t kPublicSpacingMilliseconds = 30000;

  Timer SettleTimer{kSettleMilliseconds};
  // Milliseconds of a steady clock; tests set their own.
  std::function<std::int64_t()> NowMilliseconds;

 private:
  Hooks hooks_;
  bool resumed_ = false;   // a wake-up is among the events waiting
  bool askedServer_ = false;
  std::int64_t lastServerCheck_ = 0;
};

}  // namespace ravo
