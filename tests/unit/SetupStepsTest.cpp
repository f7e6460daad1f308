// The installer's two steps around replacing the program's files, natively
// against the recording stand-ins (desktop windows of pretended processes, the
// control manager); tests/install runs them through the installer under Wine.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/Program.h"
#include "app/SetupSteps.h"

#ifndef _WIN32
#include "platform/posix/SystemRecord.h"
#endif

namespace ravo {
namespace {

TEST(SetupSteps, TheirArgumentsChooseThem) {
  EXPECT_EQ(ChooseMode({"-setup-before"}), ProgramMode::SetupBefore);
  EXPECT_EQ(ChooseMode({"-setup-after", "3"}), ProgramMode::SetupAfter);
  EXPECT_EQ(ChooseMode({"-Setup-before"}), ProgramMode::Desktop);
  EXPECT_EQ(ChooseMode({"-once", "-setup-after"}), ProgramMode::Desktop);
}

#ifndef _WIN32

using State = SystemRecord::State;
const std::string kService = "VarnelRavoService";

class SetupStepsRun : public ::testing::Test {
 protected:
  void SetUp() override { ResetSystemRecord(); }
  void TearDown() override { ResetSystemRecord(); }
  static SystemRecord& System() { return TheSystemRecord(); }
  static void Copy(const std::string& title, bool answers = true) {
    SystemRecord::Window window;
    window.className = "TRavo";
    window.title = title;
    window.answers = answers;
    window.closesOn = 12189;
    System().windows.push_back(window);
  }
  static void Service(State state, bool refusesStop = false) {
    auto& service = System().services[kService];
    service.state = state;
    service.pendingQueries = 2;
    service.refusesStop = refusesStop;
  }
  static std::vector<std::string> Titles() {
    std::vector<std::string> titles;
    for (const auto& window : System().windows) titles.push_back(window.title);
    return titles;
  }
  // Short bounds: a hung copy or service costs a fraction of a second.
  const SetupWaits waits{300, 300};
};

// Every state of the service but stopped counts as running and ends stopped;
// copies of every version are closed.  A copy that does not answer stops the
// step before the service is touched; a service that does not stop stops it
// with the copies closed, and says that they ran (the installer starts them
// again).
TEST_F(SetupStepsRun, BeforeClosesWhatRunsAndSaysWhat) {
  const struct {
    const char* name;
    std::vector<std::string> copies;
    bool copyHangs;
    std::optional<State> service;
    bool serviceRefusesStop;
    int answer;
    std::vector<std::string> copiesAfter;
    std::optional<State> serviceAfter;
  } cases[] = {
      {"nothing installed", {}, false, std::nullopt, false, 0, {}, std::nullopt},
      {"service stopped", {}, false, State::Stopped, false, 0, {}, State::Stopped},
      {"service running", {}, false, State::Running, false, 2, {}, State::Stopped},
      {"service paused", {}, false, State::Paused, false, 2, {}, State::Stopped},
      {"service starting", {}, false, State::StartPending, false, 2, {}, State::Stopped},
      {"service stopping", {}, false, State::StopPending, false, 2, {}, State::Stopped},
      {"two copies", {"Varnel Ravo v2.1.5", "Varnel Ravo v2.1.5"}, false, std::nullopt, false, 1, {}, std::nullopt},
      {"a copy of an older version", {"Varnel Ravo v2.1.4"}, false, State::Running, false, 3, {}, State::Stopped},
      {"a copy that does not answer", {"Varnel Ravo v2.1.5"}, true, State::Running, false, 16,
       {"Varnel Ravo v2.1.5"}, State::Running},
      {"a service that does not stop", {"Varnel Ravo v2.1.5"}, false, State::Running, true,
       kSetupServiceStillRunning | kSetupDesktopRan | kSetupServiceRan, {}, State::StopPending},
      {"a service that does not stop, no copy", {}, false, State::Running, true,
       kSetupServiceStillRunning | kSetupServiceRan, {}, State::StopPending},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetSystemRecord();
    for (const auto& title : c.copies) Copy(title, !c.copyHangs);
    if (c.service) Service(*c.service, c.serviceRefusesStop);
    EXPECT_EQ(SetupBefore(kService, waits), c.answer);
    EXPECT_EQ(Titles(), c.copiesAfter);
    if (c.serviceAfter) {
      EXPECT_EQ(System().services[kService].state, *c.serviceAfter);
    }
  }
}

// The installer replaces the executable: a copy whose process goes on after
// its window has closed is waited for, no longer than the bound; it was
// closed all the same, and the answer says that it ran (the installer starts
// it again).  A copy that does not answer still runs: it is not started again.
TEST_F(SetupStepsRun, BeforeWaitsForTheProcessesOfTheCopies) {
  Copy("Varnel Ravo v2.1.5");
  System().windows.back().processOutlives = true;
  EXPECT_EQ(SetupBefore(kService, waits), kSetupCopiesStillRunning | kSetupDesktopRan);
  EXPECT_TRUE(Titles().empty());

  ResetSystemRecord();
  Copy("Varnel Ravo v2.1.5");
  Copy("Varnel Ravo v2.1.4", false);
  System().windows.front().processOutlives = true;
  EXPECT_EQ(SetupBefore(kService, waits), kSetupCopiesStillRunning);
  EXPECT_EQ(Titles(), std::vector<std::string>{"Varnel Ravo v2.1.4"});
}

TEST_F(SetupStepsRun, AfterStartsTheServiceThatRanAndGivesAnyRegistrationItsFailureActions) {
  const struct {
    const char* name;
    bool installed;
    std::string whatRan;
    int answer;
    std::vector<std::string> calls;
  } cases[] = {
      {"nothing ran, nothing installed", false, "0", 0, {}},
      {"the desktop copy ran", false, "1", 0, {}},
      {"installed, stopped before", true, "0", 0, {"SetServiceFailureActions " + kService}},
      {"the service ran", true, "2", 0, {"SetServiceFailureActions " + kService, "LaunchService " + kService}},
      {"both ran", true, "3", 0, {"SetServiceFailureActions " + kService, "LaunchService " + kService}},
      {"the service ran and is gone", false, "2", kSetupServiceNotStarted, {"LaunchService " + kService}},
      {"no argument", true, "", kSetupBadArgument, {}},
      {"not a number", true, "x", kSetupBadArgument, {}},
      {"a number and more", true, "2x", kSetupBadArgument, {}},
      {"too large", true, "4", kSetupBadArgument, {}},
      {"negative", true, "-1", kSetupBadArgument, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetSystemRecord();
    if (c.installed) Service(State::Stopped);
    EXPECT_EQ(SetupAfter(kService, c.whatRan), c.answer);
    EXPECT_EQ(System().calls, c.calls);
    if (c.installed && c.answer == 0) {
      EXPECT_EQ(System().services[kService].restartDelays, (std::vector<unsigned>{60000, 60000}));
      EXPECT_EQ(System().services[kService].resetSeconds, 86400u);
      EXPECT_EQ(System().services[kService].state == State::Running, c.whatRan == "2" || c.whatRan == "3");
    }
  }
}

// The steps run before any settings or log: from the installer's temporary
// folder they leave nothing behind, and their answer is the exit code.
TEST_F(SetupStepsRun, RunBeforeSettingsAndLog) {
  Service(State::Running);
  bool settingsMade = false;
  ProgramParts parts;
  parts.makeGlobals = [&] {
    settingsMade = true;
    return std::make_unique<TGlobals>(RegistryRoot::CurrentUser);
  };
  EXPECT_EQ(RunProgram({"-setup-before"}, std::move(parts)), kSetupServiceRan);
  EXPECT_EQ(RunProgram({"-setup-after", "2"}, ProgramParts{}), 0);
  EXPECT_FALSE(settingsMade);
  EXPECT_EQ(System().services[kService].state, State::Running);
}

#endif

}  // namespace
}  // namespace ravo
