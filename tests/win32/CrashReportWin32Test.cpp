// The crash report under Wine: a probe that readies itself as ravo.exe does
// crashes on purpose, in each mode and in each way; it leaves one minidump in
// its log folder, named with the date and time, one log line that names it,
// and ends with the exception's code, as without the report.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "app/CrashHandling.h"
#include "core/EventLog.h"
#include "platform/Identity.h"
#include "platform/Text.h"
#include "platform/win32/CommandLine.h"
#include "platform/win32/Wide.h"
#include "support/Fixtures.h"
#include "support/Win32Processes.h"

namespace ravo {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> Dumps(const fs::path& folder) {
  std::vector<fs::path> dumps;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() == ".dmp") dumps.push_back(entry.path());
  }
  return dumps;
}

std::vector<std::string> LinesWith(const std::string& text, const std::string& part) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    if (line.find(part) != std::string::npos) lines.push_back(line);
    start = end + 2;
  }
  return lines;
}

// "YYYYMMDDHHMMSS" of the local time, for comparing with a dump's name.
std::string Stamp() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  char text[16];
  std::snprintf(text, sizeof text, "%04u%02u%02u%02u%02u%02u", now.wYear, now.wMonth, now.wDay, now.wHour,
                now.wMinute, now.wSecond);
  return text;
}

// Runs the probe in the mode, crashing in the way given, and checks what it
// leaves behind; `code` 0: the exit code is not compared.
void CrashAndLook(const wchar_t* mode, const wchar_t* kind, DWORD code) {
  test::ScratchFolder scratch("crash-report");
  const fs::path probe = test::FromLinux(RAVO_CRASH_PROBE_PATH);
  const std::string before = Stamp();
  test::Process process(probe, L"\"" + probe.wstring() + L"\" \"" + scratch.Path().wstring() + L"\" " + mode + L" " +
                                   kind);
  ASSERT_TRUE(process.Started());
  ASSERT_TRUE(process.Wait(90000));
  const std::string after = Stamp();
  if (code != 0) {
    EXPECT_EQ(process.ExitCode(), code) << std::hex << process.ExitCode();
  }

  const auto dumps = Dumps(scratch.Path());
  ASSERT_EQ(dumps.size(), 1u);
  std::smatch name;
  const std::string file = dumps[0].filename().string();
  ASSERT_TRUE(std::regex_match(file, name, std::regex("Ravo-(\\d{8})-(\\d{6})-(\\d+)\\.dmp"))) << file;
  EXPECT_GE(name[1].str() + name[2].str(), before);
  EXPECT_LE(name[1].str() + name[2].str(), after);
  EXPECT_EQ(name[3].str(), std::to_string(process.Id()));
  EXPECT_EQ(test::ReadFile(dumps[0]).substr(0, 4), "MDMP");

  const bool service = std::wstring(mode) == L"service";
  const std::string log = test::ReadFile(scratch.Path() / EventLog::FilePath(service, UserNameForFiles()));
  CrashReport report;
  report.dumpPath = dumps[0];
  report.written = true;
  report.exceptionCode = code != 0 ? code : 0xC00000FD;
  const auto lines = LinesWith(log, "unexpected error");
  ASSERT_EQ(lines.size(), 1u) << log;
  EXPECT_EQ(lines[0].substr(lines[0].find("] ") + 2), CrashReportLine(report));
  EXPECT_NE(lines[0].find(PathText(dumps[0])), std::string::npos);
}

TEST(CrashReportWin32, AccessViolationInTheDesktopCopy) { CrashAndLook(L"desktop", L"access", 0xC0000005); }
TEST(CrashReportWin32, AccessViolationInAnotherThreadOfTheService) { CrashAndLook(L"service", L"thread", 0xC0000005); }
// Most of the desktop copy's work runs in the loop's window procedure,
// reached through the timers' messages.
TEST(CrashReportWin32, AccessViolationInTheWindowProcedureOfTheDesktopCopy) {
  CrashAndLook(L"desktop", L"timer", 0xC0000005);
}
// A message sent from another thread or process (a second start, the
// service's state, the uninstaller) is dispatched by the system inside a
// frame that would swallow the crash.
TEST(CrashReportWin32, AccessViolationInAMessageSentToAWindowOfTheDesktopCopy) {
  CrashAndLook(L"desktop", L"sent", 0xC0000005);
}
// A C++ exception that nothing caught takes the same road.
TEST(CrashReportWin32, UncaughtCppExceptionInTheService) { CrashAndLook(L"service", L"cpp", 0xE0435050); }
TEST(CrashReportWin32, UncaughtCppExceptionInAMessageSentToAWindowOfTheService) {
  CrashAndLook(L"service", L"sent-cpp", 0xE0435050);
}
// Reported from a thread of its own; under Wine such a thread costs the
// process its exit code (0), so that is not compared.
TEST(CrashReportWin32, StackOverflowInTheDesktopCopy) { CrashAndLook(L"desktop", L"stack", 0); }
// The guard of a procedure: a stack that overflowed inside it, a guard inside
// another (a procedure that sends to another window of the same thread), and
// a modal dialog's procedure.
TEST(CrashReportWin32, StackOverflowInAMessageSentToAWindowOfTheService) {
  CrashAndLook(L"service", L"sent-stack", 0);
}
TEST(CrashReportWin32, AccessViolationInAWindowThatAWindowProcedureSendsTo) {
  CrashAndLook(L"desktop", L"sent-nested", 0xC0000005);
}
TEST(CrashReportWin32, AccessViolationInAModalDialog) { CrashAndLook(L"desktop", L"dialog", 0xC0000005); }

// What is raised and caught inside a guarded procedure (a C++ exception, a
// fault inside a system call, a debug string) is no crash: no dump, no line.
TEST(CrashReportWin32, ExceptionsCaughtInsideAGuardedProcedureAreNoCrash) {
  test::ScratchFolder scratch("crash-report");
  const fs::path probe = test::FromLinux(RAVO_CRASH_PROBE_PATH);
  test::Process process(probe, L"\"" + probe.wstring() + L"\" \"" + scratch.Path().wstring() + L"\" desktop handled");
  ASSERT_TRUE(process.Started());
  ASSERT_TRUE(process.Wait(90000));
  EXPECT_EQ(process.ExitCode(), 0u) << std::hex << process.ExitCode();
  EXPECT_TRUE(Dumps(scratch.Path()).empty());
  const fs::path log = scratch.Path() / EventLog::FilePath(false, UserNameForFiles());
  EXPECT_TRUE(!fs::exists(log) || LinesWith(test::ReadFile(log), "unexpected error").empty());
}

TEST(CrashReportWin32, RestartTakesTheArgumentsOfThisStart) {
  const struct {
    const wchar_t* line;
    const wchar_t* arguments;
  } cases[] = {
      {L"ravo.exe", L""},
      {L"ravo.exe -once", L"-once"},
      {L"\"C:\\Program Files\\Varnel Ravo\\ravo.exe\"", L""},
      {L"\"C:\\Program Files\\Varnel Ravo\\ravo.exe\"  -once  \"a b\"", L"-once  \"a b\""},
      {L"\"C:\\a\"b -once", L"b -once"},  // the name ends at the closing quote, whatever follows
      {L"C:\\Tools\\ravo.exe\t-once", L"-once"},
      {L"\"unclosed -once", L""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CommandLineArguments(c.line), c.arguments) << WideToUtf8(c.line);
  }
}

}  // namespace
}  // namespace ravo
