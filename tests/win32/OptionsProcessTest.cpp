// The options dialog of a running ravo.exe, driven from this process: the
// options button opens it centred on the main window; OK stores what was
// changed, rewrites the tasks, and turns the program's own service on and,
// the next time, off again through the control manager.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/Program.h"
#include "core/Constants.h"
#include "core/Globals.h"
#include "platform/DesktopWindow.h"
#include "platform/ServiceControl.h"
#include "platform/win32/Wide.h"
#include "support/Fixtures.h"
#include "support/Win32Processes.h"
#include "ui/OptionsDialog.h"
#include "ui/Resources.h"

namespace ravo {
namespace {

namespace fs = std::filesystem;
using test::WaitFor;

class OptionsProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RemoveService();
    test::ClearSettings();
    exe = scratch.Path() / "ravo.exe";
    fs::copy_file(test::FromLinux(RAVO_EXE_PATH), exe, fs::copy_options::overwrite_existing);
    TGlobals globals(RegistryRoot::LocalMachine);
    auto& registry = globals.Registry;
    registry.WriteString("UpdateServer", "127.0.0.74");  // nobody answers there
    registry.WriteString("Username", "user");
    registry.WriteString("TrayPassword", "AA==");
    registry.WriteBool("DisplaySplash", false);
    registry.WriteBool("Hidden", false);
    for (int n : {0, 1, 3}) {
      registry.OpenKey(std::string(kKeyPath) + "\\Tasks\\" + std::to_string(n), true);
      registry.WriteString("Name", "task " + std::to_string(n));
      registry.WriteString("Command", "cmd");
      registry.WriteString("RunHow", "open");
      registry.WriteBool("Checked", true);
      registry.WriteBool("RunAsService", false);
    }
    globals.OpenMainKey();
  }
  void TearDown() override {
    SendToDesktopWindow(std::string(kWindowClass), DesktopWindowTitle(), kWmRemoteQuit, 0, 0);
    RemoveService();
    test::ClearSettings();
  }
  static void RemoveService() {
    TGlobals globals(RegistryRoot::LocalMachine);
    globals.StopService();
    WaitFor([&] { return !globals.ServiceRunning(); }, 15000);
    globals.UninstallService();
    WaitFor([&] { return !globals.ServiceInstalled(); }, 15000);
  }
  static HWND MainWindow() {
    return FindWindowW(Cp950ToWide(std::string(kWindowClass)).c_str(), Cp950ToWide(DesktopWindowTitle()).c_str());
  }
  // Presses the options button once it is enabled (the first address check
  // keeps it disabled a moment) and returns the dialog it opens.
  static HWND OpenOptions() {
    HWND button = nullptr;
    if (!WaitFor([&] {
          button = GetDlgItem(MainWindow(), IDC_BUTTON2);
          return button && IsWindowEnabled(button);
        })) {
      return nullptr;
    }
    PostMessageW(button, BM_CLICK, 0, 0);
    HWND dialog = nullptr;
    WaitFor([&] {
      dialog = FindWindowW(L"#32770", L"\x9078\x9805");  // 選項
      return dialog && IsWindowVisible(dialog);
    });
    return dialog;
  }
  static bool Checked(HWND dialog, int number) {
    return SendMessageW(GetDlgItem(dialog, kOptionsCheckBox + number), BM_GETCHECK, 0, 0) == BST_CHECKED;
  }
  static void Click(HWND control) { SendMessageW(control, BM_CLICK, 0, 0); }

  test::ScratchFolder scratch{"options-process"};
  fs::path exe;
};

TEST_F(OptionsProcessTest, OkStoresTheChangesAndTurnsTheServiceOnAndOff) {
  test::Process ravo(exe, test::RavoCommandLine(exe, L""));
  ASSERT_TRUE(ravo.Started());
  ASSERT_TRUE(WaitFor([] { return MainWindow() != nullptr; }));
  HWND dialog = OpenOptions();
  ASSERT_TRUE(dialog);
  RECT main{}, bounds{};
  GetWindowRect(MainWindow(), &main);
  GetWindowRect(dialog, &bounds);
  EXPECT_NEAR((bounds.left + bounds.right) / 2, (main.left + main.right) / 2, 1);
  EXPECT_NEAR((bounds.top + bounds.bottom) / 2, (main.top + main.bottom) / 2, 1);
  EXPECT_FALSE(Checked(dialog, 1));
  ASSERT_TRUE(IsWindowEnabled(GetDlgItem(dialog, kOptionsCheckBox + 1)));  // Wine's user is an administrator
  Click(GetDlgItem(dialog, kOptionsCheckBox + 4));  // the alternate port
  Click(GetDlgItem(dialog, kOptionsCheckBox + 1));  // the service
  Click(GetDlgItem(dialog, IDOK));

  TGlobals globals(RegistryRoot::LocalMachine);
  EXPECT_TRUE(WaitFor([&] { return globals.ServiceRunning(); }));
  EXPECT_TRUE(globals.GetAltPort());
  auto& registry = globals.Registry;
  EXPECT_TRUE(registry.KeyExists(std::string(kKeyPath) + "\\Tasks\\1"));
  // The task list was not changed, so it was not written again: the key after
  // the gap stays as stored (it is not a task; a changed list removes it).
  EXPECT_TRUE(registry.KeyExists(std::string(kKeyPath) + "\\Tasks\\3"));

  // The running service shows checked; unchecked, OK stops and removes it.
  dialog = OpenOptions();
  ASSERT_TRUE(dialog);
  EXPECT_TRUE(Checked(dialog, 1));
  EXPECT_TRUE(Checked(dialog, 4));
  Click(GetDlgItem(dialog, kOptionsCheckBox + 1));
  Click(GetDlgItem(dialog, IDOK));
  EXPECT_TRUE(WaitFor([&] { return !globals.ServiceInstalled(); }));
  EXPECT_TRUE(WaitFor([] { return MainWindow() != nullptr; }));  // the program goes on
}

}  // namespace
}  // namespace ravo
