// The address-change tasks: user commands started through the shell after a
// complete update run, with "%IP" replaced by the current address.
#include <cctype>

#include "core/Address.h"
#include "core/ResultCode.h"
#include "core/Texts.h"
#include "engine/RavoGlobals.h"
#include "engine/Tasks.h"
#include "platform/Shell.h"

namespace ravo {

namespace {

bool IsAddressMark(const std::string& command, std::size_t i) {
  return command[i] == '%' && i + 2 < command.size() &&
         std::toupper(static_cast<unsigned char>(command[i + 1])) == 'I' &&
         std::toupper(static_cast<unsigned char>(command[i + 2])) == 'P';
}

std::string ReplaceAddress(const std::string& command, const std::string& address) {
  std::string result;
  for (std::size_t i = 0; i < command.size(); ++i) {
    if (IsAddressMark(command, i)) {
      result += address;
      i += 2;
    } else {
      result += command[i];
    }
  }
  return result;
}

struct Task {
  std::string command;
  std::string verb;
};

}  // namespace

// The address as the check page sent it may carry blanks and line breaks; a
// command line only ever receives a dotted IPv4 address, never other server text.
std::string TaskAddress(const std::string& current) {
  if (!IsDottedIPv4(current)) return {};
  return std::string(TrimControl(current));
}

bool NeedsAddress(const std::string& command) {
  for (std::size_t i = 0; i < command.size(); ++i) {
    if (IsAddressMark(command, i)) return true;
  }
  return false;
}

std::pair<std::string, std::string> SplitTaskCommand(const std::string& command, const std::string& address) {
  const std::string text = ReplaceAddress(command, address);
  if (!text.empty() && (text[0] == '"' || text[0] == '\'')) {
    const char quote = text[0];
    std::string file;
    std::size_t i = 1;
    while (i < text.size()) {
      if (text[i] == quote) {
        if (i + 1 < text.size() && text[i + 1] == quote) {
          file += quote;
          i += 2;
          continue;
        }
        break;
      }
      file += text[i++];
    }
    // The parameters start after the file, its two quotes and one separator.
    const std::size_t start = file.size() + 3;
    return {file, start < text.size() ? text.substr(start) : std::string()};
  }
  const auto blank = text.find(' ');
  if (blank != std::string::npos) return {text.substr(0, blank), text.substr(blank + 1)};
  return {text, ""};
}

// The shell knows verbs by their registered names, not by the words the task
// list shows; the stored RunHow stays the text the user chose.
std::string ShellVerb(const std::string& runHow) {
  if (runHow == text::kRunHowOpen) return "open";
  if (runHow == text::kRunHowPlay) return "play";
  if (runHow == text::kRunHowPrint) return "print";
  return runHow;
}

std::optional<TaskLaunch> PrepareTask(const std::string& runHow, const std::string& command,
                                      const std::string& currentAddress) {
  const std::string address = TaskAddress(currentAddress);
  if (address.empty() && NeedsAddress(command)) return std::nullopt;
  auto [file, parameters] = SplitTaskCommand(command, address);
  return TaskLaunch{ShellVerb(runHow), std::move(file), std::move(parameters)};
}

std::pair<std::string, std::string> TRavoGlobals::SplitCommand(const std::string& command) const {
  return SplitTaskCommand(command, TaskAddress(CurrentAddress));
}

void TRavoGlobals::RunTasks() {
  // The tasks are read with the key moved to each task's subkey, without
  // letting other events run, then the key returns to the main key.
  std::vector<Task> tasks;
  auto& registry = Globals.Registry;
  registry.CloseKey();
  for (int n = 0;; ++n) {
    if (!registry.OpenKey(Globals.KeyPath + "\\Tasks\\" + std::to_string(n), false)) break;
    const bool checked = registry.ReadBool("Checked").value_or(false);
    const bool asService = registry.ReadBool("RunAsService").value_or(false);
    if (checked && (MainWindow || asService)) {
      tasks.push_back({registry.ReadString("Command").value_or(""), registry.ReadString("RunHow").value_or("")});
    }
    registry.CloseKey();
  }
  Globals.OpenMainKey();
  // Only a command that carries "%IP" needs the address; without a usable one
  // such a task is left out (said once per run) and the others run.
  bool skipped = false;
  for (const Task& task : tasks) {
    const auto launch = PrepareTask(task.verb, task.command, CurrentAddress);
    if (!launch) {
      if (!skipped) LogMessage(text::kTasksNotRun);
      skipped = true;
      continue;
    }
    ShellExecute(launch->verb, launch->file, launch->parameters);
  }
}

}  // namespace ravo
