// The native build's stand-ins for the system's registrations: the platform
// family, the administrator test, the service control manager, shell links,
// message boxes, desktop windows and started batch files answer from this
// process-wide record and write what they were asked into it, so that native
// tests can set up a system and read back what the program did.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/MessageBox.h"
#include "platform/Shell.h"

namespace ravo {

struct SystemRecord {
  enum class State { Stopped, Running, StopPending, Paused, StartPending };
  struct Service {
    std::string commandLine;
    State state = State::Stopped;
    int pendingQueries = 0;  // state queries left before a pending stop or start completes
    bool refusesStop = false;  // a hung service: the stop control is taken, but it never stops
    std::vector<unsigned> restartDelays;  // its failure actions
    unsigned resetSeconds = 0;
  };

  bool winNT = false;  // Linux is not Windows; tests pretend
  bool admin = false;  // set from the effective user at reset (root counts)
  // Installed services by name.
  std::map<std::string, Service> services;
  // How many state queries a stopping service stays stop pending.
  int stopQueries = 0;
  // The requests that change something, in order, one line each:
  // "InstallService <name> <command line>", "UninstallService <name>",
  // "LaunchService <name>", "StopService <name>", "SetServiceFailureActions <name>",
  // "SaveShellLink <path>",
  // "ShowMessage <text>", "SendToDesktopWindow <message>",
  // "StartBatchFile <path> in <folder>", "StartElevated <program> <parameters>",
  // "InstallCrashReport <folder>", "RegisterRestartAfterCrash".
  std::vector<std::string> calls;
  // How a start with raised rights goes.
  ElevatedStart elevatedStart = ElevatedStart::Started;

  // The message boxes shown, and the answers the user gives, in order (when
  // none is left, the default button answers).
  struct Message {
    std::string caption, text;
    MessageIcon icon;
    MessageButtons buttons;
    int defaultButton;
  };
  std::vector<Message> messages;
  std::deque<MessageAnswer> answers;

  // Top-level windows of other processes, found by class name and exact title.
  struct Window {
    std::string className, title;
    bool answers = true;                       // false: a hung window, messages are not handled
    unsigned closesOn = 0;                     // the message that makes it close its window
    std::function<void(unsigned)> onMessage;  // runs as a handled message arrives
    bool processOutlives = false;              // its process goes on after the window has closed
  };
  std::vector<Window> windows;
};

SystemRecord& TheSystemRecord();
// Back to a fresh system: nothing installed, nothing asked.
void ResetSystemRecord();

}  // namespace ravo
