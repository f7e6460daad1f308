// The address-change tasks' command lines, shared by the engine's task run and
// the task editor's test button: the address put in, the command split into
// file and parameters, and the verb handed to the shell.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace ravo {

// The address a command line may receive: a dotted IPv4 address without the
// blanks and line breaks around it; empty for any other text.
std::string TaskAddress(const std::string& current);
// Whether the command holds "%IP" (in any letter case).
bool NeedsAddress(const std::string& command);
// Every "%IP" replaced by `address`, then the file and the parameters.
std::pair<std::string, std::string> SplitTaskCommand(const std::string& command, const std::string& address);
// The shell's registered verb for a RunHow text: the three words of the list
// become "open", "play" and "print"; any other text goes unchanged.
std::string ShellVerb(const std::string& runHow);

struct TaskLaunch {
  std::string verb, file, parameters;
};
// What the shell is asked to do for a task, with the current address as the
// engine holds it; nothing when the command needs the address and there is no
// usable one.
std::optional<TaskLaunch> PrepareTask(const std::string& runHow, const std::string& command,
                                      const std::string& currentAddress);

}  // namespace ravo
