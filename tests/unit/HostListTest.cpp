// The host list: its text turned into rows, the answers of the request
// (list, refusal, failure), and the check marks restored on the rows.
#include <gtest/gtest.h>

#include "core/Texts.h"
#include "network/HostListText.h"
#include "support/ControllerFixture.h"

namespace ravo {
namespace {

class HostListTest : public test::ControllerTest {
 protected:
  void Request(int error, const std::string& body) {
    script["/list-hosts.php"] = {error, body};
    ravo->RequestHostList();
    Pump();
  }
  // "name" for a host, "name(m1,m2)" for a group, in row order, headers as "|".
  std::string Shape() {
    std::string shape;
    for (const auto& row : ravo->Rows()) {
      if (!row.Item) {
        shape += "|";
        continue;
      }
      shape += "[" + row.Caption;
      if (row.Item->IsGroup) {
        shape += "(";
        for (const auto& member : row.Item->Members) shape += member + ",";
        shape += ")";
      } else if (row.Item->Name != row.Caption) {
        shape += "=" + row.Item->Name;
      }
      shape += "]";
    }
    return shape;
  }
  std::string Checked() { return globals->Registry.ReadString("Checked").value_or("(none)"); }
};

TEST_F(HostListTest, TextBecomesRows) {
  const struct {
    std::string text;
    std::string shape;
  } cases[] = {
      {"alpha|beta|", "||[alpha][beta]"},
      {"team,alpha|team,beta|#,gamma|", "|[team(alpha,beta,)]|[gamma]"},
      {"my-.host|g,a-.b-.c|", "|[g(ab-.c,)]|[myhost=my-.host]"},
      {"a|a|", "||[a][a]"},                      // hosts are never merged
      {"x||", "||[x][]"},                        // an empty entry is a host without a name
      {"one|two", "||[one][tw]"},                // the last byte ends the entry
      {"g1,a|h|g2,b|g1,c|", "|[g1(a,c,)][g2(b,)]|[h]"},
      {"a,b,c|", "|[a()][b(c,)]|"},
      {"", "||"},
  };
  for (const auto& c : cases) {
    ravo->LoadHostList(c.text);
    EXPECT_EQ(Shape(), c.shape) << c.text;
    EXPECT_EQ(globals->Registry.ReadString("Hosts"), c.text);
  }
}

// Names that are not code page 950 text, as a server may send them: UTF-8
// ("grüß"), a lead byte before "," (the last byte of UTF-8 "中"), a lead byte
// at the end of a name, bytes that start no character; beside code page 950
// names whose second byte is "\" ("許功").  What "Hosts" and "Checked" give
// back is what was stored, so the rows and their marks come back whole.
TEST_F(HostListTest, NamesOutsideTheCodePageComeBackFromTheStoreByteForByte) {
  const std::string grus = "gr\xc3\xbc\xc3\x9f";
  const std::string zhong = "\xe4\xb8\xad";
  const std::string text = grus + "|" + zhong + ",member|x\xa4|\x80\xff|\xb3\x5c\xa5\x5c|";
  const std::string shape = "|[" + zhong + "(member,)]|[" + grus + "][x\xa4][\x80\xff][\xb3\x5c\xa5\x5c]";
  Request(0, text);
  ravo->UpdateAll.Stop();
  ASSERT_EQ(Shape(), shape);
  EXPECT_EQ(globals->Registry.ReadString("Hosts"), text);
  ravo->CheckTriggersUpdate = false;  // no single-item updates
  for (auto& row : ravo->Rows()) {
    if (row.Item) ravo->SetRowChecked(row, true);
  }
  const std::string checked = zhong + "|" + grus + "|x\xa4|\x80\xff|\xb3\x5c\xa5\x5c|";
  EXPECT_EQ(Checked(), checked);

  // The next host list keeps every mark; rows rebuilt from the store are the same.
  Request(0, text);
  ravo->UpdateAll.Stop();
  EXPECT_EQ(Checked(), checked);
  for (const auto& row : ravo->Rows()) {
    if (row.Item) {
      EXPECT_TRUE(row.Checked) << row.Caption;
    }
  }
  ravo->LoadHostList(ravo->ReadStoredHosts());
  EXPECT_EQ(Shape(), shape);
}

TEST_F(HostListTest, SuccessLoadsChecksUpdatesAndWatches) {
  globals->Registry.WriteString("Checked", "team|alpha|gone|");
  engine->CurrentAddress = "198.51.100.7";
  Request(0, "team,alpha|team,beta|#,gamma|alpha|");
  EXPECT_EQ(Shape(), "|[team(alpha,beta,)]|[gamma][alpha]");
  // Groups are searched first; a stored name without a row drops out.
  EXPECT_EQ(Checked(), "team|alpha|");
  EXPECT_TRUE(ravo->FindUpdateItem("team", true)->WasChecked);
  EXPECT_EQ(ravo->FindUpdateItem("team", true)->Row->StateImage, kImageWaiting);
  EXPECT_EQ(ravo->FindUpdateItem("gamma", false)->Row->StateImage, kImageUnchecked);
  EXPECT_EQ(ravo->GroupHeaderRow()->StateImage, kImageUnchecked);
  EXPECT_TRUE(ravo->CheckTriggersUpdate);
  EXPECT_TRUE(ravo->UpdateAll.Enabled());
  EXPECT_TRUE(ravo->ExternalIPWatcher.Enabled());  // the stored mode again: NAT
  EXPECT_EQ(view.addressLabel, "NAT/Router/Proxy 198.51.100.7");
  EXPECT_NE(view.console.back().find(text::kHostListDone), std::string::npos);
  EXPECT_NE(view.console.back().find("<a name=\"edithosts\""), std::string::npos);
  // The update collects the checked rows in row order.
  ravo->UpdateAllTimer();
  Pump();
  EXPECT_EQ(QueryOf(urls.back()), "username=user&pass=p%40ss&h[]=alpha&g[]=team");
}

TEST_F(HostListTest, CheckedKeepsItsTextWhenNoNameMatches) {
  globals->Registry.WriteString("Checked", "old|older|");
  Request(0, "new|");
  EXPECT_EQ(Checked(), "old|older|");
  ravo->UpdateAll.Stop();
  // From now on every change of a box rewrites it.
  ravo->SetRowChecked(*ravo->FindUpdateItem("new", false)->Row, true);
  EXPECT_EQ(Checked(), "new|");
}

TEST_F(HostListTest, RefusalsEmptyTheListAndStopEveryNetworkTimer) {
  const struct {
    std::string body;
    int image;
    std::string link;
  } cases[] = {
      {"badauth:3", kImageBadLogin, "<a name=\"editpassword\""},
      {"badauth:4", kImageBadLogin, "<a name=\"editpassword\""},
      {"banned:6", kImageBanned, "<a name=\"email support\""},
      {"nohost:13", kImageNoHosts, "<a name=\"edithosts\""},
  };
  for (const auto& c : cases) {
    ravo->LoadHostList("a|b|");
    for (Timer* timer : {&ravo->IPWatcher, &ravo->ExternalIPWatcher, &ravo->RetryUpdateTimerObject,
                         &ravo->RetryGrabberTimer, &ravo->RetryHostLookupTimer}) {
      timer->Start();
    }
    Request(0, c.body);
    EXPECT_EQ(Shape(), "||") << c.body;
    EXPECT_EQ(globals->Registry.ReadString("Hosts"), "") << c.body;
    for (const auto& row : ravo->Rows()) EXPECT_EQ(row.StateImage, c.image) << c.body;
    EXPECT_EQ(ravo->FlashTrayTimer.Tag, c.image) << c.body;
    EXPECT_NE(view.console.back().find(c.link), std::string::npos) << c.body;
    for (Timer* timer : {&ravo->IPWatcher, &ravo->ExternalIPWatcher, &ravo->RetryUpdateTimerObject,
                         &ravo->RetryGrabberTimer, &ravo->RetryHostLookupTimer}) {
      EXPECT_FALSE(timer->Enabled()) << c.body;
    }
    EXPECT_FALSE(ravo->UpdateAll.Enabled()) << c.body;
  }
  // Another result code changes nothing and says nothing.
  ravo->LoadHostList("a|");
  const std::size_t said = view.console.size();
  Request(0, "x:05");
  EXPECT_EQ(Shape(), "||[a]");
  EXPECT_EQ(view.console.size(), said + 1);  // only the start message
  EXPECT_FALSE(ravo->RetryHostLookupTimer.Enabled());
}

// Requests that were on their way when the account was refused (an address
// check, an update batch, a host list request waiting for its client) answer
// afterwards: none of them restarts a stopped timer or asks for the list again.
TEST_F(HostListTest, RequestsInFlightDuringARefusalStayQuiet) {
  const struct {
    const char* name;
    std::string address;
    int addressError;
    int updateError;
  } cases[] = {
      {"new address, failed batch", "5.6.7.8", 0, 10061},
      {"failed check, failed batch", "", 10060, 10060},
      {"new address, schedule refusal", "5.6.7.8", 0, kScheduleRefused},
  };
  for (const auto& c : cases) {
    MakeController({});
    Timer* const stopped[] = {&ravo->IPWatcher, &ravo->ExternalIPWatcher, &ravo->RetryUpdateTimerObject,
                              &ravo->RetryGrabberTimer, &ravo->RetryHostLookupTimer};
    requests.clear();
    script.clear();  // nothing is answered until the test says so
    ravo->LoadHostList("a|");
    globals->Registry.WriteString("Checked", "a|");
    ravo->ApplyCheckedItems();
    ravo->CheckPublicAddress();
    ravo->UpdateAllTimer();
    ravo->RequestHostList();
    ASSERT_EQ(requests, (std::vector<std::string>{"/ip.php", "/ravoupdate.php", "/list-hosts.php"})) << c.name;
    // The refusal arrives while a second host list request waits behind the first.
    Loop::Post([&] {
      *ravo->HostLookup.RcvdStream = "badauth:3";
      ravo->HostLookup.OnRequestDone(ravo->HostLookup, HttpRequest::Get, 0);
    });
    ravo->RequestHostList();
    ASSERT_FALSE(ravo->HostLookup.Busy()) << c.name;
    const std::size_t said = view.console.size();
    *ravo->IPGrabber.RcvdStream = c.address;
    ravo->IPGrabber.OnRequestDone(ravo->IPGrabber, HttpRequest::Get, c.addressError);
    engine->UpdateClient.OnRequestDone(engine->UpdateClient, HttpRequest::Get, c.updateError);
    Pump();
    EXPECT_EQ(Count("/list-hosts.php"), 1u) << c.name;
    for (Timer* timer : stopped) EXPECT_FALSE(timer->Enabled()) << c.name;
    EXPECT_FALSE(ravo->UpdateAll.Enabled()) << c.name;
    EXPECT_EQ(view.console.size(), said) << c.name;  // no retry is announced
    EXPECT_FALSE(ravo->IPGrabber.Busy()) << c.name;
    EXPECT_FALSE(engine->UpdateClient.Busy()) << c.name;
    // The user's own request after the refusal is sent.
    ravo->RefreshHostList1Click();
    EXPECT_EQ(Count("/list-hosts.php"), 2u) << c.name;
    ravo->HostLookup.RcvdStream.reset();
  }
}

TEST_F(HostListTest, FailuresShowTheStoredListAndRetry) {
  const struct {
    int error;
    std::string body;
  } cases[] = {
      {10061, ""},
      {kNoConnectionAdapter, ""},
      {0, ""},
      {0, "alpha|beta|\r\n"},  // no closing bar
      {0, "x:5a"},
  };
  for (const auto& c : cases) {
    engine->ResetRetryDelay();
    ravo->ResetHostList();
    globals->Registry.WriteString("Hosts", "alpha|beta|");
    globals->Registry.WriteString("Checked", "beta|");
    Request(c.error, c.body);
    EXPECT_EQ(Shape(), "||[alpha][beta]") << c.body;
    EXPECT_TRUE(ravo->FindUpdateItem("beta", false)->Row->Checked) << c.body;
    EXPECT_EQ(ravo->RetryHostLookupTimer.Interval(), 60000u) << c.body;
    EXPECT_TRUE(ravo->RetryHostLookupTimer.Enabled()) << c.body;
    EXPECT_NE(view.console.back().find(text::kHostListFailed + "60" + text::kHostListFailedTail), std::string::npos);
    EXPECT_NE(view.console.back().find("<a name=\"altport\""), std::string::npos);
    EXPECT_FALSE(ravo->UpdateAll.Enabled());
  }
  // With rows shown, a failure leaves them as they are.
  ravo->FindUpdateItem("alpha", false)->Row->Caption = "kept";
  Request(10061, "");
  EXPECT_EQ(Shape(), "||[kept=alpha][beta]");
}

// A user's refresh ignores the access schedule, and so does its retry.
TEST_F(HostListTest, RefreshIgnoresTheScheduleAndSoDoesItsRetry) {
  engine->SetUseSchedule(true);
  engine->WriteSchedule(std::string(200, '\0'));
  script["/list-hosts.php"] = {10061, ""};
  ravo->RefreshHostList1Click();
  Pump();
  EXPECT_EQ(Count("/list-hosts.php"), 1u);
  EXPECT_EQ(ravo->RetryHostLookupTimer.Tag, 0);
  ravo->RetryHostLookupTimerTimer();
  Pump();
  EXPECT_EQ(Count("/list-hosts.php"), 2u);
  ravo->RetryHostLookupTimerTimer();  // the retry of a retry too
  Pump();
  EXPECT_EQ(Count("/list-hosts.php"), 3u);
  ravo->RetryHostLookupTimer.Stop();
  ravo->RequestHostList();  // an automatic request: refused by the schedule
  Pump();
  EXPECT_EQ(Count("/list-hosts.php"), 3u);
}

TEST_F(HostListTest, CheckMarksRule) {
  ravo->LoadHostList("g,a|h1|h2|");
  ravo->ApplyCheckedItems();
  THostRow& h1 = *ravo->FindUpdateItem("h1", false)->Row;
  THostRow& h2 = *ravo->FindUpdateItem("h2", false)->Row;
  THostRow& g = *ravo->FindUpdateItem("g", true)->Row;
  ravo->SetRowChecked(h2, true);
  EXPECT_EQ(Checked(), "h2|");
  EXPECT_EQ(h2.StateImage, kImageWaiting);
  EXPECT_TRUE(h2.Item->Client);  // updated alone, at once
  EXPECT_EQ(QueryOf(urls.back()), "username=user&pass=p%40ss&h[]=h2");
  ravo->SetRowChecked(g, true);
  EXPECT_EQ(Checked(), "g|h2|");  // row order
  ravo->SetRowChecked(h2, false);
  EXPECT_EQ(Checked(), "g|");
  EXPECT_EQ(h2.StateImage, kImageUnchecked);
  ravo->SetRowChecked(*ravo->HostHeaderRow(), true);  // a header never stays checked
  EXPECT_FALSE(ravo->HostHeaderRow()->Checked);
  // While the rows are rebuilt, a check starts no update of its own.
  ravo->CheckTriggersUpdate = false;
  ravo->SetRowChecked(h1, true);
  EXPECT_FALSE(h1.Item->Client);
  EXPECT_EQ(Checked(), "g|h1|");
}

TEST_F(HostListTest, CheckAllUpdatesEverythingIgnoringTheScheduleAndUncheckAllStores) {
  ravo->LoadHostList("g,a|h1|h2|");
  ravo->ApplyCheckedItems();
  engine->RefusalHour = 5;
  ravo->CheckAllItems1Click();
  EXPECT_EQ(Checked(), "g|h1|h2|");
  EXPECT_EQ(engine->RefusalHour, -1);
  EXPECT_EQ(ravo->UpdateAll.Tag, 0);
  EXPECT_TRUE(ravo->UpdateAll.Enabled());
  for (const auto& row : ravo->Rows()) EXPECT_FALSE(row.Item && row.Item->Client);
  ravo->UncheckAllItems1Click();
  EXPECT_EQ(Checked(), "");
  for (const auto& row : ravo->Rows()) EXPECT_FALSE(row.Checked);
}

TEST_F(HostListTest, RetryCollectsTheCheckedRowsThatFailedOrWereRefused) {
  ravo->LoadHostList("a|b|c|d|");
  globals->Registry.WriteString("Checked", "a|b|c|");
  ravo->ApplyCheckedItems();
  ravo->FindUpdateItem("a", false)->Row->StateImage = kImageRetry;
  ravo->FindUpdateItem("b", false)->Row->StateImage = kImageUpdated;
  ravo->FindUpdateItem("c", false)->Row->StateImage = kImageScheduled;
  ravo->FindUpdateItem("d", false)->Row->StateImage = kImageRetry;  // not checked
  script["/ravoupdate.php"] = {0, "a:1\r\nc:1"};
  ravo->RetryUpdateTimerTimer();
  Pump();
  EXPECT_EQ(QueryOf(urls.back()), "username=user&pass=p%40ss&h[]=c&h[]=a");
  EXPECT_EQ(view.console[view.console.size() - 3], text::kUpdatingAllChecked);
}

// A new host list while an update round is still sending its batches ends
// that round instead of touching the items it destroyed.
TEST_F(HostListTest, RowsRebuiltDuringAnUpdateRoundEndTheRound) {
  std::string names;
  for (int i = 0; i < 3; ++i) names += std::string(700, static_cast<char>('a' + i)) + "|";
  ravo->LoadHostList(names);
  globals->Registry.WriteString("Checked", names);
  ravo->ApplyCheckedItems();
  script["/ravoupdate.php"] = {0, ""};
  script["/list-hosts.php"] = {0, "fresh|"};
  // The new list arrives after the first batch went out.
  onRequest = [this](const std::string& path) {
    if (path == "/ravoupdate.php" && Count(path) == 1) Loop::Post([this] { ravo->RequestHostList(); });
  };
  ravo->UpdateAllTimer();
  Pump();
  EXPECT_EQ(Shape(), "||[fresh]");
  EXPECT_EQ(Count("/ravoupdate.php"), 1u);
}

}  // namespace
}  // namespace ravo

namespace ravo {
namespace {

class ListMenuTest : public test::ControllerTest {};

TEST_F(ListMenuTest, EntriesFollowTheChecksAndTheBusyState) {
  using Menu = TRavo::TListMenu;
  auto state = [&] {
    const Menu menu = ravo->PopupMenu1Popup();
    return std::vector<bool>{menu.updateNow, menu.refreshHosts, menu.checkAll, menu.uncheckAll};
  };
  // Only the header rows: all of them are "checked" and none is.
  EXPECT_EQ(state(), (std::vector<bool>{true, true, false, false}));
  ravo->LoadHostList("a|b|");
  EXPECT_EQ(state(), (std::vector<bool>{true, true, true, false}));
  ravo->SetRowChecked(*ravo->FindUpdateItem("a", false)->Row, true);
  EXPECT_EQ(state(), (std::vector<bool>{true, true, true, true}));
  ravo->CheckAllItems1Click();
  EXPECT_EQ(state(), (std::vector<bool>{true, true, false, true}));
  // A request starting disables all four; 500 ms after its end they return.
  script["/list-hosts.php"] = {10061, ""};
  ravo->RequestHostList();
  EXPECT_EQ(state(), (std::vector<bool>{false, false, false, false}));
  Pump();
  EXPECT_TRUE(ravo->EnableEditTimer().Enabled());
  EXPECT_EQ(ravo->EnableEditTimer().Interval(), 500u);
  ravo->EnableEditTimer().OnTimer();
  EXPECT_EQ(state(), (std::vector<bool>{true, true, false, true}));
}

TEST(MemberCount, HitOverTheNumberOrItsParenthesis) {
  // "team (" is 36 pixels wide, "team (12)" 54; the label starts at 20.
  const struct {
    int x;
    bool over;
  } cases[] = {{60, false}, {61, true}, {75, true}, {77, true}, {78, false}};
  for (const auto& c : cases) EXPECT_EQ(TRavo::OverMemberCount(c.x, 20, 36, 54), c.over) << c.x;
}

}  // namespace
}  // namespace ravo
