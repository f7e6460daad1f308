// The task editor's values and rules, apart from its window: what it is
// preset with and hands back on OK, the list of RunHow words, the label before
// the command field and that field's place, what the test button does, and
// the command a browsed file gives.
#pragma once

#include <string>
#include <vector>

#include "engine/Tasks.h"

namespace ravo {

// One task as the editor shows and returns it (code page 950 texts).  A new
// task keeps the first RunHow word of the list.
struct TTaskEditorValues {
  std::string name;
  std::string command;
  std::string runHow = DefaultRunHow();
  bool runAsService = false;

  static std::string DefaultRunHow();
};

// The items of the RunHow list: "開啟", "播放", "列印".
std::vector<std::string> RunHowItems();

// The label before the command field: the RunHow text and ":".
std::string CommandLabel(const std::string& runHow);

// The command field stands `gap` pixels right of the label's right edge and
// ends `gap` pixels left of the browse button (never narrower than nothing).
struct TFieldPlace {
  int left = 0, width = 0;
};
TFieldPlace PlaceCommandField(int labelRight, int buttonLeft, int gap);

// What the test button does with the command field.
enum class TTestAction {
  BeepAndFocus,  // empty command: beep and put the focus into the field
  Beep,          // the command needs the address and there is no usable one
  Run,           // ask the shell for `launch`
};
struct TTestRun {
  TTestAction action = TTestAction::BeepAndFocus;
  TaskLaunch launch;
};
TTestRun PrepareTestRun(const std::string& runHow, const std::string& command, const std::string& currentAddress);

// The command after browsing: the chosen file's full path in double quotes.
std::string BrowsedCommand(const std::string& path);

}  // namespace ravo
