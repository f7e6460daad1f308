// The wake-up of the computer seen by the running ravo.exe under Wine: the
// system's power notice, sent for real to its window, makes one address check.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "app/Program.h"
#include "core/Constants.h"
#include "core/Globals.h"
#include "platform/DesktopWindow.h"
#include "support/Fixtures.h"
#include "support/Win32Processes.h"

namespace ravo {
namespace {

namespace fs = std::filesystem;

std::size_t Checks(const std::vector<std::string>& lines) {
  std::size_t n = 0;
  for (const auto& line : lines) n += line == "GET /ip.php";
  return n;
}

TEST(WakeUpRoadTest, APowerNoticeOfAWakeUpMakesExactlyOneNewCheck) {
  test::ClearSettings();
  test::ScratchFolder scratch("wakeup");
  const fs::path exe = scratch.Path() / "ravo.exe";
  fs::copy_file(test::FromLinux(RAVO_EXE_PATH), exe, fs::copy_options::overwrite_existing);
  test::RefServer server("wakeup", "127.0.0.83", "account wake pw\nhosts wake one|\n", "--ip 198.51.100.81");
  ASSERT_TRUE(server.Ready());
  {
    TGlobals globals(RegistryRoot::LocalMachine);
    auto& registry = globals.Registry;
    registry.WriteString("UpdateServer", "127.0.0.83");
    registry.WriteString("Username", "wake");
    globals.SetPassword("pw");
    registry.WriteString("TrayPassword", "AA==");
    registry.WriteBool("DisplaySplash", false);
    registry.WriteBool("Hidden", false);
    registry.WriteString("Checked", "one|");
  }
  test::Process ravo(exe, test::RavoCommandLine(exe, L""));
  ASSERT_TRUE(ravo.Started());
  ASSERT_TRUE(test::WaitFor([&] {
    for (const auto& line : server.RequestLines()) {
      if (line.rfind("GET /ravoupdate.php", 0) == 0) return true;
    }
    return false;
  }));
  const std::size_t before = Checks(server.RequestLines());
  HWND window = FindWindowW(L"TRavo", L"Varnel Ravo v2.1.5");
  ASSERT_NE(window, nullptr);
  // A wake-up brings both notices, one after the other.
  DWORD_PTR answer = 0;
  EXPECT_NE(SendMessageTimeoutW(window, WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, 0, SMTO_NORMAL, 5000, &answer), 0);
  EXPECT_EQ(answer, static_cast<DWORD_PTR>(TRUE));
  EXPECT_NE(SendMessageTimeoutW(window, WM_POWERBROADCAST, PBT_APMRESUMESUSPEND, 0, SMTO_NORMAL, 5000, &answer), 0);
  // The check comes 30 s after the start's own check at the soonest: one
  // spacing for every check that asks the server.
  EXPECT_TRUE(test::WaitFor([&] { return Checks(server.RequestLines()) > before; }, 45000))
      << "no check within 45 s of the wake-up";
  Sleep(3000);  // what a second check would need to show
  EXPECT_EQ(Checks(server.RequestLines()), before + 1);

  SendToDesktopWindow(std::string(kWindowClass), DesktopWindowTitle(), kWmRemoteQuit, 0, 0);
  EXPECT_TRUE(ravo.Wait(20000));
  test::ClearSettings();
}

}  // namespace
}  // namespace ravo
