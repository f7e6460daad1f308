// The service module's road without a window, and where it differs from the
// desktop window's.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/Program.h"
#include "app/RavoService.h"
#include "core/Constants.h"
#include "core/Texts.h"
#include "platform/Text.h"
#include "support/ControllerFixture.h"

#ifndef _WIN32
#include "platform/posix/SystemRecord.h"
#endif

namespace ravo {
namespace {

// Builds a service-mode controller, drops its window part, and creates the service over the same
// engine, with the desktop check and the millisecond clock read from fields.
class ServiceModuleTest : public test::ControllerTest {
 protected:
  void SetUp() override {
    ControllerTest::SetUp();
    MakeService();
  }
  void TearDown() override {
    // Pending loop work is pumped while the service still exists, before it is destroyed.
    Pump();
    service.reset();
    ControllerTest::TearDown();
  }
  // Can be called mid-test to rebuild the service from the current registry settings.
  void MakeService() {
    Pump();
    service.reset();
    MakeController({"-service"});
    ravo.reset();  // no window in this process
    service = std::make_unique<TVarnelRavoService>(*engine);
    service->DesktopWindowRuns = [this] { return desktopRuns; };
    // AddressEvents spaces checks by this clock, so tests move time by changing now.
    service->AddressEvents.NowMilliseconds = [this] { return now; };
    service->ServiceCreate();
  }
  void Check(const std::string& body, int error = 0) {
    // Scripts the /ip.php answer as an error code and a body, runs one check, then pumps the loop.
    script["/ip.php"] = {error, body};
    service->CheckPublicAddress();
    Pump();
  }

  std::unique_ptr<TVarnelRavoService> service;
  bool desktopRuns = false;
  std::int64_t now = 1000000;
};

TEST_F(ServiceModuleTest, CreationArmsTheRetryAndTheKeepAlive) {
  EXPECT_TRUE(service->RetryGrabberTimer.Enabled());
  // Creation arms the retry timer at 60 s and the keep-alive, and sets the external watcher to
  // 1800000 ms, writing that value to "ExternalUpdate".
  EXPECT_EQ(service->RetryGrabberTimer.Interval(), 60000u);
  EXPECT_TRUE(service->StayOnlineTimer.Enabled());
  EXPECT_EQ(service->ExternalIPWatcher.Interval(), 1800000u);
  EXPECT_EQ(globals->Registry.ReadString("ExternalUpdate"), "1800000");
  EXPECT_EQ(service->IPGrabber.Agent, "Ravo Service v2.1.5");
  EXPECT_FALSE(service->IPGrabber.NoCache);
  // A retired version keeps the design interval of the NAT re-check.
  globals->Registry.WriteString("ExternalUpdate", "60000");
  // With "Expiredv2.1.5" set, the stored 60000 is not used: the rebuild gives the watcher 300000
  // ms.
  globals->Registry.WriteString("Expiredv2.1.5", "1");
  MakeService();
  EXPECT_EQ(service->ExternalIPWatcher.Interval(), 300000u);
}

TEST_F(ServiceModuleTest, AWakeUpChecksTheAddressUnlessADesktopCopyRuns) {
  Check("1.2.3.4");
  // The success armed an update round; stopping it keeps the following counts to address checks.
  service->UpdateAllTimerObject.Stop();
  ASSERT_FALSE(service->RetryGrabberTimer.Enabled());
  const std::size_t before = Count("/ip.php");
  desktopRuns = true;
  // A resume arms the settle timer; firing it by hand while desktopRuns is true must not check.
  service->ServiceResumed();
  ASSERT_TRUE(service->AddressEvents.SettleTimer.Enabled());
  service->AddressEvents.SettleTimerTimer();
  Pump();
  EXPECT_EQ(Count("/ip.php"), before) << "the desktop copy does the work";
  desktopRuns = false;
  service->ServiceResumed();
  // Exactly 30 s after the first check, the minimum spacing, so the settled check runs.
  now += 30000;  // the spacing after the check above
  service->AddressEvents.SettleTimerTimer();
  Pump();
  EXPECT_EQ(Count("/ip.php"), before + 1);
  EXPECT_NE(Log().find("] " + Utf8ToCp950("電腦已從睡眠中恢復, 檢查 IP 位址.") + "\r\n"), std::string::npos) << Log();
  service->UpdateAllTimerObject.Stop();
}

// As in the desktop copy: a wake-up runs a pending retry now, says so once,
// and a failure goes on with the next delay.
TEST_F(ServiceModuleTest, AWakeUpDuringARetryRunsItNow) {
  Check("", 10061);
  // Two refused checks leave the retry delay at 120 s.
  Check("", 10061);
  ASSERT_EQ(service->RetryGrabberTimer.Interval(), 120000u);
  now += 5000;
  // Only 5 s after the last check, the settled resume waits: the settle timer is set to the
  // remaining 25 s of the 30 s spacing.
  service->ServiceResumed();
  service->AddressEvents.SettleTimerTimer();
  Pump();
  EXPECT_EQ(Count("/ip.php"), 2u) << "30 s after the last check at the soonest";
  EXPECT_EQ(service->AddressEvents.SettleTimer.Interval(), 25000u);
  now += 25000;
  service->AddressEvents.SettleTimerTimer();
  Pump();
  EXPECT_EQ(Count("/ip.php"), 3u);
  const std::string line = "] " + Utf8ToCp950("電腦已從睡眠中恢復, 不等重試時間, 現在重新檢查 IP 位址.") + "\r\n";
  const std::string log = Log();
  EXPECT_NE(log.find(line), std::string::npos) << log;
  // The first and last positions match, so the line was logged once.
  EXPECT_EQ(log.find(line), log.rfind(line));
  EXPECT_TRUE(service->RetryGrabberTimer.Enabled());
  // The immediate retry also failed, so the delay doubles on to 240 s.
  EXPECT_EQ(service->RetryGrabberTimer.Interval(), 240000u);
}

TEST_F(ServiceModuleTest, CheckAndItsFailure) {
  Check("", 10061);
  EXPECT_NE(Log().find("] Checking Remote IP Address.\r\n"), std::string::npos);
  // A refused connection logs the service's failure text with the 60 s delay, and not the
  // desktop's kCheckingAddress line.
  EXPECT_NE(Log().find(text::kServiceCheckFailed + "60" + text::kServiceSeconds), std::string::npos);
  EXPECT_EQ(service->RetryGrabberTimer.Interval(), 60000u);
  EXPECT_TRUE(service->RetryGrabberTimer.Enabled());
  EXPECT_EQ(Log().find(text::kCheckingAddress), std::string::npos);
  // A portal page is not an address: it counts as a failure, the delay doubles to 120 s and the
  // address stays empty.
  Check("<html>portal</html>");  // not an address: a failure too
  EXPECT_EQ(service->RetryGrabberTimer.Interval(), 120000u);
  EXPECT_EQ(engine->CurrentAddress, "");
  Check("1.2.3.4");
  // Success stops the retry and arms the update round and the external watcher; the service never
  // requests /list-hosts.php.
  EXPECT_FALSE(service->RetryGrabberTimer.Enabled());
  EXPECT_TRUE(service->UpdateAllTimerObject.Enabled());
  EXPECT_TRUE(service->ExternalIPWatcher.Enabled());
  EXPECT_EQ(Count("/list-hosts.php"), 0u);  // never
  service->UpdateAllTimerObject.Stop();
  // With a chosen update address an unchanged answer updates nothing.
  engine->SetAdapter(0);
  // With adapter 0 chosen, the same address again arms no update round.
  Check("1.2.3.4");
  EXPECT_FALSE(service->UpdateAllTimerObject.Enabled());
}

TEST_F(ServiceModuleTest, RoundRebuildsTheItemsFromTheStore) {
  // Three stored entries yield two items: "team" with its two members, and "gamma"; only "team" is
  // listed in "Checked".
  globals->Registry.WriteString("Hosts", "team,alpha|team,be-.ta|#,gamma|");
  globals->Registry.WriteString("Checked", "team|");
  script["/ravoupdate.php"] = {0, "team:11"};
  service->UpdateAllTimerTimer();
  Pump();
  ASSERT_EQ(service->UpdateItems.size(), 2u);
  const TUpdateItem* team = service->FindUpdateItem("team", true);
  ASSERT_TRUE(team);
  EXPECT_EQ(team->Members, (std::vector<std::string>{"alpha", "be-.ta"}));
  EXPECT_TRUE(team->WasChecked);
  EXPECT_FALSE(service->FindUpdateItem("gamma", false)->WasChecked);
  // The query carries the user name, the URL-encoded password and each checked group as a g[]
  // field.
  EXPECT_EQ(QueryOf(urls.back()), "username=user&pass=p%40ss&g[]=team");
  EXPECT_NE(Log().find("<img index=3> team"), std::string::npos);
  EXPECT_EQ(Log().find(text::kUpdatingAllChecked), std::string::npos);
  // A failed round retries through the same timer with the shared delay.
  script["/ravoupdate.php"] = {10061, ""};
  // A refused round re-arms the same timer with the shared 60 s first delay.
  service->UpdateAllTimerTimer();
  Pump();
  EXPECT_TRUE(service->UpdateAllTimerObject.Enabled());
  EXPECT_EQ(service->UpdateAllTimerObject.Interval(), 60000u);
}

TEST_F(ServiceModuleTest, BusyUpdateClientPutsTheRoundOff) {
  globals->Registry.WriteString("Hosts", "a|");
  globals->Registry.WriteString("Checked", "a|");
  // A non-null RcvdStream makes UpdateClient count as busy: the round is put off by 5 s and sends
  // nothing.
  engine->UpdateClient.RcvdStream = std::make_unique<std::string>();
  service->UpdateAllTimerTimer();
  EXPECT_TRUE(service->UpdateAllTimerObject.Enabled());
  EXPECT_EQ(service->UpdateAllTimerObject.Interval(), 5000u);
  EXPECT_EQ(Count("/ravoupdate.php"), 0u);
  engine->UpdateClient.RcvdStream.reset();
  script["/ravoupdate.php"] = {0, "a:0"};
  service->UpdateAllTimerTimer();
  Pump();
  EXPECT_EQ(Count("/ravoupdate.php"), 1u);
  // After a sent round the timer interval is 100 ms.
  EXPECT_EQ(service->UpdateAllTimerObject.Interval(), 100u);
}

TEST_F(ServiceModuleTest, WatchersStandStillWhileTheDesktopRuns) {
  Check("1.2.3.4");
  service->UpdateAllTimerObject.Stop();
  desktopRuns = true;
  // A new setting while the desktop runs: both watchers tick without checking, and the external
  // watcher stays enabled.
  globals->Registry.WriteString("ExternalUpdate", "90000");
  service->ExternalIPWatcherTimer();
  service->IPWatcherTimer();
  EXPECT_EQ(Count("/ip.php"), 1u);
  EXPECT_TRUE(service->ExternalIPWatcher.Enabled());
  desktopRuns = false;
  service->ExternalIPWatcherTimer();
  EXPECT_EQ(Count("/ip.php"), 2u);
  // The tick reads "ExternalUpdate" again, so the 90000 written earlier now applies.
  EXPECT_EQ(service->ExternalIPWatcher.Interval(), 90000u);  // read again
  // Internal mode: the check follows when the address leaves the adapters,
  // without a message.
  service->SetAddressMode(true);
  // Internal mode enables the adapter watcher and disables the external one.
  EXPECT_TRUE(service->IPWatcher.Enabled());
  EXPECT_FALSE(service->ExternalIPWatcher.Enabled());
  // An address no local adapter holds makes the internal watcher stop and start a check, with no
  // address-changed message.
  engine->CurrentAddress = "203.0.113.50";
  service->IPWatcherTimer();
  EXPECT_FALSE(service->IPWatcher.Enabled());
  EXPECT_EQ(Count("/ip.php"), 3u);
  EXPECT_EQ(Log().find(text::kAddressChanged), std::string::npos);
}

TEST_F(ServiceModuleTest, KeepAliveAsksTheSettingAtEveryTick) {
  // A refused keep-alive site; the first tick, with "StayOnline" unset, sends nothing because the
  // setting is read on each tick.
  service->KeepAlive.Sites = {"http://127.0.0.2:9/"};
  script["http://127.0.0.2:9/"] = {10061, ""};
  service->StayOnlineTimerTimer();
  Pump();
  EXPECT_TRUE(requests.empty());
  globals->Registry.WriteBool("StayOnline", true);
  service->StayOnlineTimerTimer();
  Pump();
  EXPECT_EQ(requests, std::vector<std::string>{"http://127.0.0.2:9/"});
  // After its failure the keep-alive client is no longer busy.
  EXPECT_FALSE(service->KeepAlive.StayOnlineClient.Busy());
}

TEST_F(ServiceModuleTest, StoppingAbandonsAWaitingCheck) {
  // With no scripted answers the check never completes, leaving the client busy.
  script.clear();
  service->CheckPublicAddress();  // never answered
  service->ServiceStop();
  EXPECT_TRUE(service->Stopping());
  // Once stopping, a check that would wait for the busy client is dropped, so /ip.php was
  // requested only once.
  service->CheckPublicAddress();  // waits for the busy client: given up at once
  EXPECT_EQ(Count("/ip.php"), 1u);
}

#ifndef _WIN32
// The desktop copy hears of the service's end once: from the stop handler, or
// from the end itself when the service ended by itself (a retired version).
TEST_F(ServiceModuleTest, TheDesktopHearsOfTheEndOnce) {
  // The notice expected in the record: a message with kWmServiceState sent to the desktop window.
  const std::string notice = "SendToDesktopWindow " + std::to_string(kWmServiceState);
  for (bool askedToStop : {true, false}) {
    ResetSystemRecord();
    // A desktop window the service can find by class name and title.
    SystemRecord::Window window;
    window.className = std::string(kWindowClass);
    window.title = DesktopWindowTitle();
    TheSystemRecord().windows.push_back(window);
    MakeService();
    // askedToStop false destroys without a stop, as when the service ends by itself.
    if (askedToStop) service->ServiceStop();
    service->ServiceDestroy();
    EXPECT_EQ(std::count(TheSystemRecord().calls.begin(), TheSystemRecord().calls.end(), notice), 1) << askedToStop;
  }
  // Leaves an empty record for later tests.
  ResetSystemRecord();
}
#endif

}  // namespace
}  // namespace ravo
