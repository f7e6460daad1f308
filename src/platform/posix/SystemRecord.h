// The native build's stand-ins for the system's registrations: the platform
// family, the administrator test, the service control manager and shell links
// answer from this process-wide record and write what they were asked into it,
// so that native tests can set up a system and read back what the program did.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace ravo {

struct SystemRecord {
  enum class State { Stopped, Running, StopPending };
  struct Service {
    std::string commandLine;
    State state = State::Stopped;
    int pendingQueries = 0;  // state queries left before a pending stop completes
  };

  bool winNT = false;  // Linux is not Windows; tests pretend
  bool admin = false;  // set from the effective user at reset (root counts)
  // Installed services by name.
  std::map<std::string, Service> services;
  // How many state queries a stopping service stays stop pending.
  int stopQueries = 0;
  // The requests that change something, in order, one line each:
  // "InstallService <name> <command line>", "UninstallService <name>",
  // "LaunchService <name>", "StopService <name>", "SaveShellLink <path>".
  std::vector<std::string> calls;
};

SystemRecord& TheSystemRecord();
// Back to a fresh system: nothing installed, nothing asked.
void ResetSystemRecord();

}  // namespace ravo
