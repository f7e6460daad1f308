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
  bool running = false, forbidden = false, asksServer = true;
  std::int64_t now = 1000000;
  std::vector<Reason> checks;
  TAddressEvents events{{[this] { return running; }, [this] { return forbidden; }, [this] { return asksServer; },
                         [this](Reason reason) { checks.push_back(reason); }}};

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

  // In local mode the adapters are read again at once.
  asksServer = false;
  events.Report(Reason::NetworkChanged);
  Elapse();
  events.Report(Reason::NetworkChanged);
  Elapse();
  EXPECT_EQ(checks.size(), 4u);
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

TEST_F(ControllerAddressEventsTest, AChangeDuringARetryLeavesTheRetryAloneAndLocalModeReadsTheAdapters) {
  ravo->RetryGrabberTimer.SetInterval(120000);
  ravo->RetryGrabberTimer.Start();
  ravo->AddressEvents.Report(TAddressEvents::Reason::NetworkChanged);
  ravo->AddressEvents.SettleTimerTimer();
  Pump();
  EXPECT_TRUE(requests.empty());
  EXPECT_EQ(ravo->RetryGrabberTimer.Interval(), 120000u);
  EXPECT_EQ(Lines("網路連線已變更, 檢查 IP 位址."), 0u);
  ravo->RetryGrabberTimer.Stop();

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
  ravo->AddressEvents.SettleTimerTimer();
  Pump();
  EXPECT_EQ(Count("/ip.php"), 2u);
  ravo->UpdateAll.Stop();
}

}  // namespace
}  // namespace ravo
