/*
 * Tests the engine's hourly access schedule and its retry timings. The fixture rebuilds the engine
 * with a clock that returns the field now and a startGet hook that counts starts instead of
 * sending, so a test moves time by assigning now. Each completed Get reports its error code into
 * codes. The schedule is a 200-byte string in which a zero byte forbids an hour; the comments
 * place Monday 09:00-10:00 at 1*25+10. Notices counts the refusal lines in the log.
 */
#include <gtest/gtest.h>

#include "support/Fixtures.h"

namespace ravo {
namespace {

// Builds a LocalTime from day of week, hour, minute and optional second and millisecond; other
// fields keep their defaults.
LocalTime At(int dayOfWeek, int hour, int minute, int second = 0, int millisecond = 0) {
  LocalTime t;
  t.dayOfWeek = dayOfWeek;
  t.hour = hour;
  t.minute = minute;
  t.second = second;
  t.millisecond = millisecond;
  return t;
}

class ScheduleTest : public test::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    EngineSetupWithClock();
    client.OnRequestDone = [this](HttpClient&, HttpRequest kind, int error) {
      EXPECT_EQ(kind, HttpRequest::Get);
      codes.push_back(error);
    };
  }
  // The old engine is destroyed before the new one is built on the same globals, so only one
  // engine exists at a time.
  void EngineSetupWithClock() {
    engine.reset();
    EngineSetup setup;
    setup.logFolder = folder->Folder();
    setup.fallbackLogFolder = folder->Folder();
    setup.clock = [this] { return now; };
    setup.startGet = [this](HttpClient&) { ++started; };
    engine = std::make_unique<TRavoGlobals>(*globals, std::move(setup));
  }
  std::size_t Notices() const {
    const std::string log = LogText();
    std::size_t n = 0;
    // Counts each occurrence of the notice text by restarting the search one character past the
    // last hit.
    for (auto at = log.find("Access not allowed"); at != std::string::npos; at = log.find("Access not allowed", at + 1)) ++n;
    return n;
  }

  // Monday 09:15 falls inside the forbidden hour of the first test.
  LocalTime now = At(1, 9, 15);
  HttpClient client;
  std::vector<int> codes;
  int started = 0;
};

TEST_F(ScheduleTest, ForbiddenHourRefusesWith666AndNotifiesOncePerHour) {
  std::string schedule(200, '\1');
  schedule[1 * 25 + 10] = 0;  // Monday 09:00-10:00
  schedule[1 * 25 + 11] = 0;  // Monday 10:00-11:00
  schedule[2 * 25 + 10] = 0;  // Tuesday 09:00-10:00
  engine->WriteSchedule(schedule);
  engine->SetUseSchedule(true);

  // A refusal completes at once with 666 and starts nothing; at 09:15 RefusalHour becomes 10, one
  // past the current hour, and a notice is logged only when that value changes.
  engine->StartRequest(client, true);
  EXPECT_EQ(codes, std::vector<int>{666});
  EXPECT_EQ(started, 0);
  EXPECT_EQ(engine->RefusalHour, 10);
  EXPECT_EQ(Notices(), 1u);

  now = At(1, 9, 40);
  engine->StartRequest(client, true);
  EXPECT_EQ(Notices(), 1u);
  // Tuesday 09:10 is also forbidden and gives the same RefusalHour 10, so the day change logs
  // nothing new; 10:05 Monday gives 11 and a second notice.
  now = At(2, 9, 10);  // another day, the same hour value: no new notice
  engine->StartRequest(client, true);
  EXPECT_EQ(Notices(), 1u);
  now = At(1, 10, 5);
  engine->StartRequest(client, true);
  EXPECT_EQ(Notices(), 2u);
  EXPECT_EQ(engine->RefusalHour, 11);

  // A request that ignores the schedule goes, and re-arms the notice.
  engine->StartRequest(client, false);
  // Passing false skips the schedule: the request starts, RefusalHour drops to -1, and the next
  // refusal logs a third notice.
  EXPECT_EQ(started, 1);
  EXPECT_EQ(engine->RefusalHour, -1);
  engine->StartRequest(client, true);
  EXPECT_EQ(Notices(), 3u);
  // Five refusals in all; the started request never completes because startGet only counts.
  EXPECT_EQ(codes, (std::vector<int>{666, 666, 666, 666, 666}));
  EXPECT_NE(LogText().find("] <img index=18> Access not allowed at this time due to scheduling, will retry at "
                           "the top of the hour.  To change scheduling options, click <a "
                           "name=schedulingoptions hint=\"Click here to edit your scheduling "
                           "options.\">here</a>.\r\n"),
            std::string::npos);
}

TEST_F(ScheduleTest, ScheduleOffOrAbsentNeverRefuses) {
  // This all-zero schedule is ignored while the schedule is off; with it on but "ScheduleList"
  // deleted, nothing is refused either, so both requests start.
  engine->WriteSchedule(std::string(200, '\0'));
  engine->SetUseSchedule(false);
  engine->StartRequest(client, true);
  globals->Registry.DeleteValue("ScheduleList");
  engine->SetUseSchedule(true);
  engine->StartRequest(client, true);
  EXPECT_TRUE(codes.empty());
  EXPECT_EQ(started, 2);
}

// The quiet question asked before a check of one's own: it answers like a
// refusal would, but refuses, logs and calls nothing.
TEST_F(ScheduleTest, ForbidsNowAnswersWithoutLoggingOrCalling) {
  std::string schedule(200, '\1');
  schedule[1 * 25 + 10] = 0;  // Monday 09:00-10:00
  engine->WriteSchedule(schedule);
  const struct {
    bool useSchedule;
    LocalTime at;
    bool forbids;
  } cases[] = {{true, At(1, 9, 15), true}, {true, At(1, 10, 0), false}, {true, At(2, 9, 15), false},
               {false, At(1, 9, 15), false}};
  for (const auto& c : cases) {
    engine->SetUseSchedule(c.useSchedule);
    now = c.at;
    EXPECT_EQ(engine->ScheduleForbidsNow(), c.forbids) << c.at.dayOfWeek << " " << c.at.hour;
  }
  EXPECT_TRUE(codes.empty());
  EXPECT_EQ(Notices(), 0u);
  EXPECT_EQ(engine->RefusalHour, -1);
}

// The delay is the time to the next full hour with the millisecond fraction dropped, plus 30 s:
// 10:30:00.500 leaves 1799.5 s, cut to 1799 s, giving 1829000; 23:59:59.400 leaves 0.6 s, cut to
// 0, giving 30000.
TEST_F(ScheduleTest, DelayToNextHourCutsTheFractionAndAddsHalfAMinute) {
  const struct {
    LocalTime at;
    int expected;
  } cases[] = {
      {At(4, 23, 59, 59, 400), 30000},
      {At(4, 10, 30, 0, 500), 1799 * 1000 + 30000},
      {At(4, 10, 0, 0, 0), 3600 * 1000 + 30000},
      {At(4, 23, 59, 0, 0), 90000},
  };
  for (const auto& c : cases) {
    now = c.at;
    EXPECT_EQ(engine->DelayToNextHour(), c.expected) << c.at.hour << ":" << c.at.minute;
  }
}

TEST_F(ScheduleTest, RetryDelayDoublesUpToHalfAnHourAndResets) {
  std::vector<int> seconds;
  // Each call returns the current delay and doubles it for the next: 960 s doubles to 1920, which
  // the 1800 s cap holds.
  for (int i = 0; i < 7; ++i) seconds.push_back(engine->NextRetryDelay() / 1000);
  EXPECT_EQ(seconds, (std::vector<int>{60, 120, 240, 480, 960, 1800, 1800}));
  engine->ResetRetryDelay();
  EXPECT_EQ(engine->NextRetryDelay(), 60000);
}

}  // namespace
}  // namespace ravo
