// Events that may mean a new address, turned into checks: settled, spaced,
// held back while a check runs, dropped in a forbidden hour.  The timer is
// read and fired by hand, with a clock of the test's own.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/AddressEvents.h"
#include "platform/Text.h"
#include "support/ControllerFixture.h"

namespace ravo {
namespace {

using Reason = TAddressEvents::Reason;

struct AddressEventsTest : ::testing::Test {
  bool running = false, forbidden = false, retryPending = false, asksServer = true;
  std::int64_t now = 1000000;
  std::vector<Reason> checks;
  std::vector<bool> retries;
  // The owner reports every check that asks the server, as the window and the
  // service do when they send it.
  TAddressEvents events{{[this] { return running; }, [this] { return forbidden; }, [this] { return retryPending; },
                         [this] { return asksServer; },
                         [this](Reason reason, bool retry) {
                           checks.push_back(reason);
                           retries.push_back(retry);
                           if (asksServer || retry) events.ServerAsked();
                         }}};

  void SetUp() override {
    events.NowMilliseconds = [this] { return now; };
  }
  // Lets the timer's interval pass and fires it, as the loop would.
  void Elapse() {
    ASSERT_TRUE(events.SettleTimer.Enabled());
    now += events.SettleTimer.Interval();
    events.SettleTimerTimer();
  }
};

TEST_F(AddressEventsTest, ABurstMakesOneCheckTwoSecondsAfterItsLastEvent) {
  for (int i = 0; i < 6; ++i) {
    events.Report(Reason::NetworkChanged);
    now += 500;  // each event comes before the wait of the one before has ended
    EXPECT_TRUE(events.SettleTimer.Enabled());
    EXPECT_EQ(events.SettleTimer.Interval(), 2000u);
  }
  EXPECT_TRUE(checks.empty());
  Elapse();
  EXPECT_EQ(checks, std::vector<Reason>{Reason::NetworkChanged});
  EXPECT_FALSE(events.SettleTimer.Enabled());

  // A wake-up among the events is the reason given.
  events.Report(Reason::NetworkChanged);
  events.Report(Reason::Resumed);
  events.Report(Reason::NetworkChanged);
  now += 60000;
  Elapse();
  EXPECT_EQ(checks.back(), Reason::Resumed);
  EXPECT_EQ(checks.size(), 2u);
}

TEST_F(AddressEventsTest, TheServerIsAskedAtMostOncePerThirtySecondsButTheAdaptersAnyTime) {
  events.Report(Reason::NetworkChanged);
  Elapse();
  ASSERT_EQ(checks.size(), 1u);
  // 10 s later: the check waits for the rest of the 30 s, and is not lost.
  now += 8000;
  events.Report(Reason::Resumed);
  Elapse();
  EXPECT_EQ(checks.size(), 1u);
  EXPECT_TRUE(events.SettleTimer.Enabled());
  EXPECT_EQ(events.SettleTimer.Interval(), 20000u);
  Elapse();
  EXPECT_EQ(checks.size(), 2u);
  EXPECT_EQ(checks.back(), Reason::Resumed);

  // A check that asked the server for another reason (the periodic one, a
  // retry, the options' OK) counts as well.
  now += 60000;
  events.ServerAsked();
  now += 25000;
  events.Report(Reason::NetworkChanged);
  Elapse();
  EXPECT_EQ(checks.size(), 2u);
  EXPECT_EQ(events.SettleTimer.Interval(), 3000u);
  Elapse();
  EXPECT_EQ(checks.size(), 3u);

  // A local address still held: the adapters are read again at once.
  asksServer = false;
  events.Report(Reason::NetworkChanged);
  Elapse();
  events.Report(Reason::NetworkChanged);
  Elapse();
  EXPECT_EQ(checks.size(), 5u);
}

// The check failed and waits for a retry that may be 30 minutes away; the
// network it failed on has changed: the retry runs now, spaced as any check
// that asks the server, in local mode too.
TEST_F(AddressEventsTest, AChangeDuringARetryRunsTheRetryNow) {
  asksServer = false;
  events.ServerAsked();  // the check that failed
  retryPending = true;
  now += 20000;
  events.Report(Reason::Resumed);
  Elapse();
  EXPECT_TRUE(checks.empty());
  EXPECT_EQ(events.SettleTimer.Interval(), 8000u) << "30 s after the failed check";
  Elapse();
  ASSERT_EQ(checks.size(), 1u);
  EXPECT_EQ(checks.back(), Reason::Resumed);
  EXPECT_EQ(retries.back(), true);

  // Without a retry pending the check is the mode's own.
  retryPending = false;
  now += 60000;
  events.Report(Reason::NetworkChanged);
  Elapse();
  ASSERT_EQ(checks.size(), 2u);
  EXPECT_EQ(retries.back(), false);
}

TEST_F(AddressEventsTest, NoCheckStartsWhileOneRunsOrInAForbiddenHour) {
  running = true;
  events.Report(Reason::NetworkChanged);
  Elapse();
  EXPECT_TRUE(checks.empty());
  EXPECT_TRUE(events.SettleTimer.Enabled()) << "the change is looked at again after the running check";
  Elapse();
  EXPECT_TRUE(checks.empty());
  running = false;
  Elapse();
  EXPECT_EQ(checks.size(), 1u);

  forbidden = true;
  now += 60000;
  events.Report(Reason::Resumed);
  Elapse();
  EXPECT_EQ(checks.size(), 1u);
  EXPECT_FALSE(events.SettleTimer.Enabled()) << "the schedule's own retry comes after the hour";
}

}  // namespace
}  // namespace ravo

// The desktop controller: the power notice and the check it leads to.
namespace ravo {
namespace {

class ControllerAddressEventsTest : public test::ControllerTest {
 protected:
  void SetUp() override {
    ControllerTest::SetUp();
    ravo->AddressEvents.NowMilliseconds = [this] { return now; };
  }
  // Fires the settle timer once the spacing after the last check has passed.
  void Settle() {
    now += 60000;
    ASSERT_TRUE(ravo->AddressEvents.SettleTimer.Enabled());
    ravo->AddressEvents.SettleTimerTimer();
    Pump();
  }
  std::int64_t now = 1000000;
  std::size_t Lines(const std::string& utf8) const {
    const std::string wanted = Utf8ToCp950(utf8);
    const std::string log = Log();
    std::size_t n = 0;
    for (auto at = log.find(wanted); at != std::string::npos; at = log.find(wanted, at + 1)) ++n;
    return n;
  }
};

TEST_F(ControllerAddressEventsTest, AWakeUpChecksTheAddressOnceAndSaysWhy) {
  script["/ip.php"] = {0, "1.2.3.4"};
  script["/list-hosts.php"] = {0, "alpha|"};
  const struct {
    std::uintptr_t kind;
    bool wakes;
  } notices[] = {{0x0004 /* suspending */, false}, {0x000A /* power status */, false}, {0x0007, true}, {0x0012, true}};
  for (const auto& notice : notices) {
    EXPECT_FALSE(ravo->HandleMessage(0x0218, notice.kind, 0)) << "the window answers the notice itself";
    EXPECT_EQ(ravo->AddressEvents.SettleTimer.Enabled(), notice.wakes) << notice.kind;
  }
  // Windows sends both kinds of a wake-up: one check follows.
  ravo->AddressEvents.SettleTimerTimer();
  Pump();
  EXPECT_EQ(Count("/ip.php"), 1u);
  EXPECT_EQ(Lines("電腦已從睡眠中恢復, 檢查 IP 位址."), 1u);
  EXPECT_FALSE(ravo->AddressEvents.SettleTimer.Enabled());
}

// A wake-up while a failed check waits for its retry: the retry runs now,
// with one line that says why, and a failure goes on with the next delay.
TEST_F(ControllerAddressEventsTest, AWakeUpDuringARetryRunsItNowAndTheSequenceGoesOn) {
  script["/ip.php"] = {10061, ""};
  for (int i = 0; i < 3; ++i) {
    ravo->CheckPublicAddress();
    Pump();
  }
  ASSERT_TRUE(ravo->RetryGrabberTimer.Enabled());
  ASSERT_EQ(ravo->RetryGrabberTimer.Interval(), 240000u);
  ravo->HandleMessage(0x0218, 0x0012, 0);
  Settle();
  EXPECT_EQ(Count("/ip.php"), 4u);
  EXPECT_EQ(Lines("電腦已從睡眠中恢復, 不等重試時間, 現在重新檢查 IP 位址."), 1u);
  EXPECT_EQ(Lines("電腦已從睡眠中恢復, 檢查 IP 位址."), 0u);
  EXPECT_TRUE(ravo->RetryGrabberTimer.Enabled());
  EXPECT_EQ(ravo->RetryGrabberTimer.Interval(), 480000u);

  // A network change 10 s after that check: the retry waits for the spacing.
  now += 10000;
  ravo->AddressEvents.Report(TAddressEvents::Reason::NetworkChanged);
  ravo->AddressEvents.SettleTimerTimer();
  Pump();
  EXPECT_EQ(Count("/ip.php"), 4u);
  EXPECT_EQ(ravo->AddressEvents.SettleTimer.Interval(), 20000u);
  script["/ip.php"] = {0, "1.2.3.4"};
  script["/list-hosts.php"] = {0, "alpha|"};
  Settle();
  EXPECT_EQ(Count("/ip.php"), 5u);
  EXPECT_EQ(Lines("網路連線已變更, 不等重試時間, 現在重新檢查 IP 位址."), 1u);
  EXPECT_FALSE(ravo->RetryGrabberTimer.Enabled());
  EXPECT_EQ(engine->CurrentAddress, "1.2.3.4");
  ravo->UpdateAll.Stop();
}

TEST_F(ControllerAddressEventsTest, LocalModeReadsTheAdaptersAndSpacesAServerCheck) {
  // In local mode, an address that is still the adapter's asks nothing.
  const auto& adapters = engine->AdapterList(false);
  ASSERT_FALSE(adapters.empty());
  engine->CurrentAddress = adapters.front();
  ravo->SetAddressMode(true);
  ravo->AddressEvents.Report(TAddressEvents::Reason::NetworkChanged);
  ravo->AddressEvents.SettleTimerTimer();
  Pump();
  EXPECT_EQ(Lines("網路連線已變更, 檢查 IP 位址."), 1u);
  EXPECT_EQ(Count("/ip.php"), 0u);

  // An address gone from the adapters means a check of the server: spaced
  // after the last one, whatever started that.
  script["/ip.php"] = {0, "203.0.113.9"};
  script["/list-hosts.php"] = {0, "alpha|"};
  ravo->CheckPublicAddress();
  Pump();
  ASSERT_EQ(Count("/ip.php"), 1u);
  engine->CurrentAddress = "203.0.113.50";
  ravo->SetAddressMode(true);
  now += 5000;
  ravo->AddressEvents.Report(TAddressEvents::Reason::NetworkChanged);
  ravo->AddressEvents.SettleTimerTimer();
  Pump();
  EXPECT_EQ(Count("/ip.php"), 1u);
  EXPECT_EQ(ravo->AddressEvents.SettleTimer.Interval(), 25000u);
  Settle();
  EXPECT_EQ(Count("/ip.php"), 2u);
  ravo->UpdateAll.Stop();
}

// The first start asks for the account in a dialog whose loop runs messages:
// a wake-up seen there must not check (and ask for the host list with no
// account) before the start's own check, or that check finds the address
// known and the list is never asked for with the account given.
TEST_F(ControllerAddressEventsTest, AWakeUpDuringTheFirstStartsAccountPromptChecksNothing) {
  script["/ip.php"] = {0, "1.2.3.4"};
  script["/list-hosts.php"] = {0, "alpha|"};
  globals->Registry.DeleteValue("Username");
  view.accountAnswers = {{true, "alice", "s3cret"}};
  view.duringAccountPrompt = [&] {
    ravo->HandleMessage(0x0218, 0x0012, 0);
    if (ravo->AddressEvents.SettleTimer.Enabled()) ravo->AddressEvents.SettleTimerTimer();
    Pump();
  };
  ASSERT_TRUE(ravo->FormCreate());
  EXPECT_TRUE(requests.empty()) << "a check while the account prompt was open";
  EXPECT_EQ(Lines("電腦已從睡眠中恢復, 檢查 IP 位址."), 0u);

  ravo->Startup.Stop();
  ravo->StartupTimer();
  Pump();
  ASSERT_EQ(Count("/list-hosts.php"), 1u);
  EXPECT_NE(QueryOf(urls.back()).find("email=alice&"), std::string::npos) << QueryOf(urls.back());
  ravo->UpdateAll.Stop();
}

// A refusal of the account stops every network timer until the user acts; a
// wake-up or a network change must neither ask the server with that account
// again nor start the periodic check that the refusal stopped.
TEST_F(ControllerAddressEventsTest, AfterARefusalEventsCheckNothingUntilTheUserActs) {
  script["/ip.php"] = {0, "1.2.3.4"};
  script["/list-hosts.php"] = {0, "badauth:3"};
  ravo->CheckPublicAddress();
  Pump();
  ASSERT_EQ(Count("/list-hosts.php"), 1u);
  ASSERT_FALSE(ravo->ExternalIPWatcher.Enabled());

  for (const auto reason : {TAddressEvents::Reason::Resumed, TAddressEvents::Reason::NetworkChanged}) {
    ravo->AddressEvents.Report(reason);
    ravo->AddressEvents.SettleTimerTimer();
    Pump();
    EXPECT_EQ(Count("/ip.php"), 1u) << static_cast<int>(reason);
    EXPECT_FALSE(ravo->ExternalIPWatcher.Enabled()) << static_cast<int>(reason);
    EXPECT_FALSE(ravo->AddressEvents.SettleTimer.Enabled()) << static_cast<int>(reason);
  }
  EXPECT_EQ(Count("/list-hosts.php"), 1u);

  // The user asks for the list again and it comes: events count again.
  script["/list-hosts.php"] = {0, "alpha|"};
  ravo->RefreshHostList1Click();
  Pump();
  ravo->UpdateAll.Stop();
  ravo->AddressEvents.Report(TAddressEvents::Reason::NetworkChanged);
  Settle();
  EXPECT_EQ(Count("/ip.php"), 2u);
  ravo->UpdateAll.Stop();
}

}  // namespace
}  // namespace ravo
