// TAddressEvents: the moments when the address most likely changed, seen by
// the computer itself (waking from sleep, an adapter's address or an
// interface changing), turned into address checks.  A burst of events makes
// one check, kSettleMilliseconds after the last of them; a check that asks the
// server comes at most once per kPublicSpacingMilliseconds; no event starts a
// check while one runs (it waits for its end) or while checks are forbidden
// (it is dropped: the schedule's or the retry's own check follows).  The timed
// checks and the retry delays are not touched.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/Timer.h"

namespace ravo {

class TAddressEvents {
 public:
  enum class Reason { NetworkChanged, Resumed };

  struct Hooks {
    std::function<bool()> checkRunning;     // an address check is under way
    std::function<bool()> forbidden;        // no check may start now (the schedule's
                                            // forbidden hour, a retry already pending)
    std::function<bool()> asksServer;       // the check asks the server (NAT mode)
    std::function<void(Reason)> check;      // logs the reason and runs the check
  };

  explicit TAddressEvents(Hooks hooks);
  TAddressEvents(const TAddressEvents&) = delete;
  TAddressEvents& operator=(const TAddressEvents&) = delete;

  // An event: the check follows when the events have settled.
  void Report(Reason reason);
  void SettleTimerTimer();

  static constexpr unsigned kSettleMilliseconds = 2000;
  static constexpr unsigned kBusyPauseMilliseconds = 2000;
  static constexpr std::int64_t kPublicSpacingMilliseconds = 30000;

  Timer SettleTimer{kSettleMilliseconds};
  // Milliseconds of a steady clock; tests set their own.
  std::function<std::int64_t()> NowMilliseconds;

 private:
  Hooks hooks_;
  bool resumed_ = false;   // a wake-up is among the events waiting
  bool checkedServer_ = false;
  std::int64_t lastServerCheck_ = 0;
};

}  // namespace ravo
