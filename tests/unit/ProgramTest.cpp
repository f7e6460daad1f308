/*
 * Tests the program's entry point. ChooseMode maps the first argument to desktop, service or
 * uninstall mode, and RunProgram dispatches to the matching part supplied through ProgramParts.
 * The ProgramRun fixture replaces each part with a lambda that appends its name to a string, so
 * tests compare that string. Settings are cleared before and after each test so registry values
 * such as "LogSizeLimit" do not carry over. Other tests read the user event log in a scratch
 * folder, and, off Windows, the platform system record, to check what a run wrote and called.
 */
#include <gtest/gtest.h>

#include "app/CrashHandling.h"
#include "app/Program.h"
#include "platform/Identity.h"
#include "support/Fixtures.h"

#ifndef _WIN32
#include "platform/posix/SystemRecord.h"
#endif

namespace ravo {
namespace {

using test::ReadFile;
using test::ScratchFolder;

// Only an exact, case-sensitive "-service" or "-uninstall" in first place picks a mode; later
// arguments are ignored, and a wrong case, a leading space or a match in second place gives
// Desktop.
TEST(Program, OnlyTheExactFirstArgumentChoosesTheMode) {
  const struct {
    std::vector<std::string> args;
    ProgramMode mode;
  } cases[] = {
      {{}, ProgramMode::Desktop},
      {{"-service"}, ProgramMode::Service},
      {{"-service", "x"}, ProgramMode::Service},
      {{"-uninstall"}, ProgramMode::Uninstall},
      {{"-Service"}, ProgramMode::Desktop},
      {{"-UNINSTALL"}, ProgramMode::Desktop},
      {{"-once", "-service"}, ProgramMode::Desktop},
      {{"-once"}, ProgramMode::Desktop},
      {{" -service"}, ProgramMode::Desktop},
  };
  for (const auto& c : cases) {
    // The streamed first argument, or "(none)", names the failing row.
    EXPECT_EQ(ChooseMode(c.args), c.mode) << (c.args.empty() ? "(none)" : c.args[0]);
  }
}

class ProgramRun : public ::testing::Test {
 protected:
  void SetUp() override { test::ClearSettings(); }
  void TearDown() override { test::ClearSettings(); }

  // Runs the program with recording parts; returns what ran, in order.
  std::string Run(std::vector<std::string> args, SendOutcome copy) {
    std::string ran;
    ProgramParts parts;
    // Globals use the current user's registry root, the same store ClearSettings empties in SetUp
    // and TearDown.
    parts.makeGlobals = [] { return std::make_unique<TGlobals>(RegistryRoot::CurrentUser); };
    // Both log folders point at the scratch folder so UserLog finds the file after the run.
    parts.engineSetup.logFolder = scratch.Folder();
    parts.engineSetup.fallbackLogFolder = scratch.Folder();
    // The forward part returns the chosen outcome; per the tests below, Handled and NotAnswered
    // end the run after "forward ", while NoWindow lets the desktop part run.
    parts.forwardToRunningCopy = [&] {
      ran += "forward ";
      return copy;
    };
    parts.runDesktop = [&](TGlobals&, TRavoGlobals& engine) {
      ran += "desktop ";
      engineSeen = &engine;
    };
    parts.runService = [&](TGlobals&, TRavoGlobals& engine) {
      // Recording engine.ServiceMode() shows whether the engine was built for service mode; the
      // dispatch test expects "service:1".
      ran += "service:" + std::to_string(engine.ServiceMode()) + " ";
    };
    parts.runUninstall = [&](TGlobals&, TRavoGlobals&) { ran += "uninstall "; };
    RunProgram(args, std::move(parts));
    return ran;
  }
  // Reads the log file that EventLog::FileName names for false and the current user name, inside
  // the scratch folder.
  std::string UserLog() const { return ReadFile(scratch.Path() / EventLog::FileName(false, UserName())); }

  ScratchFolder scratch{"program-run"};
  TRavoGlobals* engineSeen = nullptr;
};

// Service and uninstall never call the forward part; every other argument list forwards first and
// starts the desktop only after NoWindow, "-once" and the wrong-cased "-Service" included.
TEST_F(ProgramRun, DispatchesOnTheFirstArgument) {
  EXPECT_EQ(Run({"-service"}, SendOutcome::Handled), "service:1 ");
  EXPECT_EQ(Run({"-uninstall"}, SendOutcome::Handled), "uninstall ");
  EXPECT_EQ(Run({"-once"}, SendOutcome::NoWindow), "forward desktop ");
  EXPECT_EQ(Run({"-Service"}, SendOutcome::NoWindow), "forward desktop ");
  EXPECT_EQ(Run({}, SendOutcome::NoWindow), "forward desktop ");
}

// Even a run that hands over opens the log, and the handover line must lie between the start and
// end markers, checked through the find offsets.
TEST_F(ProgramRun, SecondStartHandsOverAndLogsOneLine) {
  EXPECT_EQ(Run({}, SendOutcome::Handled), "forward ");
  const std::string log = UserLog();
  const auto started = log.find("] ***Logging started.***\r\n");
  const auto handover = log.find("] Ravo already running, switching to running copy.\r\n");
  const auto ending = log.find("] ***Logging ending.***\r\n");
  ASSERT_NE(started, std::string::npos);
  ASSERT_NE(handover, std::string::npos);
  ASSERT_NE(ending, std::string::npos);
  EXPECT_LT(started, handover);
  EXPECT_LT(handover, ending);
}

// A running copy that does not take the message within the bound: this copy
// ends with a line that says so, and starts no window of its own.
TEST_F(ProgramRun, SecondStartEndsWhenTheRunningCopyDoesNotAnswer) {
  EXPECT_EQ(Run({}, SendOutcome::NotAnswered), "forward ");
  const std::string log = UserLog();
  EXPECT_NE(log.find("] Ravo already running, but the running copy did not answer within 10 seconds; this copy "
                     "ends.\r\n"),
            std::string::npos)
      << log;
  // The normal handover line must be absent, so the two outcomes are told apart in the log.
  EXPECT_EQ(log.find("switching to running copy"), std::string::npos);
}

// A trim reads "LogSizeLimit" (writing 100 when absent): the service and the
// real desktop start trim, the uninstall command does not.
TEST_F(ProgramRun, ServiceAndDesktopStartsTrimTheLog) {
  // The presence of "LogSizeLimit" is the sign that a trim ran, because a trim writes the default
  // when the value is absent.
  auto trimmed = [] {
    TGlobals globals(RegistryRoot::CurrentUser);
    return globals.Registry.ValueExists("LogSizeLimit");
  };
  const struct {
    std::vector<std::string> args;
    bool trims;
  } cases[] = {{{"-uninstall"}, false}, {{"-service"}, true}, {{}, true}};
  for (const auto& c : cases) {
    // Clearing before each row removes the value a previous row's trim wrote.
    test::ClearSettings();
    Run(c.args, SendOutcome::NoWindow);
    EXPECT_EQ(trimmed(), c.trims) << (c.args.empty() ? "(none)" : c.args[0]);
  }
}

// The desktop copy and the service are readied for a crash once their log is
// open; a second start that hands over, and the uninstaller, are not.
TEST_F(ProgramRun, DesktopAndServiceAreReadiedForACrash) {
  // copyRunning true makes the forward part report Handled, so no desktop starts and readied stays
  // empty, as it does for uninstall.
  const struct {
    std::vector<std::string> args;
    bool copyRunning;
    std::string readied;
  } cases[] = {{{}, false, "desktop"}, {{"-once"}, false, "desktop"}, {{"-service"}, false, "service"},
               {{}, true, ""}, {{"-uninstall"}, false, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
    std::string readied;
    ProgramParts parts;
    parts.makeGlobals = [] { return std::make_unique<TGlobals>(RegistryRoot::CurrentUser); };
    parts.engineSetup.logFolder = parts.engineSetup.fallbackLogFolder = scratch.Folder();
    parts.forwardToRunningCopy = [&] { return c.copyRunning ? SendOutcome::Handled : SendOutcome::NoWindow; };
    parts.prepareForCrash = [&](ProgramMode mode, TRavoGlobals& engine) {
      // The crash hook must only run once the log is open.
      EXPECT_TRUE(engine.Log().IsOpen());
      readied = mode == ProgramMode::Desktop ? "desktop" : mode == ProgramMode::Service ? "service" : "?";
    };
    RunProgram(c.args, std::move(parts));
    EXPECT_EQ(readied, c.readied);
  }
}

#ifndef _WIN32
// The crash report goes into the log folder; only the desktop copy asks the
// system for a restart.
TEST_F(ProgramRun, CrashReportInTheLogFolderRestartForTheDesktopOnly) {
  // Each mode starts from an empty system record, so the calls list holds only that mode's calls.
  for (ProgramMode mode : {ProgramMode::Desktop, ProgramMode::Service}) {
    ResetSystemRecord();
    TGlobals globals(RegistryRoot::CurrentUser);
    EngineSetup setup;
    setup.logFolder = setup.fallbackLogFolder = scratch.Folder();
    // "-once" builds a desktop engine; "-service" builds a service engine.
    setup.args = {mode == ProgramMode::Service ? "-service" : "-once"};
    TRavoGlobals engine(globals, std::move(setup));
    PrepareForCrash(mode, engine);
    // Expected calls in order: the crash report installed with the log folder's path, then, for
    // Desktop only, the restart registration.
    std::vector<std::string> expected{"InstallCrashReport " + engine.Log().Folder().string()};
    if (mode == ProgramMode::Desktop) expected.push_back("RegisterRestartAfterCrash");
    EXPECT_EQ(TheSystemRecord().calls, expected);
  }
  // Resets the record again so later tests do not see these calls.
  ResetSystemRecord();
}
#endif

}  // namespace
}  // namespace ravo
