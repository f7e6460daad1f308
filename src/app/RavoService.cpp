#include "app/RavoService.h"

#include <cstdlib>

#include "app/Program.h"
#include "core/Constants.h"
#include "core/Texts.h"
#include "network/HostListText.h"
#include "platform/DesktopWindow.h"
#include "platform/Loop.h"

namespace ravo {

namespace {

const std::string kHosts = "Hosts";
const std::string kChecked = "Checked";

constexpr unsigned kUpdateDelay = 100;
constexpr unsigned kBusyDelay = 5000;
// The longest wait for the desktop window to take a notice: a window that
// does not answer (hung, or waiting itself for the control manager) never
// holds up the service's start or stop.
constexpr unsigned kNoticeTimeout = 2000;


}  // namespace

TVarnelRavoService::TVarnelRavoService(TRavoGlobals& engine)
    : KeepAlive(engine),
      AddressEvents({[this] { return IPGrabber.Busy(); },
                     [this] { return stopping_ || DesktopWindowRuns() || engine_.ScheduleForbidsNow(); },
                     [this] { return RetryGrabberTimer.Enabled(); },
                     [this] { return !InternalMode || !engine_.IsLocalAddress(engine_.CurrentAddress); },
                     [this](TAddressEvents::Reason r, bool retry) { AddressEventCheck(r, retry); }}),
      engine_(engine) {
  IPGrabber.Agent = std::string(kServiceUserAgentPrefix);
  IPGrabber.Accept = std::string(kAccept);
  IPGrabber.NoCache = false;
  IPGrabber.ProxyPort = "80";
  IPGrabber.OnRequestDone = [this](HttpClient& s, HttpRequest k, int e) { IPGrabberRequestDone(s, k, e); };
  RetryGrabberTimer.OnTimer = [this] { RetryGrabberTimerTimer(); };
  IPWatcher.OnTimer = [this] { IPWatcherTimer(); };
  ExternalIPWatcher.OnTimer = [this] { ExternalIPWatcherTimer(); };
  UpdateAllTimerObject.OnTimer = [this] { UpdateAllTimerTimer(); };
  StayOnlineTimer.OnTimer = [this] { StayOnlineTimerTimer(); };
  DesktopWindowRuns = [] { return DesktopWindowExists(std::string(kWindowClass), DesktopWindowTitle()); };
  engine_.Service = this;
}

TVarnelRavoService::~TVarnelRavoService() {
  ClearUpdateItems();
  if (engine_.Service == this) engine_.Service = nullptr;
}

// A retry check follows 60 s after creation unless a check has succeeded by
// then; the keep-alive timer always runs and asks the setting at each tick.
void TVarnelRavoService::ServiceCreate() {
  IPGrabber.Agent = std::string(kServiceUserAgentPrefix) + std::string(kVersion);
  stopping_ = false;
  ClearUpdateItems();
  if (!engine_.Globals.Registry.ValueExists(std::string(kRetirementMarkerPrefix) + std::string(kVersion))) {
    ExternalIPWatcher.SetInterval(engine_.ExternalUpdateInterval());
  }
  RetryGrabberTimer.Start();
  StayOnlineTimer.Start();
  NetworkWatch = std::make_unique<NetworkChanges>([this] { AddressEvents.Report(TAddressEvents::Reason::NetworkChanged); });
}

void TVarnelRavoService::ServiceStart() {
  NotifyDesktop(1, 1);
  CheckPublicAddress();
}

void TVarnelRavoService::ServiceStop() {
  NotifyDesktop(1, 2);
  stopping_ = true;
}

// A service that ends by itself (a retired version) was never asked to stop:
// the desktop copy hears of its end here.
void TVarnelRavoService::ServiceDestroy() {
  if (!stopping_) {
    stopping_ = true;
    NotifyDesktop(1, 2);
  }
  NetworkWatch.reset();
  AddressEvents.SettleTimer.Stop();
  ClearUpdateItems();
}

void TVarnelRavoService::NotifyDesktop(int first, int second) {
  SendToDesktopWindowWithin(std::string(kWindowClass), DesktopWindowTitle(), kWmServiceState,
                            static_cast<std::uintptr_t>(first), second, kNoticeTimeout);
}

void TVarnelRavoService::CheckPublicAddress() {
  if (!engine_.WaitForClient(IPGrabber)) return;  // stopping
  engine_.LogMessage("Checking Remote IP Address.");
  IPGrabber.RcvdStream = std::make_unique<std::string>();
  IPGrabber.URL = engine_.ServerUrl(kAddressCheckPath);
  AddressEvents.ServerAsked();
  engine_.StartRequest(IPGrabber, true);
}

void TVarnelRavoService::IPGrabberRequestDone(HttpClient& sender, HttpRequest, int error) {
  engine_.LogSecureFailure(sender, error);
  const std::string body = IPGrabber.RcvdStream ? *IPGrabber.RcvdStream : std::string();
  if (TRavoGlobals::AddressAnswerUsable(error, body)) {
    engine_.ResetRetryDelay();
    RetryGrabberTimer.Stop();
    if (body != engine_.CurrentAddress) {
      const int adapter = engine_.GetAdapter();
      std::string address = body;
      if (adapter != -1) {
        const auto& list = engine_.AdapterList(false);
        if (static_cast<std::size_t>(adapter) < list.size()) address = list[static_cast<std::size_t>(adapter)];
      }
      engine_.SetCurrentAddress(address);
      UpdateAllTimerObject.Start();
    } else {
      engine_.SetCurrentAddress(engine_.CurrentAddress);
    }
  } else {
    if (error == kScheduleRefused) {
      RetryGrabberTimer.SetInterval(static_cast<unsigned>(engine_.DelayToNextHour()));
    } else {
      const int delay = engine_.NextRetryDelay();
      RetryGrabberTimer.SetInterval(static_cast<unsigned>(delay));
      engine_.LogMessage(text::kServiceCheckFailed + std::to_string(delay / 1000) + text::kServiceSeconds);
    }
    RetryGrabberTimer.Start();
  }
  IPGrabber.RcvdStream.reset();
}

// As the desktop copy: a pending retry runs now.
void TVarnelRavoService::AddressEventCheck(TAddressEvents::Reason reason, bool retry) {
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

void TVarnelRavoService::RetryGrabberTimerTimer() {
  RetryGrabberTimer.Stop();
  CheckPublicAddress();
}

// The watchers stand still while a desktop copy runs: it does the work.
void TVarnelRavoService::IPWatcherTimer() {
  if (DesktopWindowRuns()) return;
  if (engine_.IsLocalAddress(engine_.CurrentAddress)) return;
  IPWatcher.Stop();
  CheckPublicAddress();
}

void TVarnelRavoService::ExternalIPWatcherTimer() {
  if (DesktopWindowRuns()) return;
  ExternalIPWatcher.Stop();
  ExternalIPWatcher.SetInterval(engine_.ExternalUpdateInterval());
  CheckPublicAddress();
}

void TVarnelRavoService::SetAddressMode(bool internal) {
  InternalMode = internal;
  if (internal) {
    IPWatcher.Start();
    ExternalIPWatcher.Stop();
  } else {
    ExternalIPWatcher.Start();
    IPWatcher.Stop();
  }
}

// The items are rebuilt from the stored list before every round.  A round
// whose batches are still going out (or whose answer is awaited) is not
// disturbed: the rebuild waits 5 s, as often as needed.
void TVarnelRavoService::UpdateAllTimerTimer() {
  UpdateAllTimerObject.SetInterval(kUpdateDelay);
  UpdateAllTimerObject.Stop();
  if (engine_.UpdateClient.Busy() || engine_.RoundRunning()) {
    UpdateAllTimerObject.SetInterval(kBusyDelay);
    UpdateAllTimerObject.Start();
    return;
  }
  BuildUpdateItems(ReadStoredHosts());
  ApplyCheckedItems();
  TUpdateList items;
  for (auto& item : UpdateItems) {
    if (item->WasChecked) items.push_back(item.get());
  }
  engine_.RunUpdate(std::move(items), true);
}

void TVarnelRavoService::StayOnlineTimerTimer() {
  if (!engine_.GetStayOnline()) return;
  KeepAlive.Send();
}

std::string TVarnelRavoService::ReadStoredHosts() {
  return engine_.Globals.Registry.ReadString(kHosts).value_or("");
}

// As the desktop window builds its rows, but member names keep their "-.".
void TVarnelRavoService::BuildUpdateItems(const std::string& text) {
  ClearUpdateItems();
  MakeUpdateItems(text, index_, MemberNames::AsWritten, [&](std::unique_ptr<TUpdateItem> item) -> TUpdateItem& {
    TUpdateItem& added = *UpdateItems.emplace_back(std::move(item));
    index_.Add(added);
    return added;
  });
}

void TVarnelRavoService::ClearUpdateItems() {
  if (!UpdateItems.empty()) ++engine_.ItemsGeneration;
  index_.Clear();
  UpdateItems.clear();
}

TUpdateItem* TVarnelRavoService::FindUpdateItem(const std::string& name, bool isGroup) {
  return index_.Find(name, isGroup);
}

std::vector<std::string> TVarnelRavoService::ReadCheckedNames() {
  return SplitCheckedNames(engine_.Globals.Registry.ReadString(kChecked).value_or(""));
}

void TVarnelRavoService::ApplyCheckedItems() {
  for (const std::string& name : ReadCheckedNames()) {
    if (TUpdateItem* item = index_.FindChecked(name)) item->WasChecked = true;
  }
}

}  // namespace ravo
