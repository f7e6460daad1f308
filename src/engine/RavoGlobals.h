// TRavoGlobals: the engine object, one per process.  It owns the log, the shared
// update client and the update cycle, the request routine, the adapter and
// address state, the schedule test and the tasks.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/EventLog.h"
#include "core/Globals.h"
#include "engine/Hosts.h"
#include "engine/UpdateItem.h"
#include "platform/Adapters.h"
#include "platform/Clock.h"
#include "platform/HttpClient.h"
#include "platform/Timer.h"

namespace ravo {

// Where the engine's log goes and how it tells the time (tests replace both).
struct EngineSetup {
  std::vector<std::string> args;  // the command line without the program name
  std::filesystem::path logFolder;          // empty: the executable's folder
  std::filesystem::path fallbackLogFolder;  // empty: the user's local data folder
  ClockFunction clock;            // empty: the local clock
  // Starts the GET at the end of StartRequest; empty: the client's GetASync.
  std::function<void(HttpClient&)> startGet;
};

class TRavoGlobals {
 public:
  TRavoGlobals(TGlobals& globals, EngineSetup setup);
  ~TRavoGlobals();
  TRavoGlobals(const TRavoGlobals&) = delete;
  TRavoGlobals& operator=(const TRavoGlobals&) = delete;

  // --- Event log
  void LogMessage(const std::string& message);
  void TrimLog();
  // Writes "***Logging ending.***" and closes the file, once: at the end of the
  // session the process may be ended before the engine is destroyed.  Later
  // messages reach the console only.
  void EndLog();
  const EventLog& Log() const { return LogStream; }

  // --- Settings kept by the engine (same open key as the settings object)
  std::string GetExternalUpdate();
  void SetExternalUpdate(const std::string& interval);
  // "ExternalUpdate" as the interval of the periodic check, in milliseconds.
  unsigned ExternalUpdateInterval();
  int GetWindowTop();
  void SetWindowTop(int value);
  int GetWindowLeft();
  void SetWindowLeft(int value);
  int GetWindowWidth();
  void SetWindowWidth(int value);
  int GetWindowHeight();
  void SetWindowHeight(int value);
  int GetSplitter(int currentHeight);
  void SetSplitter(int value);
  std::string ReadSchedule();  // 200 bytes
  void WriteSchedule(const std::string& schedule);
  bool GetUseSchedule();
  void SetUseSchedule(bool on);
  bool GetAllowAutodial();
  void SetAllowAutodial(bool on);
  bool GetSmoothScrolling();
  void SetSmoothScrolling(bool on);
  int GetLogSizeLimit();
  void SetLogSizeLimit(int limit);
  bool GetStayOnline();
  void SetStayOnline(bool on);
  int GetAdapter();
  void SetAdapter(int position);
  int GetConAdapter();
  void SetConAdapter(int position);

  // --- Local addresses
  bool AdapterApiAvailable() const { return adapterQuery_->Available(); }
  // Refilled on every call; plain entries or "address | description".
  const std::vector<std::string>& AdapterList(bool described);

  // --- Requests
  // Starts a GET on the client after the schedule, adapter, proxy, port and
  // dial-up rules; or completes it at once with 666 or 667.
  void StartRequest(HttpClient& client, bool obeySchedule);
  std::string ServerUrl(std::string_view path);  // http://server:8245/path (https://server:443/path)
  // Logs why a request failed when its secure connection or proxy tunnel failed.
  void LogSecureFailure(const HttpClient& client, int error);

  // --- Schedule
  int RefusalHour = -1;
  int DelayToNextHour();
  // Whether the schedule is on and forbids requests in this hour (nothing is logged).
  bool ScheduleForbidsNow();

  // --- Retry delay shared by the address check, host list and updates
  int RetryDelay = 30000;
  void ResetRetryDelay() { RetryDelay = 30000; }
  int NextRetryDelay();

  // --- Public address
  std::string CurrentAddress;
  // Stores and logs the address, then selects the mode of the window or the
  // service by whether it is one of the local addresses.
  void SetCurrentAddress(const std::string& address);
  // CurrentAddress as shown and logged: without surrounding blanks and control bytes.
  std::string ShownAddress() const;
  bool IsLocalAddress(const std::string& address);
  // Whether a completed address check gave an address.
  static bool AddressAnswerUsable(int error, const std::string& body);

  // Waits until the client is free, letting messages run; false when the
  // application is ending or the service stopping.
  bool WaitForClient(HttpClient& client);

  // --- Update cycle
  // One round at a time: a round runs from the call until its last batch has
  // been answered (or a batch failed, or the program ends).  A call while a
  // round runs starts nothing and returns false; the caller puts its round
  // off until OnRoundEnded.
  bool RunUpdate(TUpdateList items, bool obeySchedule);
  bool RoundRunning() const { return roundRunning_; }
  // Runs when a round has ended; it must not wait (it runs inside a completion).
  std::function<void()> OnRoundEnded;
  void UpdateDone(HttpClient& sender, HttpRequest kind, int error);
  void UpdateSingleItem(TUpdateItem& item);
  void ItemUpdateDone(TUpdateItem& item, HttpClient& sender, HttpRequest kind, int error);
  void ReportResult(TUpdateItem& item, int code);
  void RetireClientVersion(HttpClient& client);

  TUpdateList Batch;
  // Changes whenever the items of the window or the service are destroyed, so
  // that a run holding pointers to them notices.
  unsigned ItemsGeneration = 0;
  unsigned BatchGeneration = 0;  // of the batch in flight
  // The account that sent the batch in flight.
  std::string BatchUsername, BatchPassword;
  bool LastBatch = false;
  HttpClient UpdateClient;

  // --- Tasks
  void RunTasks();
  std::pair<std::string, std::string> SplitCommand(const std::string& command) const;

  // The process-wide owners: set while the desktop window exists / in the service.
  TDesktopHost* MainWindow = nullptr;
  TServiceHost* Service = nullptr;

  TGlobals& Globals;
  const std::vector<std::string>& Args() const { return setup_.args; }
  LocalTime Now() const { return setup_.clock ? setup_.clock() : LocalNow(); }
  bool ServiceMode() const { return !setup_.args.empty() && setup_.args[0] == "-service"; }

 private:
  bool ScheduleRefuses(HttpClient& client);
  void StartGet(HttpClient& client);
  void RunBatches(TUpdateList items, bool obeySchedule);
  // Ends the round when its run has returned and no batch of it is in flight.
  void EndRoundWhenIdle();

  bool roundRunning_ = false;
  bool runInProgress_ = false;
  bool batchInFlight_ = false;
  bool logEnded_ = false;

  EngineSetup setup_;
  EventLog LogStream;
  Timer LogTrimTimer;
  std::unique_ptr<AdapterQuery> adapterQuery_;
  std::vector<std::string> addressList_;
};

}  // namespace ravo
