#include "engine/RavoGlobals.h"

#include "core/Constants.h"
#include "core/Markup.h"
#include "platform/Identity.h"

namespace ravo {

namespace {

constexpr unsigned kLogTrimInterval = 43200000;  // 12 hours

}  // namespace

TRavoGlobals::TRavoGlobals(TGlobals& globals, EngineSetup setup)
    : Globals(globals), setup_(std::move(setup)) {
  adapterQuery_ = std::make_unique<AdapterQuery>();
  ResetRetryDelay();
  UpdateClient.Agent = std::string(kUserAgentPrefix) + std::string(kVersion);
  UpdateClient.NoCache = true;
  UpdateClient.OnRequestDone = [this](HttpClient& sender, HttpRequest kind, int error) {
    UpdateDone(sender, kind, error);
  };
  RefusalHour = -1;
  LogTrimTimer.SetInterval(kLogTrimInterval);
  LogTrimTimer.OnTimer = [this] { TrimLog(); };
  LogTrimTimer.Start();

  // The folders and the user's name stay in the system's own form: a folder
  // named outside code page 950 is this folder, not a look-alike.
  const std::filesystem::path folder = setup_.logFolder.empty() ? ProgramFolder() : setup_.logFolder;
  const std::filesystem::path fallback =
      setup_.fallbackLogFolder.empty() ? LocalDataFolder() : setup_.fallbackLogFolder;
  LogStream.Open(folder, fallback, ServiceMode(), UserNameForFiles());
  LogMessage("***Logging started.***");
}

TRavoGlobals::~TRavoGlobals() {
  LogTrimTimer.Stop();
  EndLog();
}

void TRavoGlobals::EndLog() {
  if (logEnded_) return;
  LogMessage("***Logging ending.***");
  LogStream.Close();
  logEnded_ = true;
}

// Never fails: without a log file (no folder could be written) the message
// still reaches the console.
void TRavoGlobals::LogMessage(const std::string& message) {
  if (MainWindow) MainWindow->AddConsoleMessage(message);
  if (!logEnded_) LogStream.Write(MarkupLogText(message), Now());
}

void TRavoGlobals::TrimLog() {
  const int limit = GetLogSizeLimit();
  LogStream.Trim(static_cast<std::uint64_t>(limit < 0 ? 0 : limit) * 1024);
}

}  // namespace ravo
