/*
 * Exercises how the engine starts an HTTP request: refusal on a loopback connection adapter,
 * proxy, alternate port and local binding taken from the settings, HTTPS with a configured port,
 * the schedule switch, the desktop's edit buttons, and the autodial switch parked in the current
 * user's Internet Settings key. SetUp builds a fresh engine whose get-start hook counts each
 * started get and runs onGet, so a test can read the registry at the very moment the get begins. A
 * done handler records each error code, so a refused request shows as a code while gets stays
 * zero.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "support/Fixtures.h"
#include "support/RecordingView.h"

namespace ravo {
namespace {

class ConnectionTest : public test::EngineTest {
 protected:
  // Replaces the base fixture's engine with one built from a setup whose log folders and get-start
  // hook belong to this test.
  void SetUp() override {
    EngineTest::SetUp();
    engine.reset();
    EngineSetup setup;
    setup.logFolder = folder->Folder();
    setup.fallbackLogFolder = folder->Folder();
    setup.startGet = [this](HttpClient& started) {
      ++gets;
      if (onGet) onGet(started);
    };
    engine = std::make_unique<TRavoGlobals>(*globals, std::move(setup));
    client.OnRequestDone = [this](HttpClient&, HttpRequest, int error) { codes.push_back(error); };
    client.URL = engine->ServerUrl("/ip.php");
    // The autodial values live in the shared Internet Settings key, so they are removed before and
    // after each test to keep one run from steering another.
    ClearInternetSettings();
  }
  void TearDown() override {
    ClearInternetSettings();
    EngineTest::TearDown();
  }
  static void ClearInternetSettings() {
    Registry registry;
    registry.SetRoot(RegistryRoot::CurrentUser);
    if (registry.OpenKey(std::string(kInternetSettingsPath), true)) {
      registry.DeleteValue("EnableAutodial");
      registry.DeleteValue("OldEnableAutodial");
    }
  }
  static Registry& InternetSettings(Registry& registry) {
    registry.SetRoot(RegistryRoot::CurrentUser);
    registry.OpenKey(std::string(kInternetSettingsPath), true);
    return registry;
  }

  HttpClient client;
  std::vector<int> codes;
  int gets = 0;
  std::function<void(HttpClient&)> onGet;
};

// Skipped where the adapter list has no loopback entry; otherwise the request ends at once with
// code 667 and no get starts.
TEST_F(ConnectionTest, ConnectionAdapterOnLoopbackRefusesWith667) {
  const auto& list = engine->AdapterList(false);
  const auto loopback = std::find(list.begin(), list.end(), "127.0.0.1");
  if (loopback == list.end()) GTEST_SKIP() << "no loopback entry in the adapter list here";
  engine->SetConAdapter(static_cast<int>(loopback - list.begin()));
  engine->StartRequest(client, false);
  EXPECT_EQ(codes, std::vector<int>{667});
  EXPECT_EQ(gets, 0);
}

TEST_F(ConnectionTest, ProxyAltPortAndBindingComeFromTheSettings) {
  globals->SetProxyUsername("proxyuser");  // without a proxy host: direct
  globals->SetProxyPassword("pw");
  globals->SetAltPort(true);
  client.URL = "http://127.0.0.2:8245/ravoupdate.php?request=8245";
  client.LocalAddr = "10.1.1.1";
  engine->StartRequest(client, false);
  EXPECT_EQ(gets, 1);
  EXPECT_TRUE(codes.empty());
  EXPECT_EQ(client.URL, "http://127.0.0.2:80/ravoupdate.php?request=8245");  // the first only
  EXPECT_EQ(client.LocalAddr, "0.0.0.0");
  EXPECT_EQ(client.Proxy, "");
  EXPECT_EQ(client.ProxyPort, "8080");
  EXPECT_EQ(client.ProxyUsername, "proxyuser");
  EXPECT_EQ(client.ProxyPassword, "pw");
}

// With the secure connection on, the update server is asked over HTTPS on
// 443 or the port the test value gives (only a port number counts), and the
// alternate port changes nothing, not even a "8245" inside the query.
TEST_F(ConnectionTest, TheSecureConnectionAsksTheServerOverHttps) {
  globals->Registry.WriteString("UpdateServer", "127.0.0.2");
  EXPECT_EQ(engine->ServerUrl("/ip.php"), "http://127.0.0.2:8245/ip.php");
  globals->SetSecureConnection(true);
  // Rows are written one after another without deleting, so the absent case must come first; "0",
  // "65536", "44x" and "" all fall back to 443.
  const struct {
    const char* value;  // nullptr: absent
    const char* url;
  } rows[] = {
      {nullptr, "https://127.0.0.2:443/ip.php"}, {"8443", "https://127.0.0.2:8443/ip.php"},
      {"0", "https://127.0.0.2:443/ip.php"},     {"65536", "https://127.0.0.2:443/ip.php"},
      {"44x", "https://127.0.0.2:443/ip.php"},   {"", "https://127.0.0.2:443/ip.php"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.value ? row.value : "absent");
    if (row.value) globals->Registry.WriteString(std::string(kSecurePortValue), row.value);
    EXPECT_EQ(engine->ServerUrl("/ip.php"), row.url);
  }
  // The alternate port leaves an HTTPS URL unchanged.
  globals->SetAltPort(true);
  client.URL = "https://127.0.0.2:443/ravoupdate.php?request=8245";
  engine->StartRequest(client, false);
  EXPECT_EQ(client.URL, "https://127.0.0.2:443/ravoupdate.php?request=8245");
}

// Every request reads the schedule switch, creating it when missing, also one
// that does not obey the schedule.
TEST_F(ConnectionTest, ScheduleSwitchIsReadOnEveryRequest) {
  // Both calls create the switch as false, and gets reaching 2 shows neither request was held
  // back.
  for (const bool obeySchedule : {false, true}) {
    globals->Registry.DeleteValue("UseScheduleList");
    engine->StartRequest(client, obeySchedule);
    EXPECT_TRUE(globals->Registry.ValueExists("UseScheduleList")) << obeySchedule;
    EXPECT_EQ(globals->Registry.ReadBool("UseScheduleList"), false);
  }
  EXPECT_EQ(gets, 2);
}

// Starting a request disables the buttons and stops the timer that would enable them again.
TEST_F(ConnectionTest, DesktopDisablesTheEditButtonsWhileARequestStarts) {
  test::RecordingView view;
  TRavo ravo(*engine, view);
  ravo.EnableEditTimer().Start();
  engine->StartRequest(client, false);
  EXPECT_FALSE(view.buttonsEnabled);
  EXPECT_FALSE(ravo.EnableEditTimer().Enabled());
}

TEST_F(ConnectionTest, AutodialSwitchIsParkedOnlyWhileTheGetStarts) {
  {
    Registry registry;
    InternetSettings(registry).WriteInteger("EnableAutodial", 1);
  }
  std::string during;
  onGet = [&](HttpClient&) {
    Registry registry;
    InternetSettings(registry);
    during = std::to_string(registry.ValueExists("EnableAutodial")) + std::to_string(registry.ValueExists("OldEnableAutodial")) +
             std::to_string(registry.ReadInteger("OldEnableAutodial").value_or(-1));
  };
  engine->StartRequest(client, false);
  // During the get EnableAutodial is gone and OldEnableAutodial holds its 1; afterwards the
  // original name and value are back.
  EXPECT_EQ(during, "011");
  Registry registry;
  InternetSettings(registry);
  EXPECT_EQ(registry.ReadInteger("EnableAutodial"), 1);
  EXPECT_FALSE(registry.ValueExists("OldEnableAutodial"));
  // The settings object is back on its own key.
  EXPECT_EQ(globals->Registry.Root(), RegistryRoot::CurrentUser);
  EXPECT_EQ(globals->Registry.CurrentPath(), globals->KeyPath);
  EXPECT_TRUE(globals->Registry.ValueExists("AltPort"));
}

TEST_F(ConnectionTest, AutodialSwitchStaysWhenBothNamesExistOrDialingIsAllowed) {
  {
    Registry registry;
    InternetSettings(registry);
    registry.WriteInteger("EnableAutodial", 1);
    registry.WriteInteger("OldEnableAutodial", 0);
  }
  std::string during;
  onGet = [&](HttpClient&) {
    Registry registry;
    InternetSettings(registry);
    during += std::to_string(registry.ValueExists("EnableAutodial")) +
              std::to_string(registry.ValueExists("OldEnableAutodial"));
  };
  engine->StartRequest(client, false);
  engine->SetAllowAutodial(true);
  {
    Registry registry;
    InternetSettings(registry).DeleteValue("OldEnableAutodial");
  }
  engine->StartRequest(client, false);
  // First request: both names exist, so nothing moves ("11"); second: dialing allowed, so
  // EnableAutodial stays alone ("10").
  EXPECT_EQ(during, "1110");
}

}  // namespace
}  // namespace ravo
