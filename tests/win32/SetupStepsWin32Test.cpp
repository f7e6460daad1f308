// The installer's first step, ravo.exe -setup-before, under Wine against a
// desktop copy whose process goes on after its window has closed: the step
// answers only when that process has ended (the installer then replaces its
// executable), and no later than its bound.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "app/SetupSteps.h"
#include "support/Fixtures.h"
#include "support/Win32Processes.h"

namespace ravo {
namespace {

TEST(SetupStepsWin32, BeforeAnswersWhenTheProcessesOfTheCopiesHaveEnded) {
  const struct {
    const wchar_t* linger;  // seconds after the close
    DWORD answer;
    bool ended;
  } cases[] = {
      {L"3", kSetupDesktopRan, true},
      {L"40", kSetupCopiesStillRunning | kSetupDesktopRan, false},  // closed, not ended: the installer starts one
  };
  const std::filesystem::path probe = test::FromLinux(RAVO_SLOW_EXIT_WINDOW_PATH);
  const std::filesystem::path exe = test::FromLinux(RAVO_EXE_PATH);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.linger);
    test::Process copy(probe, L"\"" + probe.wstring() + L"\" TRavo \"Varnel Ravo v2.1.4\" " + c.linger);
    ASSERT_TRUE(test::WaitFor([] { return FindWindowW(L"TRavo", nullptr) != nullptr; }));
    const ULONGLONG start = GetTickCount64();
    test::Process step(exe, test::RavoCommandLine(exe, L"-setup-before"));
    ASSERT_TRUE(step.Wait(30000));
    EXPECT_EQ(step.ExitCode(), c.answer);
    EXPECT_EQ(copy.Wait(0), c.ended) << "the step answered while the copy's process still ran";
    EXPECT_LT(GetTickCount64() - start, kCopiesCloseWait + 5000u);
    EXPECT_EQ(FindWindowW(L"TRavo", nullptr), nullptr);
  }
}

}  // namespace
}  // namespace ravo
