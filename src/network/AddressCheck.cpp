// The public address check: the update server's address page tells the
// address under which it sees the computer.
#include "core/Constants.h"
#include "core/Texts.h"
#include "network/Ravo.h"

namespace ravo {

void TRavo::CheckPublicAddress() {
  const unsigned refusals = refusals_;
  if (!engine_.WaitForClient(IPGrabber)) return;  // the application is ending
  // The server refused the account while this check waited: the check was
  // asked for before, and the refusal stopped every check until the user acts.
  if (refusals != refusals_) return;
  grabberRefusals_ = refusals_;
  accountRefused_ = false;  // only the user's own check gets here after a refusal
  view_.SetAddressLabel(text::kCheckingLabel);
  view_.SetTrayHint(std::string(kWindowTitlePrefix) + std::string(kVersion) + ": " + text::kCheckingLabel);
  engine_.LogMessage(text::kCheckingAddress);
  IPGrabber.RcvdStream = std::make_unique<std::string>();
  IPGrabber.URL = engine_.ServerUrl(kAddressCheckPath);
  AddressEvents.ServerAsked();
  engine_.StartRequest(IPGrabber, true);
}

// The client is freed first: what follows may wait (the host list request
// waits for its own client, letting messages run), and a check started inside
// that wait (a watcher tick, the options' OK) must find IPGrabber free, or the
// two waits would wait for each other for good.
void TRavo::IPGrabberRequestDone(HttpClient& sender, HttpRequest, int error) {
  engine_.LogSecureFailure(sender, error);
  const std::string body = IPGrabber.RcvdStream ? *IPGrabber.RcvdStream : std::string();
  IPGrabber.RcvdStream.reset();
  if (grabberRefusals_ != refusals_) {
    // Begun before the server refused the account: no mode, no retry, no
    // host list request.
    EnableEditTimerObject.Start();
    return;
  }
  if (TRavoGlobals::AddressAnswerUsable(error, body)) {
    engine_.ResetRetryDelay();
    RetryGrabberTimer.Stop();
    // The body as received: an address with a line break differs from the
    // same address without one.
    const int adapter = engine_.GetAdapter();
    if (body != engine_.CurrentAddress || adapter != -1) {
      std::string address = body;
      if (adapter != -1) {
        const auto& list = engine_.AdapterList(false);
        if (static_cast<std::size_t>(adapter) < list.size()) address = list[static_cast<std::size_t>(adapter)];
      }
      engine_.SetCurrentAddress(address);
      if (NoHostsLoaded()) {
        RequestHostList();
      } else {
        StartUpdateAll();
      }
    } else {
      engine_.SetCurrentAddress(engine_.CurrentAddress);
    }
  } else if (error == kScheduleRefused) {
    // Started before the host list is asked for: a refusal of the account
    // that arrives while that request waits stops the retry again.
    RetryGrabberTimer.SetInterval(static_cast<unsigned>(engine_.DelayToNextHour()));
    RetryGrabberTimer.Start();
    RequestHostList();
  } else {
    const int delay = engine_.NextRetryDelay();
    RetryGrabberTimer.SetInterval(static_cast<unsigned>(delay));
    engine_.LogMessage(text::kAddressCheckFailed + std::to_string(delay / 1000) + text::kSecondsShort);
    RetryGrabberTimer.Start();
  }
  EnableEditTimerObject.Start();
}

// A check waiting for its retry is retried now, its retry delay unchanged: a
// failure goes on with the next delay of the sequence.
void TRavo::AddressEventCheck(TAddressEvents::Reason reason, bool retry) {
  engine_.LogMessage(TAddressEvents::ReasonText(reason, retry));
  if (retry) {
    RetryGrabberTimer.Stop();
    CheckPublicAddress();
  } else if (InternalMode) {
    IPWatcherTimer();
  } else {
    CheckPublicAddress();
  }
}

void TRavo::ExternalIPWatcherTimer() {
  ExternalIPWatcher.Stop();
  CheckPublicAddress();
}

void TRavo::RetryGrabberTimerTimer() {
  RetryGrabberTimer.Stop();
  CheckPublicAddress();
}

}  // namespace ravo
