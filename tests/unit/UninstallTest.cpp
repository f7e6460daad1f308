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

TEST(UninstallBatch, TenLinesWithPercentDoubled) {
  const struct {
    const char* name;
    std::string folder, fileName;
    std::string line2, line4, line5, line10;
  } cases[] = {
      {"plain", "C:\\Program Files\\Varnel Ravo\\", "ravo.exe", "cd \"C:\\Program Files\\Varnel Ravo\\\"",
       "del \"ravo.exe\"", "if exist \"ravo.exe\" goto BEGIN", "rmdir \"C:\\Program Files\\Varnel Ravo\\\""},
      // The interpreter would expand %PATH% and drop a lone %.
      {"percent", "D:\\50%\\%PATH%\\", "r%a.exe", "cd \"D:\\50%%\\%%PATH%%\\\"", "del \"r%%a.exe\"",
       "if exist \"r%%a.exe\" goto BEGIN", "rmdir \"D:\\50%%\\%%PATH%%\\\""},
      // Code page 950 bytes pass unchanged, a trail byte 0x5C (the second of
      // "\xb3\x5c") included.
      {"cp950", "C:\\\xb3\x5c\xa6\x68\\", "\xa5\x44.exe", "cd \"C:\\\xb3\x5c\xa6\x68\\\"", "del \"\xa5\x44.exe\"",
       "if exist \"\xa5\x44.exe\" goto BEGIN", "rmdir \"C:\\\xb3\x5c\xa6\x68\\\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(UninstallBatch(c.folder, c.fileName), "@ECHO OFF\r\n" + c.line2 + "\r\n:BEGIN\r\n" + c.line4 + "\r\n" +
                                                        c.line5 +
                                                        "\r\ndel Events.log\r\ndel ReadMe.txt\r\ndel Rem.bat\r\n"
                                                        "cd ..\r\n" +
                                                        c.line10 + "\r\n");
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
    setup.executablePath = (program / "ravo.exe").string();
    setup.quitWait = 300;
  }
  void TearDown() override {
    ResetSystemRecord();
    SettingsTest::TearDown();
  }
  static SystemRecord& System() { return TheSystemRecord(); }
  // A desktop copy that closes its window on WM_REMOTE_QUIT; `title` other
  // than the program's is another version's.
  SystemRecord::Window& Copy(const std::string& title = DesktopWindowTitle()) {
    SystemRecord::Window window;
    window.className = std::string(kWindowClass);
    window.title = title;
    window.closesOn = kWmRemoteQuit;
    return System().windows.emplace_back(std::move(window));
  }
  static bool KeyExists(RegistryRoot root, std::string_view path) {
    Registry registry;
    registry.SetRoot(root);
    return registry.KeyExists(std::string(path));
  }
  // Everything the sequence removes, as it stands now.
  std::vector<bool> Installed() const {
    return {KeyExists(RegistryRoot::LocalMachine, kKeyPath), KeyExists(RegistryRoot::LocalMachine, kUninstallKeyPath),
            fs::exists(startup / "Varnel Ravo.lnk"), fs::exists(menu)};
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
  const std::vector<bool> kAll = {true, true, true, true};
  const std::vector<bool> kNone = {false, false, false, false};
};

TEST_F(UninstallSequence, AnsweredYesRemovesEverythingInOrderAndStartsTheBatch) {
  // Two copies run; each closes on the quit message, and when it does nothing
  // has been removed yet.
  std::vector<std::vector<bool>> seenByCopies;
  for (int i = 0; i < 2; ++i) Copy().onMessage = [&](unsigned) { seenByCopies.push_back(Installed()); };
  Copy("Varnel Ravo v2.1.4");  // another version: not found, not closed
  System().answers = {MessageAnswer::Yes};

  Uninstall(*globals, setup);

  const std::string folder = program.string() + "/";
  EXPECT_EQ(System().calls, (std::vector<std::string>{"ShowMessage " + std::string(kConfirm), kStop, kDelete, kQuit,
                                                      kQuit, "ShowMessage " + std::string(kComplete),
                                                      "StartBatchFile Rem.bat in " + folder}));
  EXPECT_EQ(seenByCopies, (std::vector<std::vector<bool>>{kAll, kAll}));
  ASSERT_EQ(System().windows.size(), 1u);
  EXPECT_EQ(System().windows[0].title, "Varnel Ravo v2.1.4");

  EXPECT_EQ(Installed(), kNone);
  EXPECT_TRUE(System().services.empty());
  EXPECT_TRUE(fs::exists(menu.parent_path()));  // only "Varnel" goes
  EXPECT_TRUE(KeyExists(RegistryRoot::CurrentUser, kKeyPath));  // a user's settings stay
  EXPECT_EQ(test::ReadFile(program / "Rem.bat"), UninstallBatch(folder, "ravo.exe"));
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
    EXPECT_EQ(System().services.size(), 1u);
    EXPECT_FALSE(fs::exists(program / "Rem.bat"));
  }
  // Enter on the question takes the default button: No.
  ResetSystemRecord();
  System().admin = true;
  Uninstall(*globals, setup);
  EXPECT_EQ(Installed(), kAll);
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

TEST_F(UninstallSequence, CopyThatDoesNotAnswerStopsItBeforeAnythingIsRemoved) {
  Copy().answers = false;
  System().answers = {MessageAnswer::Yes};
  const auto before = std::chrono::steady_clock::now();
  Uninstall(*globals, setup);
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(3));

  EXPECT_EQ(Texts(), (std::vector<std::string>{kConfirm, kStillRunning}));
  EXPECT_EQ(System().messages[1].icon, MessageIcon::Warning);
  EXPECT_EQ(System().messages[1].buttons, MessageButtons::Ok);
  EXPECT_EQ(Installed(), kAll);
  EXPECT_FALSE(fs::exists(program / "Rem.bat"));
  EXPECT_EQ(System().calls.back(), "ShowMessage " + std::string(kStillRunning));
}

// Missing pieces are skipped: no service, no Startup or Programs value, a
// program folder that is gone (no batch file can be written, so none starts).
TEST_F(UninstallSequence, MissingPiecesAreSkipped) {
  System().services.clear();
  {
    Registry shellFolders;
    shellFolders.SetRoot(RegistryRoot::CurrentUser);
    shellFolders.DeleteKey("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders");
  }
  fs::remove_all(program);
  System().answers = {MessageAnswer::Yes};
  Uninstall(*globals, setup);
  EXPECT_EQ(System().calls, (std::vector<std::string>{"ShowMessage " + std::string(kConfirm),
                                                      "ShowMessage " + std::string(kComplete)}));
  EXPECT_EQ(Installed(), (std::vector<bool>{false, false, true, true}));
}

#endif  // _WIN32

}  // namespace
}  // namespace ravo
