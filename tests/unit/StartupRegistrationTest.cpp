// The start-up registrations of TGlobals.  The shortcut name rule and the
// one-level folder removal run in both builds (real links and files under
// Wine); the service sequences and the Startup shortcut run natively against
// the recording stand-ins of the platform layer.  (tests/win32/ has the real
// control manager and the real Startup folder.)
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Identity.h"
#include "platform/Loop.h"
#include "platform/Shell.h"
#include "support/Fixtures.h"

#ifndef _WIN32
#include "platform/posix/SystemRecord.h"
#endif

namespace ravo {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

using StartupRegistration = test::SettingsTest;

TEST_F(StartupRegistration, ShortcutNameGetsLnkUnlessItEndsInExactlyThat) {
  const struct {
    const char* given;
    const char* written;
  } cases[] = {
      {"plain", "plain.lnk"},
      {"done.lnk", "done.lnk"},
      {"upper.LNK", "upper.LNK.lnk"},  // the comparison is case-sensitive
      {"mixed.Lnk", "mixed.Lnk.lnk"},
      {"inner.lnk.txt", "inner.lnk.txt.lnk"},
      {"nk", "nk.lnk"},  // shorter than the extension
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    test::ScratchFolder scratch("shortcut-name");
    EXPECT_EQ(globals->CreateShortcut(ExecutablePath(), scratch.Folder() + c.given, 0, "", "", "d"), 0);
    EXPECT_EQ(Names(scratch.Path()), std::vector<std::string>{c.written});
  }
}

TEST_F(StartupRegistration, DeleteDirectoryRemovesOneLevel) {
  test::ScratchFolder scratch("delete-directory");
  const fs::path flat = scratch.Path() / "flat";
  const fs::path nested = scratch.Path() / "nested";
  for (const auto& folder : {flat, nested}) {
    fs::create_directories(folder);
    test::WriteFile(folder / "a.txt", "a");
    test::WriteFile(folder / ".b", "b");
    test::WriteFile(folder / "c", "");
  }
  fs::create_directories(nested / "sub");
  test::WriteFile(nested / "sub" / "kept.txt", "kept");

  EXPECT_TRUE(globals->DeleteDirectory(flat.string()));
  EXPECT_FALSE(fs::exists(flat));

  // The files go; the subfolder with its file stays, and so does the folder.
  EXPECT_FALSE(globals->DeleteDirectory(nested.string()));
  EXPECT_EQ(Names(nested), std::vector<std::string>{"sub"});
  EXPECT_EQ(Names(nested / "sub"), std::vector<std::string>{"kept.txt"});

  EXPECT_FALSE(globals->DeleteDirectory((scratch.Path() / "missing").string()));
}

#ifndef _WIN32

// The recording stand-ins: a fresh NT system with an administrator, and the
// program's service name.
class Registration : public test::SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    ResetSystemRecord();
    TheSystemRecord().winNT = true;
    TheSystemRecord().admin = true;
  }
  void TearDown() override {
    ResetSystemRecord();
    Loop::ResetTerminating();
    SettingsTest::TearDown();
  }
  static SystemRecord& System() { return TheSystemRecord(); }
  static void Have(bool installed, bool running) {
    if (!installed) return;
    System().services["VarnelRavoService"].state =
        running ? SystemRecord::State::Running : SystemRecord::State::Stopped;
  }
  static bool Installed() { return System().services.count("VarnelRavoService") > 0; }
  static bool Running() {
    return Installed() && System().services["VarnelRavoService"].state == SystemRecord::State::Running;
  }
};

const std::string kInstallDefault =
    "InstallService VarnelRavoService \"" + ExecutablePath() + "\" -service";
const std::string kStop = "StopService VarnelRavoService";
const std::string kLaunch = "LaunchService VarnelRavoService";
const std::string kUninstall = "UninstallService VarnelRavoService";
const std::string kFailureActions = "SetServiceFailureActions VarnelRavoService";

TEST_F(Registration, ServiceSequences) {
  using Sequence = void (TGlobals::*)() const;
  const Sequence on = &TGlobals::TurnServiceModeOn;
  const Sequence off = &TGlobals::TurnServiceModeOff;
  const Sequence remove = &TGlobals::RemoveRegistration;
  const struct {
    const char* name;
    Sequence sequence;
    bool winNT, admin, installed, running;
    std::vector<std::string> calls;
    bool installedAfter, runningAfter;
  } cases[] = {
      {"on, not installed: installed and started", on, true, true, false, false,
       {kInstallDefault, kFailureActions, kLaunch}, true, true},
      // A stop that takes a few queries: the start waits for it, so the
      // service runs again afterwards.
      // A registration made before there were failure actions gets them.
      {"on, running: restarted", on, true, true, true, true, {kStop, kFailureActions, kLaunch}, true, true},
      {"on, installed and stopped: started", on, true, true, true, false, {kStop, kFailureActions, kLaunch}, true,
       true},
      {"on, not NT", on, false, true, false, false, {}, false, false},
      {"on, not administrator", on, true, false, true, false, {}, true, false},
      {"off, running: stopped and uninstalled", off, true, true, true, true, {kStop, kUninstall}, false, false},
      {"off, installed and stopped: left in place", off, true, true, true, false, {}, true, false},
      {"off, not installed", off, true, true, false, false, {}, false, false},
      {"off, not NT", off, false, true, true, true, {}, true, true},
      {"off, not administrator", off, true, false, true, true, {}, true, true},
      {"remove, running", remove, true, true, true, true, {kStop, kUninstall}, false, false},
      {"remove, installed and stopped", remove, true, true, true, false, {kUninstall}, false, false},
      {"remove, not installed", remove, true, true, false, false, {}, false, false},
      // No rights test of its own: the control manager refuses a user without them.
      {"remove, not administrator", remove, true, false, true, true, {kStop, kUninstall}, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetSystemRecord();
    System().winNT = c.winNT;
    System().admin = c.admin;
    System().stopQueries = 3;
    Have(c.installed, c.running);
    (globals.get()->*c.sequence)();
    EXPECT_EQ(System().calls, c.calls);
    EXPECT_EQ(Installed(), c.installedAfter);
    EXPECT_EQ(Running(), c.runningAfter);
  }
  // The default registration's command line quotes the executable's path;
  // a crashed service comes back after a minute, twice, then stays stopped,
  // the count starting over after a day.
  ResetSystemRecord();
  System().winNT = System().admin = true;
  globals->TurnServiceModeOn();
  const auto& service = System().services["VarnelRavoService"];
  EXPECT_EQ(service.commandLine, "\"" + ExecutablePath() + "\" -service");
  EXPECT_EQ(service.restartDelays, (std::vector<unsigned>{60000, 60000}));
  EXPECT_EQ(service.resetSeconds, 86400u);
}

TEST_F(Registration, ServiceThatDoesNotStopIsWaitedForNoLongerThanTheBound) {
  Have(true, true);
  System().stopQueries = 1000000;
  globals->ServiceStopWait = 300;
  const auto before = std::chrono::steady_clock::now();
  globals->TurnServiceModeOn();
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2));
  // The start came after the bound and was refused: the service is still stopping.
  EXPECT_EQ(System().calls, (std::vector<std::string>{kStop, kFailureActions, kLaunch}));
  EXPECT_FALSE(Running());
}

TEST_F(Registration, RetiredVersionRemovesTheRegistration) {
  test::ScratchFolder folder("retired-registration");
  EngineSetup setup;
  setup.logFolder = setup.fallbackLogFolder = folder.Folder();
  TRavoGlobals engine(*globals, std::move(setup));
  Have(true, true);
  engine.RetireClientVersion(engine.UpdateClient);
  EXPECT_EQ(System().calls, (std::vector<std::string>{kStop, kUninstall}));
  EXPECT_FALSE(Installed());
}

TEST_F(Registration, StartupShortcutOnTwiceOffTwice) {
  test::ScratchFolder startup("startup-folder");
  {
    Registry shellFolders;
    shellFolders.SetRoot(RegistryRoot::CurrentUser);
    ASSERT_TRUE(shellFolders.OpenKey("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", true));
    shellFolders.WriteString("Startup", startup.Path().string());
  }
  const fs::path link = startup.Path() / "Varnel Ravo.lnk";
  EXPECT_EQ(globals->StartupShortcutPath(), link.string());

  // The stand-in link is its fields, one a line.
  const std::string expected = ExecutablePath() + "\n\nVarnel Ravo\n\n0\n";
  globals->SetRunAtStartup(true);
  EXPECT_EQ(test::ReadFile(link), expected);
  test::WriteFile(link, "stale");
  globals->SetRunAtStartup(true);
  EXPECT_EQ(test::ReadFile(link), expected);
  EXPECT_EQ(System().calls, std::vector<std::string>(2, "SaveShellLink " + link.string()));

  test::WriteFile(startup.Path() / "Other.lnk", "other");
  globals->SetRunAtStartup(false);
  EXPECT_EQ(Names(startup.Path()), std::vector<std::string>{"Other.lnk"});
  globals->SetRunAtStartup(false);
  EXPECT_EQ(Names(startup.Path()), std::vector<std::string>{"Other.lnk"});
}

// Without a Startup folder no shortcut is written anywhere (a bare name would
// land at the root of the current drive).
TEST_F(Registration, NoStartupFolderNoShortcut) {
  EXPECT_EQ(globals->GetShellFolder("Startup"), "");
  EXPECT_EQ(globals->StartupShortcutPath(), "");
  globals->SetRunAtStartup(true);
  globals->SetRunAtStartup(false);
  EXPECT_TRUE(System().calls.empty());
}

#endif  // _WIN32

}  // namespace
}  // namespace ravo
