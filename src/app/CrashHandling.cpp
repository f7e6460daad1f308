#include "app/CrashHandling.h"

#include <cstdio>

#include "platform/CrashReport.h"
#include "platform/LogFile.h"
#include "platform/Text.h"

namespace ravo {

std::string CrashReportLine(const CrashReport& report) {
  char code[16];
  std::snprintf(code, sizeof code, "%08X", static_cast<unsigned>(report.exceptionCode));
  std::string line = "Ravo stopped after an unexpected error (exception " + std::string(code) + "). ";
  if (report.written) return line + "Crash report: " + PathText(report.dumpPath);
  return line + "The crash report " + PathText(report.dumpPath) + " could not be written.";
}

// The line goes straight into the log file through a handle of its own: at
// crash time the program's own log object (and the console of the window)
// belong to the thread that crashed.
void PrepareForCrash(ProgramMode mode, const TRavoGlobals& engine) {
  const EventLog& log = engine.Log();
  if (log.IsOpen()) {
    InstallCrashReport(log.Folder(), [path = log.Path()](const CrashReport& report) {
      LogFile file;
      if (file.Open(path)) file.Append(EventLog::FormatLine(CrashReportLine(report), LocalNow()));
    });
  }
  if (mode == ProgramMode::Desktop) RegisterRestartAfterCrash();
}

}  // namespace ravo
