// What a crash leaves behind: a minidump beside the logs, and for the desktop
// copy a restart by the system.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

#include "platform/Clock.h"

namespace ravo {

struct CrashReport {
  std::filesystem::path dumpPath;  // in the system's own form
  bool written = false;            // false: the dump could not be written
  std::uint32_t exceptionCode = 0;
};

// From now on an exception that nothing handles, in any thread, writes a
// minidump named by CrashReportName into the folder, then calls `reported`
// (at crash time, in the thread that crashed or for it: it may only write a
// file), and then leaves the exception to the system, which ends
// the process as it would have.  A C++ exception that nothing catches counts
// too.  The dump library is loaded only then.
void InstallCrashReport(const std::filesystem::path& folder, std::function<void(const CrashReport&)> reported);

// "Ravo-YYYYMMDD-HHMMSS-<process id>.dmp", in local time.
std::filesystem::path CrashReportName(const LocalTime& time, unsigned long processId);

// Asks the system to start the program again, with the arguments of this
// start, when it crashes or hangs after its first minute; not after an update
// or a restart of the system (the installer and the Startup shortcut see to
// those).  False when the system refused.
bool RegisterRestartAfterCrash();

}  // namespace ravo
