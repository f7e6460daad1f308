#include "platform/CrashReport.h"

#include "platform/posix/SystemRecord.h"

namespace ravo {

// The native build leaves a crash to the system (a core file); these only
// record that they were asked.

void InstallCrashReport(const std::filesystem::path& folder, std::function<void(const CrashReport&)>) {
  TheSystemRecord().calls.push_back("InstallCrashReport " + folder.string());
}

bool RegisterRestartAfterCrash() {
  TheSystemRecord().calls.push_back("RegisterRestartAfterCrash");
  return true;
}

}  // namespace ravo
