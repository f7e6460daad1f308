// A second start while the running copy's window has stopped answering: the
// new copy waits a bounded time for its message, then ends with a line in
// its log, instead of hanging for as long as the other does.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "app/Program.h"
#include "core/Constants.h"
#include "core/EventLog.h"
#include "platform/DesktopWindow.h"
#include "platform/Identity.h"
#include "platform/win32/Wide.h"
#include "support/Fixtures.h"
#include "support/Win32Processes.h"

namespace ravo {
namespace {

namespace fs = std::filesystem;

TEST(SecondStartWin32, AHungRunningCopyEndsTheSecondStartWithinItsBound) {
  test::ClearSettings();
  test::ScratchFolder scratch("second-start-hung");
  const fs::path exe = scratch.Path() / "ravo.exe";
  fs::copy_file(test::FromLinux(RAVO_EXE_PATH), exe, fs::copy_options::overwrite_existing);
  const fs::path probe = test::FromLinux(RAVO_HUNG_WINDOW_PATH);
  const std::wstring title = Cp950ToWide(DesktopWindowTitle());
  test::Process hung(probe, L"\"" + probe.wstring() + L"\" " + Cp950ToWide(std::string(kWindowClass)) + L" \"" +
                                title + L"\" 90");
  ASSERT_TRUE(hung.Started());
  ASSERT_TRUE(test::WaitFor([] { return DesktopWindowExists(std::string(kWindowClass), DesktopWindowTitle()); }, 20000));

  const auto start = std::chrono::steady_clock::now();
  test::Process second(exe, test::RavoCommandLine(exe, L""));
  ASSERT_TRUE(second.Started());
  EXPECT_TRUE(second.Wait(30000)) << "the second start waits for the hung copy";
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_LT(waited, std::chrono::seconds(25));
  EXPECT_FALSE(hung.Wait(0)) << "the hung copy is left alone";

  const std::string log = test::ReadFile(scratch.Path() / Cp950ToWide(EventLog::FileName(false, UserName())));
  EXPECT_NE(log.find("] Ravo already running, but the running copy did not answer within 10 seconds; this copy "
                     "ends.\r\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("switching to running copy"), std::string::npos) << log;
  EXPECT_NE(log.find("] ***Logging ending.***\r\n"), std::string::npos) << log;
  test::ClearSettings();
}

}  // namespace
}  // namespace ravo
