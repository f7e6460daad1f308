// The account's host list: the request, the answer, the rows built from it
// and the check marks restored on them.
#include "core/Constants.h"
#include "core/Markup.h"
#include "core/ResultCode.h"
#include "core/Texts.h"
#include "network/HostListText.h"
#include "network/Ravo.h"

namespace ravo {

namespace {

const std::string kHosts = "Hosts";

struct Refusal {
  int image;
  std::string message;
};

// The account refusals of the host list request; other codes are not refusals.
bool RefusalOf(int code, Refusal& refusal) {
  switch (code) {
    case 3:
    case 4:
      refusal = {kImageBadLogin, text::kRefusedBadLogin +
                                     Link("editpassword", text::kRefusedBadLoginHint, text::kRefusedBadLoginText) +
                                     text::kRefusedBadLoginTail};
      return true;
    case 6:
      refusal = {kImageBanned,
                 text::kRefusedBanned +
                     Link("toc", text::kRefusedBannedHint, std::string(kTermsOfServicePage)) +
                     text::kRefusedBannedMiddle +
                     Link("email support", text::kSupportHint + std::string(kSupportEmail), text::kHere) +
                     " to e-mail support if you believe this ban is unwarrented"};
      return true;
    case 13:
      refusal = {kImageNoHosts, text::kRefusedNoHosts +
                                    Link("editpassword", text::kOtherAccountHint, text::kOtherAccountText) +
                                    text::kOtherAccountTail + Link("edithosts", text::kEditHostsHint, text::kHere) +
                                    text::kEditHostsTail};
      return true;
    default:
      return false;
  }
}

}  // namespace

void TRavo::RequestHostList() {
  RetryHostLookupTimer.Tag = HostLookupTag;
  RetryHostLookupTimer.Stop();
  const unsigned refusals = refusals_;
  if (!engine_.WaitForClient(HostLookup)) return;  // the application is ending
  // The answer this request waited behind refused the account: asking again
  // before the user acts would only be refused again.
  if (refusals != refusals_) return;
  accountRefused_ = false;  // asked for again: the user acted
  engine_.LogMessage(text::kHostListStart);
  auto& globals = engine_.Globals;
  const std::string url = engine_.ServerUrl(kHostListPath) + "?email=" + globals.GetUsername() +
                          "&pass=" + globals.EscapeUrlText(globals.GetPassword());
  HostLookup.URL = globals.ProtectQuery(url);
  HostLookup.RcvdStream = std::make_unique<std::string>();
  const bool obeySchedule = HostLookupTag != 0;
  HostLookupTag = 1;
  engine_.StartRequest(HostLookup, obeySchedule);
}

void TRavo::HostLookupRequestDone(HttpClient& sender, HttpRequest, int error) {
  engine_.LogSecureFailure(sender, error);
  {
    RowBatch batch(*this);
    bool failed = error != 0;
    if (!failed) {
      engine_.ResetRetryDelay();
      const std::string body = HostLookup.RcvdStream ? *HostLookup.RcvdStream : std::string();
      const int code = ParseResultCode(body);
      Refusal refusal;
      if (code == -1 && !body.empty() && body.back() == '|') {
        LoadHostList(body);
        engine_.LogMessage(text::kHostListDone + Link("edithosts", text::kHostListDoneHint, text::kHere) + ".");
        ApplyCheckedItems();
        SetAddressMode(InternalMode);
        StartUpdateAll();
      } else if (code == -1) {
        failed = true;
      } else if (RefusalOf(code, refusal)) {
        HostListRefused(refusal.image, refusal.message);
      }
    }
    if (failed) HostListFailed(error);
    HostLookup.RcvdStream.reset();
  }
  EnableEditTimerObject.Start();
}

// The account cannot be used: the stored list goes, and every network timer
// stops until the user changes the account or asks again.
void TRavo::HostListRefused(int image, const std::string& message) {
  ++refusals_;
  accountRefused_ = true;
  LoadHostList("");
  engine_.LogMessage(message);
  ResetHostList();
  SetItemImage(nullptr, image);
  for (Timer* timer : {&IPWatcher, &ExternalIPWatcher, &RetryUpdateTimerObject, &RetryGrabberTimer,
                       &RetryHostLookupTimer}) {
    timer->Stop();
  }
  retryPutOff_ = false;  // a retry waiting behind a running round is stopped too
}

void TRavo::HostListFailed(int error) {
  if (NoHostsLoaded()) {
    LoadHostList(ReadStoredHosts());
    ApplyCheckedItems();
  }
  if (error == kScheduleRefused) {
    RetryHostLookupTimer.SetInterval(static_cast<unsigned>(engine_.DelayToNextHour()));
    for (auto& row : rows_) {
      if (row.Checked) SetItemImage(&row, kImageScheduled);
    }
  } else {
    const int delay = engine_.NextRetryDelay();
    RetryHostLookupTimer.SetInterval(static_cast<unsigned>(delay));
    engine_.LogMessage(text::kHostListFailed + std::to_string(delay / 1000) + text::kHostListFailedTail +
                       Link("altport", text::kAltPortHint, text::kHere) + text::kAltPortTail);
  }
  RetryHostLookupTimer.Start();
}

std::string TRavo::ReadStoredHosts() { return engine_.Globals.Registry.ReadString(kHosts).value_or(""); }

void TRavo::LoadHostList(const std::string& text) {
  RowBatch batch(*this);
  engine_.Globals.Registry.WriteString(kHosts, text);
  ResetHostList();
  MakeUpdateItems(text, items_, MemberNames::WithoutDisplayMark,
                  [&](std::unique_ptr<TUpdateItem> item) -> TUpdateItem& { return *AddItemRow(std::move(item)).Item; });
}

// Checking a row rewrites "Checked" from the rows checked so far, so stored
// names without a row drop out as soon as one name matches; with no match
// "Checked" keeps its text.  The rewrite is done once, at the end.
void TRavo::ApplyCheckedItems() {
  RowBatch batch(*this);
  CheckTriggersUpdate = false;
  for (const std::string& name : ReadCheckedNames()) {
    TUpdateItem* item = items_.FindChecked(name);
    if (!item) continue;
    SetRowChecked(*item->Row, true);
    item->WasChecked = true;
  }
  for (auto& row : rows_) {
    if (!row.Checked) SetItemImage(&row, kImageUnchecked);
  }
  CheckTriggersUpdate = true;
}

void TRavo::RefreshHostList1Click() {
  HostLookupTag = 0;
  RequestHostList();
}

void TRavo::RetryHostLookupTimerTimer() {
  HostLookupTag = RetryHostLookupTimer.Tag;
  RetryHostLookupTimer.Tag = 1;
  RequestHostList();
}

}  // namespace ravo
