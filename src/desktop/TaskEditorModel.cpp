#include "desktop/TaskEditorModel.h"

#include <algorithm>

#include "core/Texts.h"

namespace ravo {

std::string TTaskEditorValues::DefaultRunHow() { return text::kRunHowOpen; }

std::vector<std::string> RunHowItems() { return {text::kRunHowOpen, text::kRunHowPlay, text::kRunHowPrint}; }

std::string CommandLabel(const std::string& runHow) { return runHow + ":"; }

TFieldPlace PlaceCommandField(int labelRight, int buttonLeft, int gap) {
  const int left = labelRight + gap;
  return {left, std::max(buttonLeft - gap - left, 0)};
}

// The same preparation as the tasks' run: %IP replaced by a usable address
// only, the command split, the listed words mapped to the shell's verbs.  A
// command that needs the address is not tried without one (the run after an
// update would not start it either); the beep says that nothing started.
TTestRun PrepareTestRun(const std::string& runHow, const std::string& command, const std::string& currentAddress) {
  if (command.empty()) return {TTestAction::BeepAndFocus, {}};
  auto launch = PrepareTask(runHow, command, currentAddress);
  if (!launch) return {TTestAction::Beep, {}};
  return {TTestAction::Run, std::move(*launch)};
}

std::string BrowsedCommand(const std::string& path) { return "\"" + path + "\""; }

}  // namespace ravo
