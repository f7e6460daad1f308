// The task editor's rules apart from its window.
#include <gtest/gtest.h>

#include "core/Texts.h"
#include "desktop/TaskEditorModel.h"

namespace ravo {
namespace {

TEST(TaskEditorModel, NewTaskOpensWithTheFirstListedVerb) {
  const TTaskEditorValues values;
  // A default-built value set must agree with the first entry RunHowItems lists, so a fresh task
  // opens with the open verb and not as a service.
  EXPECT_EQ(values.runHow, text::kRunHowOpen);
  EXPECT_FALSE(values.runAsService);
  EXPECT_EQ(RunHowItems(), (std::vector<std::string>{text::kRunHowOpen, text::kRunHowPlay, text::kRunHowPrint}));
  // CommandLabel appends a colon to any verb it is given, including a custom one and an empty one.
  EXPECT_EQ(CommandLabel(values.runHow), text::kRunHowOpen + ":");
  EXPECT_EQ(CommandLabel("edit"), "edit:");
  EXPECT_EQ(CommandLabel(""), ":");
}

TEST(TaskEditorModel, CommandFieldFillsTheRoomBetweenLabelAndButton) {
  const struct {
    int labelRight, buttonLeft, gap;
    TFieldPlace place;
  } cases[] = {{50, 258, 5, {55, 198}}, {120, 258, 5, {125, 128}}, {75, 387, 8, {83, 296}},
               {300, 258, 5, {305, 0}}};  // a label longer than the room: no negative width
  // Every case fits left = labelRight + gap and width = buttonLeft - left - gap, floored at zero:
  // 50 + 5 = 55 and 258 - 55 - 5 = 198; 300 + 5 = 305 gives -52, so 0.
  for (const auto& c : cases) {
    const TFieldPlace place = PlaceCommandField(c.labelRight, c.buttonLeft, c.gap);
    EXPECT_EQ(place.left, c.place.left) << c.labelRight;
    EXPECT_EQ(place.width, c.place.width) << c.labelRight;
  }
}

TEST(TaskEditorModel, TestRunSplitsLikeTheTasksAndMapsTheVerb) {
  const struct {
    std::string runHow, command, address;
    TTestAction action;
    std::string verb, file, parameters;
  } cases[] = {
      {text::kRunHowOpen, "\"C:\\Tools\\notify.exe\" %IP", "10.0.0.5", TTestAction::Run, "open",
       "C:\\Tools\\notify.exe", "10.0.0.5"},
      {text::kRunHowPlay, "C:\\ding.wav", "", TTestAction::Run, "play", "C:\\ding.wav", ""},
      {"edit", "notes.txt %ip", "10.0.0.5\r\n", TTestAction::Run, "edit", "notes.txt", "10.0.0.5"},
      {text::kRunHowOpen, "", "10.0.0.5", TTestAction::BeepAndFocus, "", "", ""},
      // Text that is not an address never reaches the command line.
      {text::kRunHowOpen, "fw.bat %IP", "1.2.3.4 & del *", TTestAction::Beep, "", "", ""},
      {text::kRunHowOpen, "fw.bat %IP", "", TTestAction::Beep, "", "", ""},
  };
  for (const auto& c : cases) {
    // The cases show the quotes around the file dropped, %IP matched in either case and replaced
    // by the address with its CRLF trimmed, and an empty command or a non-address leaving the
    // launch fields empty.
    const TTestRun run = PrepareTestRun(c.runHow, c.command, c.address);
    EXPECT_EQ(run.action, c.action) << c.command;
    EXPECT_EQ(run.launch.verb, c.verb) << c.command;
    EXPECT_EQ(run.launch.file, c.file) << c.command;
    EXPECT_EQ(run.launch.parameters, c.parameters) << c.command;
  }
}

TEST(TaskEditorModel, BrowsedFileBecomesTheQuotedPathAlone) {
  // The quotes keep the space in the path inside one file name, and no %IP is added.
  EXPECT_EQ(BrowsedCommand("C:\\Program Files\\Tool\\tool.exe"), "\"C:\\Program Files\\Tool\\tool.exe\"");
}

}  // namespace
}  // namespace ravo
