// Readies the desktop copy and the service for a crash: a minidump in the log
// folder with one line in the log that names it, and for the desktop copy a
// restart by the system with the same arguments.
#pragma once

#include <string>

#include "app/Program.h"
#include "platform/CrashReport.h"

namespace ravo {

void PrepareForCrash(ProgramMode mode, const TRavoGlobals& engine);

// The log line of a crash report, without its time stamp.
std::string CrashReportLine(const CrashReport& report);

}  // namespace ravo
