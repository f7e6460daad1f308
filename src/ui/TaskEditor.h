// The task editor TTaskEditor: the modal dialog in which the user enters or
// changes one address-change task (name, how to run it, command, whether it
// may run in service mode) and can try the command once.
#pragma once

#include <windows.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "desktop/TaskEditorModel.h"

namespace ravo {

struct TaskEditorContext {
  // The current address for "%IP", read at the time of each test run (the
  // engine's CurrentAddress then); empty: no address.
  std::function<std::string()> currentAddress;
  // IsWinNT() && UserIsAdmin(): the service-mode box can be changed.
  bool serviceAllowed = false;
  // The shell's execute call of a test run; empty: ShellExecute of the platform.
  std::function<void(const std::string& verb, const std::string& file, const std::string& parameters)> shellExecute;
  // The browsed file's path as stored text; empty: PathTextOrShortName of the platform.
  std::function<std::optional<std::string>(const std::filesystem::path&)> pathText;
  int dpi = 96;
};

// Modal, centred on the owner.  Shows `values` (a new task: only the name set)
// and, on OK, returns true with `values` holding the fields; Cancel or the
// close box leave `values` as they were and return false.
bool RunTaskEditor(HWND owner, TTaskEditorValues& values, const TaskEditorContext& context);

// The editor's controls, for tests that drive it.
enum TaskEditorControl : int {
  kTaskEdit1 = 1101,      // name
  kTaskComboBox1 = 1102,  // how to run the command
  kTaskLabel4 = 1103,     // the RunHow text and ":"
  kTaskEdit2 = 1104,      // command
  kTaskButton3 = 1105,    // browse
  kTaskCheckBox1 = 1106,  // may run in service mode
  kTaskButton4 = 1107,    // test
  kTaskButton1 = 1108,    // OK
  kTaskButton2 = 1109,    // Cancel
};

}  // namespace ravo
