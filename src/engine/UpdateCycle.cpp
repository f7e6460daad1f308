// The update cycle: batches of checked items through the shared client, the
// answers, the retries, the tasks after a complete run, and the retirement.
#include <algorithm>
#include <cctype>

#include "core/Codecs.h"
#include "core/Constants.h"
#include "core/Markup.h"
#include "core/ResultCode.h"
#include "core/Texts.h"
#include "engine/ItemIndex.h"
#include "engine/RavoGlobals.h"
#include "platform/Loop.h"

namespace ravo {

namespace {

// A batch URL (before the "ip" key and the protection) stays under 1498 bytes,
// so that its Base64 form stays under 2000 characters.
constexpr std::size_t kMaxBase64Length = 2000;

// The failure code of a complete transfer whose body answers none of the
// batch's items (like the code of an unreadable answer line).
constexpr int kAnswerNamesNoItem = 1;

std::vector<std::string> SplitLines(const std::string& body) {
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < body.size(); ++i) {
    const char c = body[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(line);
      line.clear();
      if (c == '\r' && i + 1 < body.size() && body[i + 1] == '\n') ++i;
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// The name of an answer line is what stands before its first ":".
std::string AnswerLineName(const std::string& line) {
  const auto colon = line.find(':');
  return colon == std::string::npos ? std::string() : line.substr(0, colon);
}

// True when some line names an item of the batch, or the batch held no item.
bool AnswerNamesAnItem(const TItemIndex& carried, const std::vector<std::string>& lines) {
  if (carried.Empty()) return true;
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& line) { return carried.FindAnswered(AnswerLineName(line)) != nullptr; });
}

bool IsOnceArgument(const std::vector<std::string>& args) {
  if (args.empty()) return false;
  std::string first(TrimControl(args[0]));
  std::transform(first.begin(), first.end(), first.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return first == "-once";
}

}  // namespace

// Waits until the client is free, handling messages; false when the program
// is ending (the service: stopping).  Each pass sleeps at most 100 ms and
// wakes as soon as a message arrives, so a completion is handled at once
// instead of at the end of a fixed sleep; the order of events is the same.
// Handlers run nested inside this wait.
bool TRavoGlobals::WaitForClient(HttpClient& client) {
  while (client.Busy()) {
    Loop::WaitForMessage(100);
    if (Service) {
      if (Service->Stopping()) return false;
      Loop::PumpOne();
    } else {
      if (Loop::Terminating()) return false;
      Loop::ProcessMessages();
    }
  }
  return true;
}

// A round shares Batch and LastBatch with the completion of its batches, so a
// second round started inside this one's waits (a retry timer, a second start,
// the user's update now) would overwrite them: failed rows would keep image 0
// and never be retried, tasks would run twice and "-once" would end the
// program before the first round's last batch.  Such a call starts nothing.
bool TRavoGlobals::RunUpdate(TUpdateList items, bool obeySchedule) {
  if (roundRunning_) return false;
  roundRunning_ = true;
  runInProgress_ = true;
  RunBatches(std::move(items), obeySchedule);
  runInProgress_ = false;
  EndRoundWhenIdle();
  return true;
}

void TRavoGlobals::EndRoundWhenIdle() {
  if (!roundRunning_ || runInProgress_ || batchInFlight_) return;
  roundRunning_ = false;
  if (OnRoundEnded) OnRoundEnded();
}

void TRavoGlobals::RunBatches(TUpdateList items, bool obeySchedule) {
  Batch.assign(1, nullptr);  // not taken for a failed batch on the first pass
  if (MainWindow) MainWindow->RetryUpdateTimer().Tag = obeySchedule ? 1 : 0;
  // Handlers run while this waits; one of them may destroy the items (a new
  // host list).  The run then ends: the new list starts a run of its own.
  const unsigned generation = ItemsGeneration;
  bool failed = false;
  while (!items.empty()) {
    Loop::ProcessMessages();
    if (!WaitForClient(UpdateClient)) return;
    if (generation != ItemsGeneration) {
      Batch.clear();
      return;
    }
    if (Batch.empty()) {
      failed = true;
      break;
    }
    Batch.clear();
    std::string url = ServerUrl(kUpdatePath) + "?username=" + Globals.GetUsername() +
                      "&pass=" + EscapeUrlText(Globals.GetPassword());
    while (!items.empty()) {
      TUpdateItem* item = items.back();
      if (Base64Length(url.size() + 5 + item->Name.size()) >= kMaxBase64Length) break;
      if (MainWindow) MainWindow->SetItemImage(item->Row, kImageWaiting);
      url += (item->IsGroup ? "&g[]=" : "&h[]=") + item->Name;
      Batch.push_back(item);
      items.pop_back();
    }
    UpdateClient.RcvdStream = std::make_unique<std::string>();
    const int adapter = GetAdapter();
    if (adapter != -1) {
      const auto& list = AdapterList(false);
      if (static_cast<std::size_t>(adapter) < list.size()) url += "&ip=" + list[static_cast<std::size_t>(adapter)];
    }
    UpdateClient.URL = Globals.ProtectQuery(url);
    LastBatch = items.empty();
    BatchGeneration = ItemsGeneration;
    BatchUsername = Globals.GetUsername();
    BatchPassword = Globals.GetPassword();
    batchInFlight_ = true;
    StartRequest(UpdateClient, obeySchedule);
  }
  if (!failed) return;
  if (MainWindow) {
    for (TUpdateItem* item : items) MainWindow->SetItemImage(item->Row, kImageRetry);
  }
  items.clear();
  Batch.clear();
}

void TRavoGlobals::UpdateDone(HttpClient& sender, HttpRequest, int error) {
  LogSecureFailure(sender, error);
  // The items of the batch are gone when the rows were rebuilt meanwhile.  A
  // failure of such a batch is not retried: whoever rebuilt the rows either
  // starts a round of its own (a new host list) or stopped the retries on
  // purpose (an account the server refused).
  const bool itemsGone = BatchGeneration != ItemsGeneration;
  if (itemsGone) Batch.clear();
  // The answer speaks for the account that sent the request: under another
  // one it would mark hosts of the same name that were never sent.  (A failed
  // transfer answers nothing and is retried, or not, as any other.)
  if (error == 0 && (BatchUsername != Globals.GetUsername() || BatchPassword != Globals.GetPassword())) {
    LogMessage(text::kAnswerOfOtherAccount);
    Batch.clear();
    UpdateClient.RcvdStream.reset();
    if (MainWindow) MainWindow->EnableEditTimer().Start();
    batchInFlight_ = false;
    EndRoundWhenIdle();
    return;
  }
  // The lines are read against the items this request carried, and no other.
  TItemIndex carried;
  for (TUpdateItem* item : Batch) {
    if (item) carried.Add(*item);
  }
  const std::string body = error == 0 && UpdateClient.RcvdStream ? *UpdateClient.RcvdStream : std::string();
  const std::vector<std::string> lines = SplitLines(body);
  // A body that names none of the batch's items is no answer to the request (a
  // login page of a public network, a proxy's error page, an empty body): the
  // batch failed, as if the transfer had.
  if (error == 0 && !AnswerNamesAnItem(carried, lines)) error = kAnswerNamesNoItem;
  if (error == 0) {
    ResetRetryDelay();
    bool retired = false;
    {
      // The answer's lines reach the log in one piece, before the tasks run.
      EventLog::Hold hold(LogStream);
      for (const std::string& line : lines) {
        if (error != 0) break;
        TUpdateItem* item = carried.FindAnswered(AnswerLineName(line));
        if (!item) continue;
        const int code = ParseResultCode(line);
        if (code == 99) {
          retired = true;
          break;
        }
        ReportResult(*item, code);
        if (code == -1) error = 1;
      }
    }
    if (retired) {
      batchInFlight_ = false;
      RetireClientVersion(sender);
      return;
    }
    if (LastBatch) {
      RunTasks();
      if (MainWindow && IsOnceArgument(Args())) MainWindow->LogExit1Click();
    }
  }
  if (error != 0 && !itemsGone) {
    Timer* retry = MainWindow ? &MainWindow->RetryUpdateTimer() : Service ? &Service->UpdateAllTimer() : nullptr;
    if (error == kScheduleRefused) {
      if (retry) retry->SetInterval(static_cast<unsigned>(DelayToNextHour()));
      if (MainWindow) {
        for (TUpdateItem* item : Batch) {
          if (item && MainWindow->RowChecked(item->Row)) MainWindow->SetItemImage(item->Row, kImageScheduled);
        }
      }
    } else {
      const int delay = NextRetryDelay();
      if (retry) retry->SetInterval(static_cast<unsigned>(delay));
      if (MainWindow) {
        for (TUpdateItem* item : Batch) {
          if (item && MainWindow->RowChecked(item->Row)) MainWindow->SetItemImage(item->Row, kImageRetry);
        }
      }
      LogMessage(text::kBatchFailed + std::to_string(delay / 1000) + text::kSeconds);
      Batch.clear();
    }
    if (retry) retry->Start();
  }
  UpdateClient.RcvdStream.reset();
  if (MainWindow) MainWindow->EnableEditTimer().Start();
  batchInFlight_ = false;
  EndRoundWhenIdle();
}

void TRavoGlobals::UpdateSingleItem(TUpdateItem& item) {
  if (!MainWindow || item.Client) return;
  item.Client = std::make_unique<HttpClient>();
  HttpClient& client = *item.Client;
  client.Agent = std::string(kUserAgentPrefix) + std::string(kVersion);
  client.NoCache = true;
  client.OnRequestDone = [this, &item](HttpClient& sender, HttpRequest kind, int error) {
    ItemUpdateDone(item, sender, kind, error);
  };
  MainWindow->SetItemImage(item.Row, kImageWaiting);
  std::string url = ServerUrl(kUpdatePath) + "?username=" + Globals.GetUsername() +
                    "&pass=" + EscapeUrlText(Globals.GetPassword());
  if (item.IsGroup) {
    LogMessage("Updating group: " + EscapeMarkupText(item.Name));
    url += "&g[]=" + item.Name;
  } else {
    LogMessage(text::kUpdatingHost + EscapeMarkupText(item.Name));
    url += "&h[]=" + item.Name;
  }
  client.RcvdStream = std::make_unique<std::string>();
  const int adapter = GetAdapter();
  if (adapter != -1) {
    const auto& list = AdapterList(false);
    if (static_cast<std::size_t>(adapter) < list.size()) url += "&ip=" + list[static_cast<std::size_t>(adapter)];
  }
  client.URL = Globals.ProtectQuery(url);
  StartRequest(client, false);
}

void TRavoGlobals::ItemUpdateDone(TUpdateItem& item, HttpClient& sender, HttpRequest, int error) {
  if (!MainWindow) return;  // the window is gone: nothing left to report to
  LogSecureFailure(sender, error);
  if (error == 0) {
    ResetRetryDelay();
    const std::string text = sender.RcvdStream ? sender.RcvdStream->substr(0, 255) : std::string();
    const int code = ParseResultCode(text);
    if (code == 99) {
      RetireClientVersion(sender);
      return;
    }
    ReportResult(item, code);
    if (code == -1) error = 1;
  }
  if (error != 0) {
    Timer& retry = MainWindow->RetryUpdateTimer();
    if (error == kScheduleRefused) {
      retry.SetInterval(static_cast<unsigned>(DelayToNextHour()));
      MainWindow->SetItemImage(item.Row, kImageScheduled);
    } else {
      const int delay = NextRetryDelay();
      retry.SetInterval(static_cast<unsigned>(delay));
      MainWindow->SetItemImage(item.Row, kImageRetry);
      LogMessage(EscapeMarkupText(item.Name) + text::kResultUnreachable + std::to_string(delay / 1000) + text::kSeconds);
    }
    retry.Start();
  }
  sender.RcvdStream.reset();
  MainWindow->EnableEditTimer().Start();
  MainWindow->ReleaseItemClient(item.Row);
}

void TRavoGlobals::RetireClientVersion(HttpClient& client) {
  if (MainWindow) MainWindow->ShowRetirementMessage();
  // The marker makes every later start end at once with the retirement message.
  Globals.Registry.WriteString(std::string(kRetirementMarkerPrefix) + std::string(kVersion), "1");
  client.Abort();
  if (Service) {
    // The service itself: a stop request to the control manager would wait
    // for this very thread.  The registration is marked for deletion, and the
    // end of the loop reports the service stopped, after which it goes.
    Globals.UninstallService();
  } else {
    Globals.RemoveRegistration();
  }
  Loop::Terminate();
}

}  // namespace ravo
