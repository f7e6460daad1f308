/*
 * Tests for the event log: how one line is formatted, holds that keep lines back until the
 * outermost one ends, the file names of the service and user logs, what starting and replacing an
 * engine writes, trimming to a limit given in kilobytes, the default limit, the fallback folder,
 * and two writers sharing one file.
 */
#include <gtest/gtest.h>

#include "platform/Identity.h"
#include "support/Fixtures.h"

namespace ravo {
namespace {

using test::EngineTest;
using test::ReadFile;
using test::ScratchFolder;
using test::WriteFile;

// Builds a time on one fixed day, so every line in a test shares the same date text and only the
// time part differs.
LocalTime At(int hour, int minute, int second, int millisecond) {
  LocalTime t;
  t.year = 2026;
  t.month = 12;
  t.day = 11;
  t.hour = hour;
  t.minute = minute;
  t.second = second;
  t.millisecond = millisecond;
  t.dayOfWeek = 5;
  return t;
}

// The time is left out only when hour, minute, second and millisecond are all zero; one
// millisecond past midnight already brings it back.
TEST(EventLog, LineFormatLeavesTheTimeOutAtExactlyMidnight) {
  const LocalTime noon = At(12, 5, 32, 0);
  const std::string date = FormatShortDate(noon);
  ASSERT_FALSE(date.empty());
  EXPECT_EQ(EventLog::FormatLine("<img index=2> text", noon),
            "[" + date + " " + FormatLongTime(noon) + "] <img index=2> text\r\n");
  EXPECT_EQ(EventLog::FormatLine("m", At(0, 0, 0, 0)), "[" + date + "] m\r\n");
  EXPECT_NE(EventLog::FormatLine("m", At(0, 0, 0, 1)), "[" + date + "] m\r\n");
}

// An answer's many lines are written under a hold: nothing reaches the file
// until the outermost hold ends, then every line in order, and closing the log
// writes what a hold still keeps.
TEST(EventLog, LinesUnderAHoldReachTheFileTogetherWhenTheOutermostHoldEnds) {
  ScratchFolder scratch("hold");
  EventLog log;
  ASSERT_TRUE(log.Open((scratch.Path() / "").string(), "", false, "holder"));
  // The file is found by the name FileName gives for a non-service log of "holder", placed in the
  // folder passed to Open.
  const auto path = scratch.Path() / EventLog::FileName(false, "holder");
  const LocalTime noon = At(12, 0, 0, 0);
  auto lines = [&](std::initializer_list<const char*> messages) {
    std::string text;
    for (const char* message : messages) text += EventLog::FormatLine(message, noon);
    return text;
  };
  log.Write("before", noon);
  {
    EventLog::Hold outer(log);
    log.Write("one", noon);
    {
      EventLog::Hold inner(log);
      log.Write("two", noon);
    }
    log.Write("three", noon);
    // The inner hold has ended but the outer one still holds, so "one", "two" and "three" are not
    // yet in the file.
    EXPECT_EQ(ReadFile(path), lines({"before"}));
  }
  EXPECT_EQ(ReadFile(path), lines({"before", "one", "two", "three"}));
  log.Write("after", noon);
  {
    EventLog::Hold hold(log);
    log.Write("held at close", noon);
    // Close is called while the hold is still alive; its line must reach the file anyway, and the
    // hold then ends on a log that is already closed.
    log.Close();
  }
  EXPECT_EQ(ReadFile(path), lines({"before", "one", "two", "three", "after", "held at close"}));
}

TEST(EventLog, FileNames) {
  EXPECT_EQ(EventLog::FileName(false, "alice"), "Ravo - alice.log");
  EXPECT_EQ(EventLog::FileName(true, "alice"), "Service.log");
}

TEST_F(EngineTest, StartCreatesAnEmptyServiceLogAndTheUsersLog) {
  const auto serviceLog = folder->Path() / "Service.log";
  const auto userLog = folder->Path() / EventLog::FileName(false, UserName());
  EXPECT_TRUE(std::filesystem::exists(serviceLog));
  EXPECT_EQ(std::filesystem::file_size(serviceLog), 0u);
  EXPECT_EQ(engine->Log().Path(), userLog.string());
  const std::string log = ReadFile(userLog);
  EXPECT_EQ(log.front(), '[');
  EXPECT_NE(log.find("] ***Logging started.***\r\n"), std::string::npos);

  // Replacing the engine first ends the old one, which writes its ending line to the user log, and
  // only then opens Service.log.
  MakeEngine({"-service"});  // ends the first engine, then starts the service's
  EXPECT_NE(ReadFile(userLog).find("] ***Logging ending.***\r\n"), std::string::npos);
  EXPECT_EQ(engine->Log().Path(), serviceLog.string());
  engine->LogMessage("<img index=2> markup stays");
  EXPECT_NE(ReadFile(serviceLog).find("] <img index=2> markup stays\r\n"), std::string::npos);

  // The option is matched with its exact letter case, so "-Service" brings back the user log.
  MakeEngine({"-Service"});  // another case: not the service
  EXPECT_EQ(engine->Log().Path(), userLog.string());
}

TEST_F(EngineTest, TrimKeepsExactlyTheLastLimitKilobytes) {
  engine.reset();
  std::string content;
  for (int i = 0; content.size() < 5000; ++i) content += "line " + std::to_string(i) + "\r\n";
  content.resize(5000);
  const auto path = folder->Path() / EventLog::FileName(false, UserName());
  WriteFile(path, content);
  MakeEngine({});
  // The 5000 bytes written before plus the start line, which is more than the 1024 bytes a limit
  // of 1 keeps.
  const std::string before = ReadFile(path);  // + the start line
  engine->SetLogSizeLimit(1);
  engine->TrimLog();
  EXPECT_EQ(ReadFile(path), before.substr(before.size() - 1024));
  // A line written after the trim is appended behind the 1024 kept bytes and leaves them
  // unchanged.
  engine->LogMessage("after");
  EXPECT_EQ(ReadFile(path).substr(0, 1024), before.substr(before.size() - 1024));

  // A limit of 0 keeps nothing, so the file ends up empty.
  engine->SetLogSizeLimit(0);
  engine->TrimLog();
  EXPECT_EQ(ReadFile(path), "");
}

TEST_F(EngineTest, AbsentLimitIsWrittenAsOneHundred) {
  ASSERT_FALSE(globals->Registry.ValueExists("LogSizeLimit"));
  engine->LogMessage("short");
  const std::string before = LogText();
  engine->TrimLog();
  // With no stored value the trim stores 100, and a log this short is not cut.
  EXPECT_EQ(globals->Registry.ReadInteger("LogSizeLimit"), 100);
  EXPECT_EQ(LogText(), before);  // far below 100 KiB
}

TEST_F(EngineTest, UnwritableFolderFallsBackToTheUsersDataFolder) {
  engine.reset();
  ScratchFolder fallbackRoot("fallback");
  WriteFile(folder->Path() / "not-a-folder", "");
  EngineSetup setup;
  // A folder cannot be created under a regular file, so the engine has to use fallbackLogFolder
  // and create both logs there.
  setup.logFolder = (folder->Path() / "not-a-folder" / "").string();  // under a file
  setup.fallbackLogFolder = (fallbackRoot.Path() / "Ravo" / "").string();
  engine = std::make_unique<TRavoGlobals>(*globals, std::move(setup));
  const auto fallback = fallbackRoot.Path() / "Ravo";
  EXPECT_TRUE(std::filesystem::exists(fallback / "Service.log"));
  EXPECT_NE(ReadFile(fallback / EventLog::FileName(false, UserName())).find("***Logging started.***"),
            std::string::npos);
}

// Two writers of one file (two processes of the program) lose and mix no line,
// also when one of them trims in between.
TEST(LogFile, TwoWritersAndATrimLoseNoLine) {
  ScratchFolder scratch("two-writers");
  const std::string path = (scratch.Path() / "shared.log").string();
  LogFile first, second;
  ASSERT_TRUE(first.Open(path));
  ASSERT_TRUE(second.Open(path));
  for (int i = 0; i < 200; ++i) {
    ASSERT_TRUE(first.Append("first " + std::to_string(i) + "\r\n"));
    ASSERT_TRUE(second.Append("second " + std::to_string(i) + "\r\n"));
    if (i == 100) {
      ASSERT_TRUE(second.KeepLast(0));
    }
  }
  const std::string content = ReadFile(scratch.Path() / "shared.log");
  std::string expected;
  for (int i = 101; i < 200; ++i) {
    expected += "first " + std::to_string(i) + "\r\nsecond " + std::to_string(i) + "\r\n";
  }
  EXPECT_EQ(content, expected);
}

}  // namespace
}  // namespace ravo
