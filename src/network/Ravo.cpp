// The controller's creation, its start, its timers of the update of all
// checked items, the close requests and the messages from other processes.
#include "network/Ravo.h"

#include <cstdlib>

#include "core/Constants.h"
#include "core/Markup.h"
#include "core/Texts.h"
#include "platform/Identity.h"
#include "platform/Loop.h"
#include "platform/Shell.h"

namespace ravo {

namespace {

const std::string kDisplaySplash = "DisplaySplash";
const std::string kHidden = "Hidden";
const std::string kTop = "RavoTop";

std::string Title() { return std::string(kWindowTitlePrefix) + std::string(kVersion); }

// A retry put off behind a running round follows it at once.
constexpr unsigned kPutOffRetryDelay = 1;


}  // namespace

TRavo::TRavo(TRavoGlobals& engine, TRavoView& view)
    : OpenUrl(ravo::OpenUrl),
      KeepAlive(engine),
      AddressEvents({[this] { return IPGrabber.Busy(); },
                     [this] { return creating_ || accountRefused_ || engine_.ScheduleForbidsNow(); },
                     [this] { return RetryGrabberTimer.Enabled(); },
                     [this] { return !InternalMode || !engine_.IsLocalAddress(engine_.CurrentAddress); },
                     [this](TAddressEvents::Reason r, bool retry) { AddressEventCheck(r, retry); }}),
      engine_(engine),
      view_(view) {
  const std::string agent = std::string(kUserAgentPrefix) + std::string(kVersion);
  for (HttpClient* client : {&IPGrabber, &HostLookup}) {
    client->Agent = agent;
    client->Accept = std::string(kAccept);
    client->NoCache = true;
  }
  IPGrabber.OnRequestDone = [this](HttpClient& s, HttpRequest k, int e) { IPGrabberRequestDone(s, k, e); };
  HostLookup.OnRequestDone = [this](HttpClient& s, HttpRequest k, int e) { HostLookupRequestDone(s, k, e); };
  KeepAlive.OnDone = [this] { StayOnlineClientRequestDone(); };

  Startup.OnTimer = [this] { StartupTimer(); };
  IPWatcher.OnTimer = [this] { IPWatcherTimer(); };
  ExternalIPWatcher.OnTimer = [this] { ExternalIPWatcherTimer(); };
  RetryGrabberTimer.OnTimer = [this] { RetryGrabberTimerTimer(); };
  RetryHostLookupTimer.OnTimer = [this] { RetryHostLookupTimerTimer(); };
  RetryUpdateTimerObject.OnTimer = [this] { RetryUpdateTimerTimer(); };
  UpdateAll.OnTimer = [this] { UpdateAllTimer(); };
  EnableEditTimerObject.OnTimer = [this] {
    EnableEditTimerObject.Stop();
    SetEditButtonsEnabled(true);
  };
  StayOnlineTimer.OnTimer = [this] { StayOnlineTimerTimer(); };
  FlashTrayTimer.OnTimer = [this] { FlashTrayTimerTimer(); };

  UpdateAll.Tag = 1;
  RetryUpdateTimerObject.Tag = 1;
  HostLookupTag = 1;
  CheckTriggersUpdate = false;
  ResetHostList();
  MayClose = false;
  FlashTrayTimer.Tag = kImageNone;
  RetirementMessage = text::kRetirementStart + std::string(kVersion) + text::kRetirementExpired + "\r\n" +
                      text::kRetirementVisit + std::string(kServiceWebSite) + text::kRetirementDownload +
                      "\r\n" + text::kRetirementQuit;
  engine_.MainWindow = this;
  engine_.OnRoundEnded = [this] { UpdateRoundEnded(); };
}

TRavo::~TRavo() {
  if (engine_.MainWindow == this) {
    engine_.MainWindow = nullptr;
    engine_.OnRoundEnded = nullptr;
  }
}

bool TRavo::FormCreate() {
  // The account prompt below runs messages: a wake-up seen there checks nothing.
  creating_ = true;
  struct Created {
    bool& creating;
    ~Created() { creating = false; }
  } created{creating_};
  auto& registry = engine_.Globals.Registry;
  view_.SetSmoothScrolling(engine_.GetSmoothScrolling());
  view_.SetAddressHint(text::kModeHint);
  view_.SetTrayHint(Title());
  ExternalIPWatcher.SetInterval(engine_.ExternalUpdateInterval());
  if (!registry.ValueExists(kDisplaySplash)) view_.ShowSplash();
  // A version that the service has retired ends here, before any request.
  if (registry.ValueExists(std::string(kRetirementMarkerPrefix) + std::string(kVersion))) {
    view_.ShowRetirementMessage(RetirementMessage);
    Loop::Terminate();
    return false;
  }
  if (engine_.Globals.GetUsername().empty()) {
    SetTrayPassword("");
    while (engine_.Globals.GetUsername().empty()) {
      std::string username, password;
      const bool ok = view_.AskAccount(username, password);
      if (Loop::Terminating()) return false;
      if (ok) {
        engine_.Globals.SetUsername(username);
        engine_.Globals.SetPassword(password);
      } else if (view_.ConfirmAccountCancel()) {
        Loop::Terminate();
        return false;
      }
      if (Loop::Terminating()) return false;
    }
  }
  view_.SetAccountLabel(engine_.Globals.GetUsername());
  view_.SetAddressLabel("");
  StayOnlineTimer.SetEnabled(engine_.GetStayOnline());
  NetworkWatch = std::make_unique<NetworkChanges>([this] { AddressEvents.Report(TAddressEvents::Reason::NetworkChanged); });
  Startup.Start();
  return true;
}

void TRavo::StartupTimer() {
  const bool hidden = StartsHidden();
  TWindowGeometry geometry;
  const bool stored = engine_.Globals.Registry.ValueExists(kTop);
  if (stored) {
    geometry.top = engine_.GetWindowTop();
    geometry.left = engine_.GetWindowLeft();
    geometry.width = engine_.GetWindowWidth();
    geometry.height = engine_.GetWindowHeight();
  }
  view_.ShowAtStart(hidden, stored ? &geometry : nullptr);
  Startup.Stop();
  CheckPublicAddress();
}

bool TRavo::StartsHidden() {
  if (engine_.Globals.ReadBool(kHidden, false, true)) return true;
  return !GetTrayPassword().empty();
}

void TRavo::SetHiddenState(bool hidden) {
  engine_.Globals.Registry.WriteBool(kHidden, hidden);
  view_.SetTaskbarButton(!hidden);
}

void TRavo::SaveGeometry() {
  const TWindowGeometry geometry = view_.Geometry();
  engine_.SetWindowTop(geometry.top);
  engine_.SetWindowLeft(geometry.left);
  engine_.SetWindowWidth(geometry.width);
  engine_.SetWindowHeight(geometry.height);
  engine_.SetSplitter(geometry.splitter);
}

bool TRavo::FormCloseQuery() {
  const bool mayClose = MayClose;
  SaveGeometry();
  if (!mayClose) view_.MinimizeApplication();
  return mayClose;
}

void TRavo::LogExit1Click() {
  MayClose = true;
  view_.CloseWindow();
}

bool TRavo::EndSessionQuery() {
  MayClose = true;
  return true;
}

// The session ends: the system may end the process as soon as the window has
// answered, so closing happens now rather than through a close request.  The
// open dialogs go, the place and the splitter are saved, and every wait in
// progress stops; the window then destroys itself and the log is ended.
void TRavo::EndSession() {
  MayClose = true;
  view_.CloseDialogs();
  FormCloseQuery();
  Loop::Terminate();
}

void TRavo::ExternalUpdateChanged(int interval) {
  ExternalIPWatcher.SetInterval(interval > 0 ? static_cast<unsigned>(interval) : 1800000u);
}

void TRavo::UpdateNow1Click() {
  engine_.RefusalHour = -1;
  UpdateAll.Tag = 0;
  StartUpdateAll();
}

// A round started while another runs (this timer firing inside its wait: a
// second start, update now, a new host list) is put off until that round has
// ended; its tag, the schedule flag, waits with it.
void TRavo::UpdateAllTimer() {
  UpdateAll.Stop();
  if (engine_.RoundRunning()) {
    updateAllPutOff_ = true;
    return;
  }
  TUpdateList items;
  for (auto& row : rows_) {
    if (row.Item && row.Item->WasChecked) items.push_back(row.Item.get());
  }
  if (!items.empty()) engine_.LogMessage(text::kUpdatingAllChecked);
  // The flag is taken and reset before the round waits: a user's round put
  // off inside that wait sets it to 0 again and keeps it.
  const bool obeySchedule = UpdateAll.Tag != 0;
  UpdateAll.Tag = 1;
  engine_.RunUpdate(std::move(items), obeySchedule);
}

void TRavo::RetryUpdateTimerTimer() {
  RetryUpdateTimerObject.Stop();
  if (engine_.RoundRunning()) {
    retryPutOff_ = true;
    return;
  }
  TUpdateList items;
  for (auto& row : rows_) {
    if (row.Item && row.Checked && (row.StateImage == kImageRetry || row.StateImage == kImageScheduled)) {
      items.push_back(row.Item.get());
    }
  }
  engine_.LogMessage(text::kUpdatingAllChecked);
  engine_.RunUpdate(std::move(items), RetryUpdateTimerObject.Tag != 0);
  RetryUpdateTimerObject.Tag = 1;
}

// Runs inside the completion that ended the round: the rounds put off start
// from the loop, through their timers.  A retry that the ended round scheduled
// itself (its last batch failed) replaces the one put off.
void TRavo::UpdateRoundEnded() {
  if (updateAllPutOff_) {
    updateAllPutOff_ = false;
    UpdateAll.Start();
  }
  if (retryPutOff_) {
    retryPutOff_ = false;
    if (!RetryUpdateTimerObject.Enabled()) {
      RetryUpdateTimerObject.SetInterval(kPutOffRetryDelay);
      RetryUpdateTimerObject.Start();
    }
  }
}

bool TRavo::HandleMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
  switch (message) {
    case kWmPowerBroadcast:
      if (wParam == kPbtResumeAutomatic || wParam == kPbtResumeSuspend) {
        AddressEvents.Report(TAddressEvents::Reason::Resumed);
      }
      return false;  // the window answers it as any window does
    case kWmSecondInstance:
      StartUpdateAll();
      return true;
    case kWmReleaseItemClient:
      ReleaseItemClient(reinterpret_cast<THostRow*>(wParam));
      return true;
    case kWmRemoteQuit:
      view_.CloseDialogs();
      Loop::Terminate();
      return true;
    case kWmServiceState:
      if (wParam == 1 && lParam == 1) {
        engine_.LogMessage(
            "SERVICE: Started sucessfully.  Service will log to <font color=clGreen>" + EscapeMarkupText(ExecutableFolder()) +
            "Service.log</font> and will not process updates while graphical version is running.");
      } else if (wParam == 1 && lParam == 2) {
        engine_.LogMessage("SERVICE: Stopped sucessfully.");
      }
      return true;
    default:
      return false;
  }
}

}  // namespace ravo
