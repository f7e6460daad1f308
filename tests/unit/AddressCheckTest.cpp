// The public address check of the desktop controller: what counts as an
// address and as a change, what follows a change, the shared retry delay and
// the schedule's refusal.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "core/Texts.h"
#include "support/ControllerFixture.h"
#include "support/LoopbackServer.h"

namespace ravo {
namespace {

using namespace std::string_literals;

class AddressCheckTest : public test::ControllerTest {
 protected:
  // One check answered with this body (or error), its completion run.
  void Check(const std::string& body, int error = 0) {
    script["/ip.php"] = {error, body};
    ravo->CheckPublicAddress();
    Pump();
  }
  std::string Found(const std::string& address) const {
    return text::kAddressFound + address + text::kAddressFoundTail;
  }
};

TEST_F(AddressCheckTest, FirstCheckFetchesTheHostListBeforeAnyUpdate) {
  script["/list-hosts.php"] = {0, "alpha|beta|"};
  script["/ravoupdate.php"] = {0, "alpha:1\r\nbeta:1"};
  globals->Registry.WriteString("Checked", "beta|");
  Check("1.2.3.4");
  EXPECT_EQ(requests, (std::vector<std::string>{"/ip.php", "/list-hosts.php"}));
  EXPECT_EQ(QueryOf(urls[1]), "email=user&pass=p%40ss");
  EXPECT_EQ(engine->CurrentAddress, "1.2.3.4");
  EXPECT_EQ(view.addressLabel, "NAT/Router/Proxy 1.2.3.4");
  EXPECT_EQ(view.trayHint, "Varnel Ravo v2.1.5: 1.2.3.4");
  EXPECT_TRUE(ravo->ExternalIPWatcher.Enabled());
  EXPECT_FALSE(ravo->IPWatcher.Enabled());
  ASSERT_TRUE(ravo->UpdateAll.Enabled());
  ravo->UpdateAllTimer();
  Pump();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(QueryOf(urls[2]), "username=user&pass=p%40ss&h[]=beta");
  EXPECT_EQ(std::next(ravo->Rows().begin(), 3)->StateImage, kImageUpdated);
  EXPECT_TRUE(ravo->EnableEditTimer().Enabled());
  const std::string log = Log();
  EXPECT_LT(log.find(text::kCheckingAddress), log.find(Found("1.2.3.4")));
  EXPECT_LT(log.find(Found("1.2.3.4")), log.find(text::kHostListStart));
}

TEST_F(AddressCheckTest, WhatCountsAsAnAddress) {
  const struct {
    std::string body;
    int error;
    bool accepted;
  } cases[] = {
      {"1.1.1.1", 0, true},
      {"10.0.0.255\r\n", 0, true},
      {"1.1.1.", 0, false},  // six bytes
      {"", 0, false},
      {"<html><body>Log in to the network</body></html>", 0, false},
      {"1.2.3.4.5", 0, false},
      {"300.1.1.1", 0, false},
      {"1.2.3.4", 10061, false},
      {"1.2.3.4", kNoConnectionAdapter, false},
  };
  for (const auto& c : cases) {
    engine->ResetRetryDelay();
    engine->CurrentAddress.clear();
    ravo->RetryGrabberTimer.Stop();
    view.console.clear();
    script["/list-hosts.php"] = {0, "a|"};
    Check(c.body, c.error);
    if (c.accepted) {
      EXPECT_EQ(engine->CurrentAddress, c.body) << c.body;
      EXPECT_FALSE(ravo->RetryGrabberTimer.Enabled()) << c.body;
    } else {
      EXPECT_EQ(engine->CurrentAddress, "") << c.body;
      EXPECT_TRUE(ravo->RetryGrabberTimer.Enabled()) << c.body;
      EXPECT_EQ(ravo->RetryGrabberTimer.Interval(), 60000u) << c.body;
      EXPECT_EQ(view.console.back(), text::kAddressCheckFailed + "60" + text::kSecondsShort) << c.body;
      EXPECT_EQ(view.addressLabel, text::kCheckingLabel) << c.body;
    }
    EXPECT_FALSE(ravo->IPGrabber.Busy()) << c.body;
  }
}

TEST_F(AddressCheckTest, ChangeIsTheExactBodyAndAnUnchangedAddressSendsNothing) {
  script["/list-hosts.php"] = {0, "a|"};
  Check("1.2.3.4");
  ravo->UpdateAll.Stop();
  const std::size_t sent = requests.size();
  // The same address with a line break is a change, once.
  Check("1.2.3.4\n");
  EXPECT_EQ(engine->CurrentAddress, "1.2.3.4\n");
  EXPECT_TRUE(ravo->UpdateAll.Enabled());  // hosts are loaded: straight to the update
  ravo->UpdateAll.Stop();
  view.console.clear();
  Check("1.2.3.4\n");
  EXPECT_FALSE(ravo->UpdateAll.Enabled());
  EXPECT_EQ(requests.size(), sent + 2);  // the two checks only
  EXPECT_EQ(view.console.back(), Found("1.2.3.4"));  // the notice again, shown trimmed
  EXPECT_TRUE(ravo->ExternalIPWatcher.Enabled());
}

TEST_F(AddressCheckTest, ChosenUpdateAddressUpdatesAtEveryCheck) {
  const auto& list = engine->AdapterList(false);
  ASSERT_FALSE(list.empty());
  const std::string chosen = list[0];
  engine->SetAdapter(0);
  script["/list-hosts.php"] = {0, "a|"};
  Check("9.9.9.9");
  EXPECT_EQ(engine->CurrentAddress, chosen);
  ravo->UpdateAll.Stop();
  Check("9.9.9.9");
  EXPECT_TRUE(ravo->UpdateAll.Enabled());
  EXPECT_EQ(view.addressLabel, (ravo->InternalMode ? text::kModeInternal : "NAT/Router/Proxy ") + chosen);
}

// One delay for the check, the host list and the updates: doubled before each
// retry, capped at 30 minutes, reset by any success.
TEST_F(AddressCheckTest, FailuresShareOneDoublingDelay) {
  const unsigned expected[] = {60, 120, 240, 480, 960, 1800, 1800};
  for (unsigned seconds : expected) {
    Check("", 10060);
    EXPECT_EQ(ravo->RetryGrabberTimer.Interval(), seconds * 1000);
    EXPECT_EQ(view.console.back(), text::kAddressCheckFailed + std::to_string(seconds) + text::kSecondsShort);
  }
  engine->ResetRetryDelay();
  Check("", 10060);
  script["/list-hosts.php"] = {10060, ""};
  ravo->RequestHostList();
  Pump();
  EXPECT_EQ(ravo->RetryHostLookupTimer.Interval(), 120000u);
  script["/list-hosts.php"] = {0, "a|"};
  ravo->RetryHostLookupTimerTimer();
  Pump();
  Check("", 10060);
  EXPECT_EQ(ravo->RetryGrabberTimer.Interval(), 60000u);
  ravo->RetryGrabberTimer.Stop();
  ravo->RetryGrabberTimerTimer();  // the retry is a new check
  EXPECT_EQ(requests.back(), "/ip.php");
}

TEST_F(AddressCheckTest, ScheduleRefusalRetriesAfterTheHourAndShowsTheStoredList) {
  MakeController({}, [] { return LocalTime{2026, 12, 14, 13, 20, 10, 0, 1}; });
  engine->SetUseSchedule(true);
  engine->WriteSchedule(std::string(200, '\0'));  // every hour closed
  globals->Registry.WriteString("Hosts", "alpha|beta|");
  globals->Registry.WriteString("Checked", "alpha|");
  ravo->CheckPublicAddress();
  Pump();
  EXPECT_TRUE(requests.empty());  // nothing leaves the computer
  EXPECT_EQ(ravo->RetryGrabberTimer.Interval(), 2420000u);  // 14:00:00 + 30 s
  EXPECT_TRUE(ravo->RetryGrabberTimer.Enabled());
  EXPECT_EQ(ravo->RetryHostLookupTimer.Interval(), 2420000u);
  EXPECT_EQ(Captions().size(), 4u);
  EXPECT_EQ(ravo->FindUpdateItem("alpha", false)->Row->StateImage, kImageScheduled);
  EXPECT_EQ(ravo->FindUpdateItem("beta", false)->Row->StateImage, kImageUnchecked);
  EXPECT_EQ(engine->RetryDelay, 30000);
  EXPECT_EQ(Log().find(text::kAddressCheckFailed), std::string::npos) << Log();
}

TEST_F(AddressCheckTest, InternalModeWatchesTheLocalAddresses) {
  const auto& list = engine->AdapterList(false);
  ASSERT_FALSE(list.empty());
  const std::string local = list[0];
  script["/list-hosts.php"] = {0, "a|b|"};
  globals->Registry.WriteString("Checked", "a|");
  Check(local);
  EXPECT_TRUE(ravo->InternalMode);
  EXPECT_EQ(view.addressLabel, text::kModeInternal + local);
  EXPECT_TRUE(ravo->IPWatcher.Enabled());
  EXPECT_FALSE(ravo->ExternalIPWatcher.Enabled());
  ravo->IPWatcherTimer();  // still local: nothing
  EXPECT_EQ(Count("/ip.php"), 1u);
  ravo->FindUpdateItem("a", false)->Row->StateImage = kImageUpdated;
  engine->CurrentAddress = "203.0.113.9";  // left the adapter
  script.erase("/ip.php");
  ravo->IPWatcherTimer();
  EXPECT_NE(Log().find(text::kAddressChanged), std::string::npos);
  EXPECT_EQ(ravo->FindUpdateItem("a", false)->Row->StateImage, kImageWaiting);
  EXPECT_EQ(ravo->FindUpdateItem("b", false)->Row->StateImage, kImageUnchecked);
  EXPECT_FALSE(ravo->IPWatcher.Enabled());
  EXPECT_EQ(Count("/ip.php"), 2u);
}

TEST_F(AddressCheckTest, NatWatcherChecksAgainAndFollowsTheSetting) {
  EXPECT_EQ(globals->Registry.ReadString("ExternalUpdate"), std::nullopt);
  ravo->FormCreate();
  EXPECT_EQ(globals->Registry.ReadString("ExternalUpdate"), "1800000");
  EXPECT_EQ(ravo->ExternalIPWatcher.Interval(), 1800000u);
  engine->SetExternalUpdate("60000");
  EXPECT_EQ(ravo->ExternalIPWatcher.Interval(), 60000u);
  ravo->ExternalIPWatcher.Start();
  ravo->ExternalIPWatcherTimer();
  EXPECT_FALSE(ravo->ExternalIPWatcher.Enabled());
  EXPECT_EQ(requests, std::vector<std::string>{"/ip.php"});
  // A value that is no number keeps the periodic check alive; one past the
  // 32-bit range reads as on Windows, whose long has 32 bits in both builds.
  const struct {
    const char* stored;
    unsigned interval;
  } cases[] = {
      {"soon", 1800000u},        {"0", 1800000u},          {"-60000", 1800000u},
      {" 60000x", 60000u},       {"+90000", 90000u},       {"2147483647", 2147483647u},
      {"2147483648", 2147483647u}, {"4294967296", 2147483647u}, {"99999999999999999999999", 2147483647u},
      {"-4294967296", 1800000u},
  };
  for (const auto& c : cases) {
    engine->SetExternalUpdate(c.stored);
    EXPECT_EQ(engine->ExternalUpdateInterval(), c.interval) << c.stored;
    EXPECT_EQ(ravo->ExternalIPWatcher.Interval(), c.interval) << c.stored;
  }
}

// A check started inside the wait of the host list request that a check's
// completion made (a watcher tick, the options' OK) finds IPGrabber free and
// goes out; the two waits never wait for each other.  A watchdog ends the
// application, and with it every wait, should they.
TEST_F(AddressCheckTest, CheckInsideTheHostListWaitGoesOut) {
  const struct {
    const char* name;
    std::function<void()> trigger;
  } cases[] = {
      {"watcher tick", [&] { ravo->ExternalIPWatcherTimer(); }},
      {"options OK", [&] { ravo->Button2Click(); }},
  };
  view.optionsUser = [](TOptions&) { return true; };
  for (const auto& c : cases) {
    MakeController({});
    engine->CurrentAddress.clear();
    script["/ip.php"] = {0, "1.2.3.4"};
    script["/list-hosts.php"] = {0, "a|"};
    requests.clear();
    // An earlier host list request is still unanswered: the one after the
    // check has to wait.
    ravo->HostLookup.RcvdStream = std::make_unique<std::string>();
    Timer inside{1};
    inside.OnTimer = [&] {
      inside.Stop();
      c.trigger();
    };
    onRequest = [&](const std::string& path) {
      if (path == "/ip.php" && Count("/ip.php") == 1) inside.Start();
      // The second check went out: the earlier host list request ends.
      if (path == "/ip.php" && Count("/ip.php") == 2) {
        Loop::Post([this] { ravo->HostLookup.RcvdStream.reset(); });
      }
    };
    Timer watchdog{5000};
    watchdog.OnTimer = [] { Loop::Terminate(); };
    watchdog.Start();
    ravo->CheckPublicAddress();
    ASSERT_TRUE(test::PumpUntil([&] { return Count("/list-hosts.php") >= 1 && !ravo->HostLookup.Busy(); },
                                std::chrono::seconds(10)))
        << c.name;
    Pump();
    watchdog.Stop();
    EXPECT_FALSE(Loop::Terminating()) << c.name << ": the waits waited for each other";
    Loop::ResetTerminating();
    onRequest = nullptr;
    EXPECT_EQ(Count("/ip.php"), 2u) << c.name;
    EXPECT_FALSE(ravo->IPGrabber.Busy()) << c.name;
    EXPECT_EQ(engine->CurrentAddress, "1.2.3.4") << c.name;
  }
}

// The address is kept as sent (a change is the exact body), but the log, the
// label and the tray hint show it without the control bytes around it.
TEST_F(AddressCheckTest, ControlBytesAroundTheAddressNeverReachTheLog) {
  script["/list-hosts.php"] = {0, "a|"};
  const std::string body = "\r\n\x1b\x07 1.2.3.4\r\n[01/01/2030 00:00:00] fake\0"s;
  Check("\r\n\x1b\x07 1.2.3.4 \r\n\t\0"s);
  EXPECT_EQ(engine->CurrentAddress, "\r\n\x1b\x07 1.2.3.4 \r\n\t\0"s);
  const std::string log = Log();
  EXPECT_NE(log.find("] " + Found("1.2.3.4") + "\r\n"), std::string::npos) << log;
  EXPECT_EQ(log.find('\x1b'), std::string::npos);
  EXPECT_EQ(log.find('\x07'), std::string::npos);
  EXPECT_EQ(log.find('\0'), std::string::npos);
  EXPECT_EQ(view.console.back().find('\n'), std::string::npos);
  EXPECT_EQ(view.addressLabel, "NAT/Router/Proxy 1.2.3.4");
  EXPECT_EQ(view.trayHint, "Varnel Ravo v2.1.5: 1.2.3.4");
  // Interior control bytes make no address at all.
  Check(body);
  EXPECT_EQ(engine->CurrentAddress, "\r\n\x1b\x07 1.2.3.4 \r\n\t\0"s);
  EXPECT_EQ(Log().find("fake"), std::string::npos);
}

}  // namespace
}  // namespace ravo
