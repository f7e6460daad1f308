// The desktop controller's life: creation in its order, the start, close
// requests, the messages of other processes, the tray password store and the
// keep-alive.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "core/Texts.h"
#include "platform/Identity.h"
#include "support/ControllerFixture.h"
#include "support/LoopbackServer.h"

namespace ravo {
namespace {

class ControllerLifeTest : public test::ControllerTest {};

TEST_F(ControllerLifeTest, FirstStartShowsTheSplashAndAsksForTheAccount) {
  globals->Registry.DeleteValue("Username");
  view.accountAnswers = {{false, "", ""}, {true, "", "x"}, {true, "alice", "s3cret"}};
  view.cancelAnswer = false;  // "No": ask again
  ASSERT_TRUE(ravo->FormCreate());
  EXPECT_EQ(view.splashes, 1);
  EXPECT_EQ(view.accountPrompts, 3);  // an empty name does not count
  EXPECT_EQ(view.cancelQuestions, 1);
  EXPECT_EQ(globals->GetUsername(), "alice");
  EXPECT_EQ(globals->GetPassword(), "s3cret");
  EXPECT_EQ(view.accountLabel, "alice");
  EXPECT_EQ(view.addressLabel, "");
  EXPECT_EQ(view.addressHint, text::kModeHint);
  EXPECT_EQ(ravo->GetTrayPassword(), "");  // stored empty before the prompt
  EXPECT_TRUE(ravo->Startup.Enabled());
  EXPECT_EQ(ravo->Startup.Interval(), 1u);
  EXPECT_FALSE(ravo->StayOnlineTimer.Enabled());

  // The start: shown centred (no stored place), "Hidden" created, the check.
  script["/ip.php"] = {0, "1.2.3.4"};
  script["/list-hosts.php"] = {0, "a|"};
  ravo->StartupTimer();
  EXPECT_EQ(view.starts, 1);
  EXPECT_FALSE(view.shownHidden);
  EXPECT_EQ(view.restored.top, -1);
  EXPECT_EQ(globals->Registry.ReadBool("Hidden"), false);
  EXPECT_FALSE(ravo->Startup.Enabled());
  EXPECT_EQ(requests, std::vector<std::string>{"/ip.php"});
}

TEST_F(ControllerLifeTest, CancelledAccountEntryEndsTheApplication) {
  globals->Registry.DeleteValue("Username");
  view.cancelAnswer = true;
  EXPECT_FALSE(ravo->FormCreate());
  EXPECT_TRUE(Loop::Terminating());
  EXPECT_FALSE(ravo->Startup.Enabled());
}

TEST_F(ControllerLifeTest, RetiredVersionShowsItsMessageAndEndsBeforeAnyRequest) {
  globals->Registry.WriteString("Expiredv2.1.5", "");  // whatever its content
  EXPECT_FALSE(ravo->FormCreate());
  EXPECT_EQ(view.retirementShown, ravo->RetirementMessage);
  EXPECT_NE(ravo->RetirementMessage.find(std::string(kServiceWebSite)), std::string::npos);
  EXPECT_TRUE(Loop::Terminating());
  EXPECT_EQ(view.accountPrompts, 0);
  EXPECT_FALSE(ravo->Startup.Enabled());
  EXPECT_TRUE(requests.empty());
}

TEST_F(ControllerLifeTest, HiddenStartsAndTheStoredPlace) {
  const struct {
    const char* name;
    std::function<void()> arrange;
    bool hidden;
  } cases[] = {
      {"hidden", [&] { globals->Registry.WriteBool("Hidden", true); }, true},
      {"tray password", [&] { ravo->SetTrayPassword("pw"); }, true},
      {"neither", [&] { ravo->SetTrayPassword(""); }, false},
  };
  for (const auto& c : cases) {
    globals->Registry.DeleteValue("Hidden");
    globals->Registry.DeleteValue("TrayPassword");
    c.arrange();
    EXPECT_EQ(ravo->StartsHidden(), c.hidden) << c.name;
  }
  ravo->SetTrayPassword("");
  globals->Registry.WriteInteger("RavoTop", 40);
  globals->Registry.WriteInteger("RavoLeft", 50);
  globals->Registry.WriteInteger("RavoWidth", 600);
  ravo->StartupTimer();
  EXPECT_EQ(view.restored.top, 40);
  EXPECT_EQ(view.restored.left, 50);
  EXPECT_EQ(view.restored.width, 600);
  EXPECT_EQ(view.restored.height, 0);  // a missing one reads as 0
}

TEST_F(ControllerLifeTest, MissingTrayPasswordErasesTheAccountAndTheHostList) {
  ravo->LoadHostList("a|b|");
  globals->Registry.WriteString("Checked", "a|");
  EXPECT_EQ(ravo->GetTrayPassword(), "");
  EXPECT_EQ(globals->GetUsername(), "");
  EXPECT_EQ(globals->GetPassword(), "");
  EXPECT_EQ(globals->Registry.ReadString("Checked"), "");
  EXPECT_EQ(globals->Registry.ReadString("Hosts"), "");
  EXPECT_TRUE(ravo->NoHostsLoaded());
  // The empty password is stored as a value that reads back empty.
  EXPECT_EQ(globals->Registry.ReadString("TrayPassword"), "AA==");
  ravo->SetTrayPassword("pw");
  EXPECT_EQ(ravo->GetTrayPassword(), "pw");
}

TEST_F(ControllerLifeTest, CloseRequestsMinimiseUnlessTheProgramEnds) {
  EXPECT_FALSE(ravo->FormCloseQuery());
  EXPECT_EQ(view.minimized, 1);
  EXPECT_EQ(globals->Registry.ReadInteger("RavoTop"), 10);
  EXPECT_EQ(globals->Registry.ReadInteger("RavoLeft"), 20);
  EXPECT_EQ(globals->Registry.ReadInteger("RavoWidth"), 300);
  EXPECT_EQ(globals->Registry.ReadInteger("RavoHeight"), 200);
  EXPECT_EQ(globals->Registry.ReadInteger("RavoSplitter"), 90);
  ravo->LogExit1Click();
  EXPECT_EQ(view.closeRequests, 1);
  EXPECT_TRUE(ravo->FormCloseQuery());
  EXPECT_EQ(view.minimized, 1);
  ravo->MayClose = false;
  EXPECT_TRUE(ravo->EndSessionQuery());
  EXPECT_TRUE(ravo->MayClose);
  ravo->SetHiddenState(true);
  EXPECT_EQ(globals->Registry.ReadBool("Hidden"), true);
  EXPECT_FALSE(view.taskbarButton);
  ravo->SetHiddenState(false);
  EXPECT_TRUE(view.taskbarButton);
}

TEST_F(ControllerLifeTest, MessagesFromOtherProcesses) {
  EXPECT_TRUE(ravo->HandleMessage(kWmSecondInstance, 0, 0));
  EXPECT_TRUE(ravo->UpdateAll.Enabled());
  EXPECT_EQ(ravo->UpdateAll.Tag, 1);  // the schedule still applies
  EXPECT_TRUE(ravo->HandleMessage(kWmServiceState, 1, 1));
  EXPECT_EQ(view.console.back(),
            "SERVICE: Started sucessfully.  Service will log to <font color=clGreen>" + ExecutableFolder() +
                "Service.log</font> and will not process updates while graphical version is running.");
  EXPECT_TRUE(ravo->HandleMessage(kWmServiceState, 1, 2));
  EXPECT_EQ(view.console.back(), "SERVICE: Stopped sucessfully.");
  const std::size_t said = view.console.size();
  ravo->HandleMessage(kWmServiceState, 1, 3);
  ravo->HandleMessage(kWmServiceState, 0, 1);
  EXPECT_EQ(view.console.size(), said);
  EXPECT_FALSE(ravo->HandleMessage(0x0400, 0, 0));
  EXPECT_FALSE(Loop::Terminating());
  EXPECT_TRUE(ravo->HandleMessage(kWmRemoteQuit, 0, 0));
  EXPECT_EQ(view.dialogsClosed, 1);
  EXPECT_TRUE(Loop::Terminating());
  EXPECT_EQ(globals->Registry.ReadInteger("RavoTop"), std::nullopt);  // nothing saved
}

TEST_F(ControllerLifeTest, UpdateNowIgnoresTheScheduleOnceAndReportsARefusalAgain) {
  engine->RefusalHour = 7;
  ravo->UpdateNow1Click();
  EXPECT_EQ(engine->RefusalHour, -1);
  EXPECT_EQ(ravo->UpdateAll.Tag, 0);
  ravo->UpdateAllTimer();
  EXPECT_EQ(ravo->UpdateAll.Tag, 1);
  EXPECT_FALSE(ravo->UpdateAll.Enabled());
}

// One update round at a time.  The rounds share the update client, the batch
// in flight and its "last batch" mark, so a round started inside another's
// wait is put off until that one has ended, and then runs.
class UpdateRoundTest : public test::ControllerTest {
 protected:
  void SetUp() override {
    ControllerTest::SetUp();
    Prepare({});
  }
  void Prepare(std::vector<std::string> args) {
    MakeController(std::move(args));
    requests.clear();
    urls.clear();
    script.clear();
    view = test::RecordingView();
    // Two names that never fit into one request: two batches, y first.
    x = std::string(800, 'x');
    y = std::string(800, 'y');
    ravo->LoadHostList(x + "|" + y + "|");
    globals->Registry.WriteString("Checked", x + "|" + y + "|");
    ravo->ApplyCheckedItems();
    ravo->UpdateAll.SetInterval(1);  // a put-off round starts by itself
  }
  // The first letters of the items of each update request, in order.
  std::vector<std::string> Batches() const {
    std::vector<std::string> batches;
    for (const auto& url : urls) {
      if (PathOf(url) != "/ravoupdate.php") continue;
      const std::string query = QueryOf(url);
      std::string letters;
      for (auto at = query.find("[]="); at != std::string::npos; at = query.find("[]=", at + 1)) {
        letters += query[at + 3];
      }
      batches.push_back(letters);
    }
    return batches;
  }
  int ImageOf(const std::string& name) { return ravo->FindUpdateItem(name, false)->Row->StateImage; }
  // Runs the round of all checked items; while its first batch is in flight
  // the trigger runs inside the round's wait, then that batch is answered with
  // `firstAnswer`.  Every later request is answered with success.
  void RoundWithTriggerInside(const std::function<void()>& trigger, int firstAnswer) {
    const std::string success = x + ":1\r\n" + y + ":1";
    Timer inside{1};
    inside.OnTimer = [&] {
      inside.Stop();
      script["/ravoupdate.php"] = {0, success};
      Loop::Post([this, firstAnswer, success] {
        *engine->UpdateClient.RcvdStream = success;
        engine->UpdateClient.OnRequestDone(engine->UpdateClient, HttpRequest::Get, firstAnswer);
      });
      trigger();
    };
    onRequest = [&](const std::string& path) {
      if (path == "/ravoupdate.php" && Count(path) == 1) {
        script.erase(path);  // the first batch waits for its answer
        inside.Start();
      }
    };
    ravo->UpdateAllTimer();
    EXPECT_TRUE(test::PumpUntil([&] { return !inside.Enabled() && !engine->RoundRunning() && !ravo->UpdateAll.Enabled(); },
                                std::chrono::seconds(10)));
    Pump();
    onRequest = nullptr;
  }
  std::string x, y;
};

TEST_F(UpdateRoundTest, RoundStartedInsideARoundFollowsIt) {
  const struct {
    const char* name;
    std::function<void()> trigger;
  } cases[] = {
      // Each timer's handler runs as it would when the timer fires in the wait.
      {"update now", [&] { ravo->UpdateNow1Click(); ravo->UpdateAllTimer(); }},
      {"second start", [&] { ravo->HandleMessage(kWmSecondInstance, 0, 0); ravo->UpdateAllTimer(); }},
      {"check all", [&] { ravo->CheckAllItems1Click(); ravo->UpdateAllTimer(); }},
  };
  for (const auto& c : cases) {
    Prepare({});
    RoundWithTriggerInside(c.trigger, 10061);
    // The first round's batch failed and ended it; the one put off went next.
    EXPECT_EQ(Batches(), (std::vector<std::string>{"y", "y", "x"})) << c.name;
    EXPECT_EQ(ImageOf(x), kImageUpdated) << c.name;
    EXPECT_EQ(ImageOf(y), kImageUpdated) << c.name;
    EXPECT_EQ(ravo->UpdateAll.Tag, 1) << c.name;
  }
}

// The user's "update now" put off behind a scheduled round keeps its own
// flag: the schedule, closed meanwhile, does not refuse it.
TEST_F(UpdateRoundTest, UpdateNowPutOffBehindAScheduledRoundStillIgnoresTheSchedule) {
  RoundWithTriggerInside(
      [&] {
        engine->SetUseSchedule(true);
        engine->WriteSchedule(std::string(200, '\0'));  // every hour closed
        ravo->UpdateNow1Click();
        ravo->UpdateAllTimer();
      },
      0);
  // The first round's second batch is refused; the user's round sends both.
  EXPECT_EQ(Batches(), (std::vector<std::string>{"y", "y", "x"}));
  EXPECT_EQ(ImageOf(x), kImageUpdated);
  EXPECT_EQ(ImageOf(y), kImageUpdated);
  EXPECT_EQ(ravo->UpdateAll.Tag, 1);
}

// The retry timer firing inside a round's wait: the retry is put off, and a
// failure of the running round schedules the retry of its own rows.
TEST_F(UpdateRoundTest, RetryFiringInsideARoundLeavesTheFailedRowsMarkedForRetry) {
  RoundWithTriggerInside([&] { ravo->RetryUpdateTimerTimer(); }, 10061);
  EXPECT_EQ(Batches(), std::vector<std::string>{"y"});
  EXPECT_EQ(ImageOf(y), kImageRetry);  // the failed batch's row
  EXPECT_EQ(ImageOf(x), kImageRetry);  // not sent
  ASSERT_TRUE(ravo->RetryUpdateTimerObject.Enabled());
  EXPECT_EQ(ravo->RetryUpdateTimerObject.Interval(), 60000u);
  ravo->RetryUpdateTimerTimer();
  Pump();
  EXPECT_EQ(Batches(), (std::vector<std::string>{"y", "y", "x"}));
  EXPECT_EQ(ImageOf(x), kImageUpdated);
  EXPECT_EQ(ImageOf(y), kImageUpdated);
}

// A retry put off behind a round that succeeds runs right after it.
TEST_F(UpdateRoundTest, RetryPutOffBehindASuccessfulRoundFollowsIt) {
  RoundWithTriggerInside(
      [&] {
        ravo->FindUpdateItem(x, false)->Row->StateImage = kImageRetry;
        ravo->RetryUpdateTimerTimer();
      },
      0);
  EXPECT_TRUE(test::PumpUntil([&] { return !ravo->RetryUpdateTimerObject.Enabled(); }));
  EXPECT_EQ(ravo->RetryUpdateTimerObject.Interval(), 1u);
  EXPECT_EQ(std::count(view.console.begin(), view.console.end(), text::kUpdatingAllChecked), 2);
  EXPECT_EQ(Batches(), (std::vector<std::string>{"y", "x"}));  // x was answered with y
}

// The server refuses the account while a round runs and a retry waits behind
// it: the retry, stopped by the refusal, does not come back when the round ends.
TEST_F(UpdateRoundTest, RetryPutOffBeforeARefusalStaysStopped) {
  RoundWithTriggerInside(
      [&] {
        ravo->FindUpdateItem(x, false)->Row->StateImage = kImageRetry;
        ravo->RetryUpdateTimerTimer();
        script["/list-hosts.php"] = {0, "badauth:3"};
        ravo->RequestHostList();
      },
      0);
  EXPECT_TRUE(ravo->Rows().size() <= 2u);  // the header rows only
  Pump();
  EXPECT_FALSE(ravo->RetryUpdateTimerObject.Enabled());
  EXPECT_FALSE(ravo->UpdateAll.Enabled());
  EXPECT_EQ(std::count(view.console.begin(), view.console.end(), text::kUpdatingAllChecked), 1);
}

// "-once" ends the program after the last batch of its first round, not after
// a batch of a round started inside it; the tasks run once per round.
TEST_F(UpdateRoundTest, OnceEndsAfterTheLastBatchOfTheFirstRound) {
  Prepare({"-once"});
  std::vector<int> closedAtRequest;
  RoundWithTriggerInside(
      [&] {
        ravo->HandleMessage(kWmSecondInstance, 0, 0);
        ravo->UpdateAllTimer();
        onRequest = [&](const std::string&) { closedAtRequest.push_back(view.closeRequests); };
      },
      0);
  // The first round's second batch went out before the program asked to end.
  ASSERT_GE(closedAtRequest.size(), 1u);
  EXPECT_EQ(closedAtRequest[0], 0);
  EXPECT_EQ(Batches()[0], "y");
  EXPECT_EQ(Batches()[1], "x");
  EXPECT_GE(view.closeRequests, 1);
}

class KeepAliveTest : public test::ControllerTest {
 protected:
  void SetUp() override {
    ControllerTest::SetUp();
    ravo->KeepAlive.Sites.clear();
    for (int i = 0; i < 25; ++i) {
      ravo->KeepAlive.Sites.push_back("http://127.0.0." + std::to_string(i + 2) + ":9/");
      script[ravo->KeepAlive.Sites.back()] = {10061, ""};
    }
  }
};

TEST_F(KeepAliveTest, RunsOnlyWhenSwitchedOnAndEverySiteIsDrawn) {
  ravo->FormCreate();
  EXPECT_FALSE(ravo->StayOnlineTimer.Enabled());  // "StayOnline" missing
  globals->Registry.WriteBool("StayOnline", true);
  ravo->FormCreate();
  ravo->Startup.Stop();
  EXPECT_TRUE(ravo->StayOnlineTimer.Enabled());
  EXPECT_EQ(ravo->StayOnlineTimer.Interval(), 600000u);
  requests.clear();
  std::map<std::string, int> drawn;
  for (int tick = 0; tick < 2500; ++tick) {
    ravo->StayOnlineTimerTimer();
    Pump();
  }
  for (const auto& request : requests) ++drawn[request];
  EXPECT_EQ(drawn.size(), 25u);
  for (const auto& [site, times] : drawn) {
    EXPECT_GT(times, 50) << site;  // 100 expected each
    EXPECT_LT(times, 150) << site;
  }
  EXPECT_TRUE(ravo->EnableEditTimer().Enabled());
  EXPECT_FALSE(ravo->KeepAlive.StayOnlineClient.Busy());
}

TEST_F(KeepAliveTest, SkipsWhileBusyAndDuringClosedHours) {
  script.clear();  // never answered: the request stays open
  ravo->StayOnlineTimerTimer();
  ravo->StayOnlineTimerTimer();
  EXPECT_EQ(requests.size(), 1u);
  EXPECT_EQ(urls[0].rfind("http://127.0.0.", 0), 0u);
  EXPECT_NE(ravo->KeepAlive.StayOnlineClient.Agent.find("Mozilla/3.0 (compatible)"), std::string::npos);
  ravo->KeepAlive.StayOnlineClient.RcvdStream.reset();
  engine->SetUseSchedule(true);
  engine->WriteSchedule(std::string(200, '\0'));
  ravo->StayOnlineTimerTimer();
  Pump();
  EXPECT_EQ(requests.size(), 1u);
  EXPECT_FALSE(ravo->KeepAlive.StayOnlineClient.Busy());
}

}  // namespace
}  // namespace ravo

namespace ravo {
namespace {

class ConsoleLinkTest : public test::ControllerTest {
 protected:
  void SetUp() override {
    ControllerTest::SetUp();
    ravo->OpenUrl = [this](const std::string& address) { opened.push_back(address); };
    script["/list-hosts.php"] = {10061, ""};
  }
  std::vector<std::string> opened;
};

TEST_F(ConsoleLinkTest, EachLinkRunsItsAction) {
  const std::size_t logged = Log().size();
  ravo->ConsoleLink("TOS");
  ravo->ConsoleLink("toc");
  ravo->ConsoleLink("Email Support");
  EXPECT_EQ(opened, (std::vector<std::string>{std::string(kServiceWebSite) + "tos.php",
                                              std::string(kServiceWebSite) + "tos.php",
                                              "mailto:" + std::string(kSupportEmail)}));
  opened.clear();
  ravo->ConsoleLink("edithosts");
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].rfind(std::string(kServiceWebSite) + "members/dns/?request=", 0), 0u);
  EXPECT_EQ(QueryOf(opened[0]), "username=user&password=p%40ss");
  EXPECT_EQ(view.console.back(), text::kEditHostsFollowUp);
  EXPECT_EQ(Log().find(text::kEditHostsFollowUp, logged), std::string::npos);  // console only
  ravo->ConsoleLink("refreshhosts");
  EXPECT_EQ(Count("/list-hosts.php"), 1u);
  ravo->ConsoleLink("unknown");
  EXPECT_EQ(opened.size(), 1u);
}

TEST_F(ConsoleLinkTest, AltPortSwitchesBothWaysAndAsksAgain) {
  ravo->RetryHostLookupTimer.Start();
  ravo->ConsoleLink("altport");
  EXPECT_TRUE(globals->GetAltPort());
  EXPECT_NE(view.console[view.console.size() - 2].find("Alternate port option set.  Attempting to refresh hosts "
                                                       "using port 80."),
            std::string::npos);
  EXPECT_NE(urls.back().find(":80/list-hosts.php"), std::string::npos);
  Pump();
  ravo->ConsoleLink("AltPort");
  EXPECT_FALSE(globals->GetAltPort());
  EXPECT_NE(view.console[view.console.size() - 2].find("Alternate port option unset."), std::string::npos);
  EXPECT_NE(view.console[view.console.size() - 2].find("<a name=\"email support\""), std::string::npos);
  EXPECT_NE(urls.back().find(":8245/list-hosts.php"), std::string::npos);
}

// The scheduling link opens the dialog on the schedule page once; the tag
// is back to 0 after the dialog closes, by OK or by Cancel.
TEST_F(ConsoleLinkTest, OptionsOpenOnTheirPage) {
  ravo->ConsoleLink("schedulingoptions");
  ravo->ConsoleLink("options");
  view.optionsUser = [](TOptions&) { return true; };
  script["/ip.php"] = {10061, ""};  // the check after OK: its client is free again
  ravo->ConsoleLink("schedulingoptions");
  ravo->Button2Click();
  EXPECT_EQ(view.optionsPages, (std::vector<int>{2, 0, 2, 0}));
  EXPECT_EQ(ravo->Button2Tag, 0);
}

TEST_F(ConsoleLinkTest, EditingTheAccountReloadsItsHosts) {
  ravo->LoadHostList("a|");
  ravo->ExternalIPWatcher.Start();
  view.accountAnswers = {{true, "user", "p@ss"}};  // unchanged: nothing happens
  ravo->ConsoleLink("EDITPASSWORD");
  EXPECT_FALSE(ravo->NoHostsLoaded());
  EXPECT_TRUE(ravo->ExternalIPWatcher.Enabled());
  globals->Registry.WriteString("Checked", "a|");
  view.accountAnswers = {{true, "user", "new"}};  // only the password: the marks stay
  ravo->Button1Click();
  EXPECT_TRUE(ravo->NoHostsLoaded());
  EXPECT_FALSE(ravo->ExternalIPWatcher.Enabled());
  EXPECT_EQ(globals->GetPassword(), "new");
  EXPECT_EQ(globals->Registry.ReadString("Checked"), "a|");
  EXPECT_EQ(QueryOf(urls.back()), "email=user&pass=new");
  Pump();
  view.accountAnswers = {{true, "other", "new"}};
  ravo->Button1Click();
  EXPECT_EQ(globals->Registry.ReadString("Checked"), "");
  EXPECT_EQ(view.accountLabel, "other");
  view.accountAnswers = {{false, "x", "y"}};  // Cancel
  ravo->Button1Click();
  EXPECT_EQ(globals->GetUsername(), "other");
}

// The account changes while a batch of the account before is in flight: its
// answer must not mark the new rows, although a host there has the same name.
TEST_F(ConsoleLinkTest, AnAnswerSentForTheAccountBeforeAChangeIsDiscarded) {
  globals->Registry.WriteString("Checked", "alpha|");
  ravo->LoadHostList("alpha|");
  ravo->ApplyCheckedItems();
  ravo->UpdateAllTimer();  // no answer is scripted: the batch stays in flight
  ASSERT_EQ(Count("/ravoupdate.php"), 1u);
  ASSERT_TRUE(engine->RoundRunning());

  script["/list-hosts.php"] = {0, "alpha|"};
  view.accountAnswers = {{true, "user", "new"}};  // the password alone keeps the marks
  ravo->Button1Click();
  Pump();
  ravo->UpdateAll.Stop();
  THostRow& alpha = *ravo->FindUpdateItem("alpha", false)->Row;
  ASSERT_TRUE(alpha.Checked);
  ASSERT_EQ(alpha.StateImage, kImageWaiting);

  *engine->UpdateClient.RcvdStream = "alpha:1\r\n";
  engine->UpdateClient.OnRequestDone(engine->UpdateClient, HttpRequest::Get, 0);
  EXPECT_EQ(alpha.StateImage, kImageWaiting);
  const std::string log = Log();
  ASSERT_NE(log.find(text::kAnswerOfOtherAccount), std::string::npos) << log;
  EXPECT_EQ(log.find(text::kAnswerOfOtherAccount), log.rfind(text::kAnswerOfOtherAccount)) << log;
  EXPECT_EQ(log.find(text::kResultUpdated), std::string::npos) << log;
  EXPECT_FALSE(ravo->RetryUpdateTimer().Enabled());
  EXPECT_FALSE(engine->RoundRunning());
  EXPECT_FALSE(engine->UpdateClient.Busy());
}

}  // namespace
}  // namespace ravo

namespace ravo {
namespace {

struct TrayView : test::RecordingView {
  void SetTrayIcon(int image) override { icons.push_back(image); }
  bool MainWindowVisible() override { return visible; }
  bool BringDialogToFront() override { return dialogOpen; }
  void BringToFront() override { ++fronts; }
  void RestoreApplication() override { ++restores; }
  bool AskTrayPassword(std::string& password) override {
    ++prompts;
    password = entered;
    return !cancel;
  }
  void ShowWrongPassword() override { ++wrong; }
  std::vector<int> icons;
  bool visible = false, dialogOpen = false, cancel = false;
  std::string entered;
  int fronts = 0, restores = 0, prompts = 0, wrong = 0;
};

class TrayTest : public test::ControllerTest {
 protected:
  void SetUp() override {
    ControllerTest::SetUp();
    ravo.reset();
    ravo = std::make_unique<TRavo>(*engine, tray);
  }
  TrayView tray;
};

TEST_F(TrayTest, ProblemsFlashWhileTheWindowIsOffTheScreen) {
  ravo->LoadHostList("a|");
  ravo->SetItemImage(nullptr, kImageUpdated);  // a success never flashes
  EXPECT_FALSE(ravo->FlashTrayTimer.Enabled());
  ravo->SetItemImage(nullptr, kImageBadLogin);
  ASSERT_TRUE(ravo->FlashTrayTimer.Enabled());
  EXPECT_EQ(ravo->FlashTrayTimer.Interval(), 650u);
  for (int tick = 0; tick < 4; ++tick) ravo->FlashTrayTimerTimer();
  EXPECT_EQ(tray.icons, (std::vector<int>{14, kTrayProgramIcon, 14, kTrayProgramIcon}));
  ravo->SetItemImage(nullptr, kImageNone);  // an unreadable answer: an empty picture
  ravo->FlashTrayTimerTimer();
  EXPECT_EQ(tray.icons.back(), -1);
  EXPECT_EQ(ravo->FlashShownIndex, -1);
  tray.visible = true;
  ravo->FlashTrayTimerTimer();
  EXPECT_EQ(tray.icons.back(), kTrayProgramIcon);
  EXPECT_FALSE(ravo->FlashTrayTimer.Enabled());
}

TEST_F(TrayTest, ShowingTheWindowAsksForTheTrayPassword) {
  ravo->SetTrayPassword("");
  globals->Registry.WriteBool("Hidden", true);
  ravo->Show1Click();  // no password: straight back
  EXPECT_EQ(tray.restores, 1);
  EXPECT_EQ(tray.prompts, 0);
  ravo->SetTrayPassword("Secret");
  globals->Registry.WriteBool("Hidden", false);  // a password hides the window all the same
  const struct {
    std::string entered;
    bool cancel;
    int restores, wrong;
  } cases[] = {
      {"secret", false, 1, 1},  // letter case counts
      {"Secret", true, 1, 1},   // cancelled: nothing
      {"Secret", false, 2, 1},
  };
  for (const auto& c : cases) {
    tray.entered = c.entered;
    tray.cancel = c.cancel;
    ravo->Show1Click();
    EXPECT_EQ(tray.restores, c.restores) << c.entered;
    EXPECT_EQ(tray.wrong, c.wrong) << c.entered;
  }
  tray.dialogOpen = true;  // an open dialog only comes to the front
  ravo->Show1Click();
  EXPECT_EQ(tray.prompts, 3);
  tray.dialogOpen = false;
  ravo->SetTrayPassword("");
  ravo->Show1Click();
  EXPECT_EQ(tray.fronts, 1);
}

}  // namespace
}  // namespace ravo
