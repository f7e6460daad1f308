// The uninstall command.  The batch file's text runs in both builds; the
// sequence runs natively against the recording stand-ins of the platform layer
// (message boxes answered from a queue, desktop windows of pretended processes,
// the control manager, the in-memory registry) on real files in a scratch
// folder.  (tests/win32/ and tests/install/ run it under Wine.)
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "app/Program.h"
#include "app/Uninstall.h"
#include "core/Constants.h"
#include "platform/Shell.h"
#include "support/Fixtures.h"

#ifndef _WIN32
#include "platform/posix/SystemRecord.h"
#endif

namespace ravo {
namespace {

namespace fs = std::filesystem;

// The whole file, written out: the folder and the name quoted with "%"
// doubled, the bounded wait, and the last steps on the line that deletes the
// batch file.
TEST(UninstallBatch, LinesForEveryKindOfName) {
  const struct {
    const char* name;
    BatchNames names;
    std::string chcp, folder, file;
  } cases[] = {
      {"plain", {"C:\\Program Files\\Varnel Ravo", "ravo.exe", 0}, "", "\"C:\\Program Files\\Varnel Ravo\\\"",
       "\"ravo.exe\""},
      // The interpreter would expand %PATH% and drop a lone %.
      {"percent", {"D:\\50%\\%PATH%", "r%a.exe", 0}, "", "\"D:\\50%%\\%%PATH%%\\\"", "\"r%%a.exe\""},
      // Inside quotes these mean nothing to the interpreter.
      {"signs", {"E:\\a & b ^ (c) !d", "x&y.exe", 0}, "", "\"E:\\a & b ^ (c) !d\\\"", "\"x&y.exe\""},
      // Code page 950 bytes pass unchanged, a second byte 0x5C included ("功"
      // is A5 5C, "許" B3 5C).
      {"cp950", {"C:\\\xb3\x5c\\\xa5\x5c", "\xa5\x5c.exe", 0}, "", "\"C:\\\xb3\x5c\\\xa5\x5c\\\"",
       "\"\xa5\x5c.exe\""},
      // A system whose console reads another code page is told which one.
      {"code page", {"C:\\T\xf6\xf6ls", "ravo.exe", 1252}, "chcp 1252 >nul\r\n", "\"C:\\T\xf6\xf6ls\\\"",
       "\"ravo.exe\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(UninstallBatch(c.names), "@ECHO OFF\r\n" + c.chcp + "cd " + c.folder +
                                           "\r\n"
                                           "set tries=0\r\n"
                                           ":BEGIN\r\n"
                                           "del " + c.file + "\r\n"
                                           "if not exist " + c.file + " goto GONE\r\n"
                                           "set /a tries+=1\r\n"
                                           "if %tries% GEQ 60 goto END\r\n"
                                           "ping -n 2 127.0.0.1 >nul\r\n"
                                           "goto BEGIN\r\n"
                                           ":GONE\r\n"
                                           "del Events.log\r\n"
                                           "del ReadMe.txt\r\n"
                                           ":END\r\n"
                                           "del Rem.bat & cd .. & rmdir " + c.folder + "\r\n");
  }
}

#ifndef _WIN32

constexpr const char* kConfirm =
    "Are you sure you wish to uninstall Varnel Ravo v2.1.5?  This will remove all files and settings used by this "
    "application and dynamic updates will no longer be performed.";
constexpr const char* kAdministratorRequired =
    "Because the Varnel Ravo Service is installed, to continue uninstalling you will need to log in as a system "
    "administror.  Please do so if you wish to continue uninstaltion.";
constexpr const char* kStillRunning =
    "Varnel Ravo is still running and could not be closed.  Uninstallation has stopped before removing any "
    "files or settings.  Please close Varnel Ravo and uninstall again.";
constexpr const char* kServiceStillRunning =
    "The Varnel Ravo Service is still running and could not be stopped.  Uninstallation has stopped before "
    "removing any files or settings.  Please stop the service and uninstall again.";
constexpr const char* kComplete = "Uninstall complete.";
const std::string kStop = "StopService VarnelRavoService";
const std::string kDelete = "UninstallService VarnelRavoService";
const std::string kQuit = "SendToDesktopWindow 12189";

// An installed program: its folder with the executable and the read-me, the
// Startup shortcut, the Programs menu folder, the settings under both roots,
// the uninstall entry, a running service, on NT for an administrator.
class UninstallSequence : public test::SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    ResetSystemRecord();
    System().winNT = true;
    System().admin = true;
    System().services["VarnelRavoService"].state = SystemRecord::State::Running;

    fs::create_directories(program);
    fs::create_directories(startup);
    fs::create_directories(menu);
    test::WriteFile(program / "ravo.exe", "exe");
    test::WriteFile(program / "ReadMe.txt", "read me");
    test::WriteFile(startup / "Varnel Ravo.lnk", "link");
    test::WriteFile(menu / "Varnel Ravo.lnk", "link");
    test::WriteFile(menu / "Uninstall Varnel Ravo.lnk", "link");
    Registry shellFolders;
    shellFolders.SetRoot(RegistryRoot::CurrentUser);
    shellFolders.OpenKey("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", true);
    shellFolders.WriteString("Startup", startup.string());
    shellFolders.WriteString("Programs", (scratch.Path() / "Programs").string());
    for (auto root : {RegistryRoot::LocalMachine, RegistryRoot::CurrentUser}) {
      Registry settings;
      settings.SetRoot(root);
      settings.OpenKey(std::string(kKeyPath) + "\\Tasks\\0", true);
      settings.WriteString("Name", "task");
    }
    Registry entry;
    entry.SetRoot(RegistryRoot::LocalMachine);
    entry.OpenKey(std::string(kUninstallKeyPath), true);
    entry.WriteString("DisplayName", "Varnel Ravo");

    globals = std::make_unique<TGlobals>(RegistryRoot::LocalMachine);
    setup.executablePath = program / "ravo.exe";
    setup.args = {"-uninstall"};
    setup.quitWait = 300;
  }
  void TearDown() override {
    ResetSystemRecord();
    SettingsTest::TearDown();
  }
  static SystemRecord& System() { return TheSystemRecord(); }
  // A desktop copy that closes its window on WM_REMOTE_QUIT; `title` other
  // than the program's is another version's.
  SystemRecord::Window& Copy(const std::string& title = "Varnel Ravo v2.1.5") {
    SystemRecord::Window window;
    window.className = "TRavo";
    window.title = title;
    window.closesOn = 12189;
    return System().windows.emplace_back(std::move(window));
  }
  static bool KeyExists(RegistryRoot root, std::string_view path) {
    Registry registry;
    registry.SetRoot(root);
    return registry.KeyExists(std::string(path));
  }
  // Everything the sequence removes, as it stands now.
  std::vector<bool> Installed() const {
    return {KeyExists(RegistryRoot::LocalMachine, "Software\\Tranmoor\\Ravo"),
            KeyExists(RegistryRoot::LocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\VarnelNet Ravo"),
            fs::exists(startup / "Varnel Ravo.lnk"), fs::exists(menu), System().services.count("VarnelRavoService") > 0};
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const auto& message : System().messages) texts.push_back(message.text);
    return texts;
  }

  test::ScratchFolder scratch{"uninstall"};
  const fs::path program = scratch.Path() / "Program Files" / "Varnel Ravo";
  const fs::path startup = scratch.Path() / "Startup";
  const fs::path menu = scratch.Path() / "Programs" / "Varnel";
  UninstallSetup setup;
  const std::vector<bool> kAll = {true, true, true, true, true};
  const std::vector<bool> kNone = {false, false, false, false, false};
};

TEST_F(UninstallSequence, AnsweredYesRemovesEverythingInOrderAndStartsTheBatch) {
  // Two copies run; each closes on the quit message, and when it does nothing
  // has been removed yet, the service not even stopped.
  std::vector<std::vector<bool>> seenByCopies;
  std::vector<SystemRecord::State> serviceSeenByCopies;
  for (int i = 0; i < 2; ++i) {
    Copy().onMessage = [&](unsigned) {
      seenByCopies.push_back(Installed());
      serviceSeenByCopies.push_back(System().services["VarnelRavoService"].state);
    };
  }
  Copy("Varnel Ravo v2.1.4");  // another version: not found, not closed
  System().answers = {MessageAnswer::Yes};

  Uninstall(*globals, setup);

  EXPECT_EQ(System().calls, (std::vector<std::string>{"ShowMessage " + std::string(kConfirm), kQuit, kQuit, kStop,
                                                      kDelete, "ShowMessage " + std::string(kComplete),
                                                      "StartBatchFile Rem.bat in " + program.string()}));
  EXPECT_EQ(seenByCopies, (std::vector<std::vector<bool>>{kAll, kAll}));
  EXPECT_EQ(serviceSeenByCopies,
            (std::vector<SystemRecord::State>{SystemRecord::State::Running, SystemRecord::State::Running}));
  ASSERT_EQ(System().windows.size(), 1u);
  EXPECT_EQ(System().windows[0].title, "Varnel Ravo v2.1.4");

  EXPECT_EQ(Installed(), kNone);
  EXPECT_TRUE(fs::exists(menu.parent_path()));  // only "Varnel" goes
  EXPECT_TRUE(KeyExists(RegistryRoot::CurrentUser, "Software\\Tranmoor\\Ravo"));  // a user's settings stay
  EXPECT_FALSE(KeyExists(RegistryRoot::LocalMachine, "Software\\Tranmoor"));      // left empty, the vendor goes
  const std::string batch = test::ReadFile(program / "Rem.bat");
  EXPECT_EQ(batch.substr(0, batch.find(":BEGIN")),
            "@ECHO OFF\r\ncd \"" + program.string() + "\\\"\r\nset tries=0\r\n");
  EXPECT_NE(batch.find("del \"ravo.exe\"\r\nif not exist \"ravo.exe\" goto GONE\r\n"), std::string::npos) << batch;
  // The batch deletes the program's files once this process has ended.
  EXPECT_TRUE(fs::exists(program / "ravo.exe"));
  EXPECT_TRUE(fs::exists(program / "ReadMe.txt"));

  // Both boxes: no owner, "Varnel Ravo v2.1.5"; the question with No as default.
  ASSERT_EQ(System().messages.size(), 2u);
  for (const auto& message : System().messages) EXPECT_EQ(message.caption, "Varnel Ravo v2.1.5");
  EXPECT_EQ(System().messages[0].icon, MessageIcon::Question);
  EXPECT_EQ(System().messages[0].buttons, MessageButtons::YesNo);
  EXPECT_EQ(System().messages[0].defaultButton, 2);
  EXPECT_EQ(System().messages[1].icon, MessageIcon::Information);
  EXPECT_EQ(System().messages[1].buttons, MessageButtons::Ok);
}

TEST_F(UninstallSequence, OnlyYesGoesOn) {
  for (auto answer : {MessageAnswer::No, MessageAnswer::Closed}) {
    ResetSystemRecord();
    System().admin = true;
    System().services["VarnelRavoService"].state = SystemRecord::State::Running;
    Copy();
    System().answers = {answer};
    Uninstall(*globals, setup);
    EXPECT_EQ(System().calls, std::vector<std::string>{"ShowMessage " + std::string(kConfirm)});
    EXPECT_EQ(Installed(), kAll);
    EXPECT_EQ(System().windows.size(), 1u);
    EXPECT_EQ(System().services["VarnelRavoService"].state, SystemRecord::State::Running);
    EXPECT_FALSE(fs::exists(program / "Rem.bat"));
  }
  // Enter on the question takes the default button: No.
  ResetSystemRecord();
  System().admin = true;
  System().services["VarnelRavoService"].state = SystemRecord::State::Running;
  Uninstall(*globals, setup);
  EXPECT_EQ(Installed(), kAll);
}

// The vendor key goes only when nothing is left in it: another program's key
// keeps it; a user's program key that holds nothing goes with it.
TEST_F(UninstallSequence, TheVendorKeyGoesOnlyWhenLeftEmpty) {
  Registry other;
  other.SetRoot(RegistryRoot::LocalMachine);
  other.OpenKey("Software\\Tranmoor\\Other", true);
  other.CloseKey();
  Registry user;
  user.SetRoot(RegistryRoot::CurrentUser);
  user.DeleteKey(std::string(kKeyPath));
  user.OpenKey(std::string(kKeyPath), true);  // as a settings object opens it
  user.CloseKey();
  System().answers = {MessageAnswer::Yes};
  Uninstall(*globals, setup);
  EXPECT_EQ(Texts(), (std::vector<std::string>{kConfirm, kComplete}));
  EXPECT_FALSE(KeyExists(RegistryRoot::LocalMachine, "Software\\Tranmoor\\Ravo"));
  EXPECT_TRUE(KeyExists(RegistryRoot::LocalMachine, "Software\\Tranmoor\\Other"));
  EXPECT_FALSE(KeyExists(RegistryRoot::CurrentUser, "Software\\Tranmoor"));
}

TEST_F(UninstallSequence, UserWhoIsNotAnAdministrator) {
  // With the service installed: a warning, and nothing changes.
  System().admin = false;
  Uninstall(*globals, setup);
  EXPECT_EQ(Texts(), std::vector<std::string>{kAdministratorRequired});
  EXPECT_EQ(System().messages[0].icon, MessageIcon::Warning);
  EXPECT_EQ(System().messages[0].buttons, MessageButtons::Ok);
  EXPECT_EQ(System().calls.size(), 1u);
  EXPECT_EQ(Installed(), kAll);

  // Without a service such a user may uninstall.
  ResetSystemRecord();
  System().admin = false;
  System().answers = {MessageAnswer::Yes};
  Uninstall(*globals, setup);
  EXPECT_EQ(Texts(), (std::vector<std::string>{kConfirm, kComplete}));
  EXPECT_TRUE(fs::exists(program / "Rem.bat"));
}

// The service is stopped whatever state it is in but stopped, and removed only
// once it has stopped.  A paused one takes the stop control as a running one
// does; one that is still starting refuses it until it runs; one that is
// stopping needs no control at all.
TEST_F(UninstallSequence, ServiceInEveryStateIsStoppedBeforeItIsRemoved) {
  using State = SystemRecord::State;
  const struct {
    const char* name;
    State state;
    int pendingQueries;
    int stopQueries;
    std::vector<std::string> serviceCalls;
  } cases[] = {
      {"running", State::Running, 0, 0, {kStop, kDelete}},
      {"paused", State::Paused, 0, 0, {kStop, kDelete}},
      {"starting", State::StartPending, 3, 0, {kStop, kDelete}},
      {"stopping slowly", State::Running, 0, 5, {kStop, kDelete}},
      {"already stopping", State::StopPending, 4, 0, {kDelete}},
      {"stopped", State::Stopped, 0, 0, {kDelete}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetSystemRecord();
    System().admin = true;
    System().stopQueries = c.stopQueries;
    auto& service = System().services["VarnelRavoService"];
    service.state = c.state;
    service.pendingQueries = c.pendingQueries;
    System().answers = {MessageAnswer::Yes};
    Uninstall(*globals, setup);
    std::vector<std::string> serviceCalls;
    for (const auto& call : System().calls) {
      if (call.find("Service ") != std::string::npos) serviceCalls.push_back(call);
    }
    EXPECT_EQ(serviceCalls, c.serviceCalls);
    EXPECT_EQ(System().services.count("VarnelRavoService"), 0u);
    EXPECT_EQ(Texts(), (std::vector<std::string>{kConfirm, kComplete}));
  }
}

// A copy that does not answer, or a service that does not stop, ends the
// sequence with a message that says nothing was removed, and that is true:
// the service is still registered, no shortcut, folder, key or file is gone.
TEST_F(UninstallSequence, WhatStopsItStopsItBeforeAnythingIsRemoved) {
  {
    SCOPED_TRACE("a copy that does not answer");
    Copy().answers = false;
    System().answers = {MessageAnswer::Yes};
    const auto before = std::chrono::steady_clock::now();
    Uninstall(*globals, setup);
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(3));
    EXPECT_EQ(Texts(), (std::vector<std::string>{kConfirm, kStillRunning}));
    EXPECT_EQ(System().messages[1].icon, MessageIcon::Warning);
    EXPECT_EQ(System().messages[1].buttons, MessageButtons::Ok);
    EXPECT_EQ(Installed(), kAll);
    EXPECT_EQ(System().services["VarnelRavoService"].state, SystemRecord::State::Running);
    EXPECT_FALSE(fs::exists(program / "Rem.bat"));
    EXPECT_EQ(System().calls.back(), "ShowMessage " + std::string(kStillRunning));
  }
  {
    SCOPED_TRACE("a service that does not stop");
    ResetSystemRecord();
    System().admin = true;
    auto& service = System().services["VarnelRavoService"];
    service.state = SystemRecord::State::Running;
    service.refusesStop = true;
    System().answers = {MessageAnswer::Yes};
    Uninstall(*globals, setup);
    EXPECT_EQ(Texts(), (std::vector<std::string>{kConfirm, kServiceStillRunning}));
    EXPECT_EQ(System().messages[1].icon, MessageIcon::Warning);
    EXPECT_EQ(Installed(), kAll);
    EXPECT_FALSE(fs::exists(program / "Rem.bat"));
    EXPECT_EQ(System().calls.back(), "ShowMessage " + std::string(kServiceStillRunning));
  }
}

// Where the program may not change its folder or the machine's keys it starts
// itself again asking for raised rights, and ends; the second copy, marked,
// asks no more and goes on with what it may do.
TEST_F(UninstallSequence, WithoutTheRightsItStartsItselfAgainRaised) {
  const std::string restart = "StartElevated " + (program / "ravo.exe").string() + " -uninstall -elevated";
  const struct {
    const char* name;
    bool mayChange;
    std::vector<std::string> args;
    ElevatedStart start;
    bool restarts, goesOn;
  } cases[] = {
      {"may change", true, {"-uninstall"}, ElevatedStart::Started, false, true},
      {"may not, started", false, {"-uninstall"}, ElevatedStart::Started, true, false},
      // The user said no to the system's question: nothing changes.
      {"may not, declined", false, {"-uninstall"}, ElevatedStart::Declined, true, false},
      // No raised start possible: this copy goes on and names what it could not remove.
      {"may not, failed", false, {"-uninstall"}, ElevatedStart::Failed, true, true},
      {"raised copy that still may not", false, {"-uninstall", "-elevated"}, ElevatedStart::Started, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetSystemRecord();
    System().admin = true;
    System().services["VarnelRavoService"].state = SystemRecord::State::Running;
    System().elevatedStart = c.start;
    System().answers = {MessageAnswer::No};
    setup.args = c.args;
    int asked = 0;
    setup.mayChangeEverything = [&] {
      ++asked;
      return c.mayChange;
    };
    Uninstall(*globals, setup);
    EXPECT_EQ(asked, 1);
    std::vector<std::string> expected;
    if (c.restarts) expected.push_back(restart);
    if (c.goesOn) expected.push_back("ShowMessage " + std::string(kConfirm));
    EXPECT_EQ(System().calls, expected);
    EXPECT_EQ(Installed(), kAll);
  }

  // The system's own answer natively: a folder that exists may be written.
  ResetSystemRecord();
  System().admin = true;
  setup.args = {"-uninstall"};
  setup.mayChangeEverything = {};
  Uninstall(*globals, setup);
  EXPECT_EQ(System().calls, std::vector<std::string>{"ShowMessage " + std::string(kConfirm)});
}

// Every step that fails is named in the last message instead of "Uninstall
// complete.", and the steps after it still run.  A folder whose name cannot be
// written in the batch file gets no batch file at all.
TEST_F(UninstallSequence, TheLastMessageNamesWhatWasNotRemoved) {
  fs::create_directories(menu / "kept");  // a subfolder keeps the menu folder
  setup.batchNames = [](const fs::path&) { return std::optional<BatchNames>(); };
  System().answers = {MessageAnswer::Yes};
  Uninstall(*globals, setup);

  ASSERT_EQ(Texts().size(), 2u);
  EXPECT_EQ(Texts()[1],
            "Uninstall finished, but these were not removed:\r\n"
            "\r\n- the Programs menu folder \"Varnel\""
            "\r\n- the program's files: the name of their folder cannot be written in a batch file, so nothing in "
            "that folder was deleted"
            "\r\n\r\nPlease remove them yourself.");
  EXPECT_EQ(System().messages[1].icon, MessageIcon::Warning);
  EXPECT_EQ(Installed(), (std::vector<bool>{false, false, false, true, false}));
  EXPECT_FALSE(fs::exists(program / "Rem.bat"));
  EXPECT_EQ(System().calls.back(), "ShowMessage " + Texts()[1]);  // no batch started
}

// Missing pieces are skipped: no service, no Startup or Programs value.  A
// program folder that is gone gets no batch file, and the message says so.
TEST_F(UninstallSequence, MissingPiecesAreSkipped) {
  System().services.clear();
  {
    Registry shellFolders;
    shellFolders.SetRoot(RegistryRoot::CurrentUser);
    shellFolders.DeleteKey("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders");
  }
  fs::remove_all(program);
  setup.mayChangeEverything = [] { return true; };
  System().answers = {MessageAnswer::Yes};
  Uninstall(*globals, setup);
  const std::string last =
      "Uninstall finished, but these were not removed:\r\n"
      "\r\n- the program's files: the batch file Rem.bat that deletes them could not be written"
      "\r\n\r\nPlease remove them yourself.";
  EXPECT_EQ(System().calls,
            (std::vector<std::string>{"ShowMessage " + std::string(kConfirm), "ShowMessage " + last}));
  EXPECT_EQ(Installed(), (std::vector<bool>{false, false, true, true, false}));
}

#endif  // _WIN32

}  // namespace
}  // namespace ravo
