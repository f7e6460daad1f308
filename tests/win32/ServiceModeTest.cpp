// "ravo.exe -service" under Wine's service control manager: it starts, logs to
// Service.log beside the executable, and stops on request.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "core/Globals.h"
#include "platform/win32/Wide.h"
#include "support/FakeDesktopWindow.h"
#include "support/Fixtures.h"
#include "support/WinePaths.h"

namespace ravo {
namespace {

namespace fs = std::filesystem;

using test::FromLinux;

DWORD StateOf(SC_HANDLE service) {
  SERVICE_STATUS status{};
  return QueryServiceStatus(service, &status) ? status.dwCurrentState : 0;
}

bool WaitForState(SC_HANDLE service, DWORD state) {
  for (int i = 0; i < 300; ++i) {
    if (StateOf(service) == state) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

TEST(ServiceMode, StartsLogsToServiceLogAndStops) {
  test::ScratchFolder scratch("service-mode");
  // The service checks its address at once: on loopback, where nothing answers.
  test::ClearSettings();
  {
    TGlobals globals(RegistryRoot::LocalMachine);
    globals.Registry.WriteString("UpdateServer", "127.0.0.98");
  }
  const fs::path exe = scratch.Path() / "ravo.exe";
  fs::copy_file(FromLinux(RAVO_EXE_PATH), exe, fs::copy_options::overwrite_existing);

  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  ASSERT_NE(manager, nullptr);
  const std::wstring commandLine = L"\"" + exe.wstring() + L"\" -service";
  SC_HANDLE service = CreateServiceW(manager, L"VarnelRavoService", L"VarnelRavoService", SERVICE_ALL_ACCESS,
                                     SERVICE_WIN32_OWN_PROCESS | SERVICE_INTERACTIVE_PROCESS,
                                     SERVICE_DEMAND_START, SERVICE_ERROR_IGNORE, commandLine.c_str(), nullptr,
                                     nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(service, nullptr) << GetLastError();
  EXPECT_TRUE(StartServiceW(service, 0, nullptr));
  EXPECT_TRUE(WaitForState(service, SERVICE_RUNNING));

  SERVICE_STATUS status{};
  EXPECT_TRUE(ControlService(service, SERVICE_CONTROL_STOP, &status));
  EXPECT_TRUE(WaitForState(service, SERVICE_STOPPED));
  DeleteService(service);
  CloseServiceHandle(service);
  CloseServiceHandle(manager);

  std::string log;
  for (int i = 0; i < 100 && log.find("***Logging ending.***") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    log = test::ReadFile(scratch.Path() / "Service.log");
  }
  EXPECT_NE(log.find("] ***Logging started.***\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("] ***Logging ending.***\r\n"), std::string::npos) << log;
  // The service's own log only: no desktop log file is written.
  for (const auto& entry : fs::directory_iterator(scratch.Path())) {
    EXPECT_EQ(entry.path().filename().wstring().find(L"Ravo - "), std::wstring::npos);
  }
}

// The service beside a desktop window: it tells the window of its start and
// stop, but never waits for it for long.  The window here is the test's own,
// with the desktop copy's identity; nothing answers on the update server's
// loopback address.
class ServiceBesideTheDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ClearSettings();
    TGlobals globals(RegistryRoot::LocalMachine);
    globals.Registry.WriteString("UpdateServer", "127.0.0.79");
    exe = scratch.Path() / "ravo.exe";
    fs::copy_file(FromLinux(RAVO_EXE_PATH), exe, fs::copy_options::overwrite_existing);
    manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    ASSERT_NE(manager, nullptr);
    Remove();
    const std::wstring commandLine = L"\"" + exe.wstring() + L"\" -service";
    service = CreateServiceW(manager, L"VarnelRavoService", L"VarnelRavoService", SERVICE_ALL_ACCESS,
                             SERVICE_WIN32_OWN_PROCESS | SERVICE_INTERACTIVE_PROCESS, SERVICE_DEMAND_START,
                             SERVICE_ERROR_IGNORE, commandLine.c_str(), nullptr, nullptr, nullptr, nullptr,
                             nullptr);
    const DWORD error = GetLastError();
    ASSERT_NE(service, nullptr) << error;
  }
  void TearDown() override {
    Remove();
    if (manager) CloseServiceHandle(manager);
    test::ClearSettings();
  }
  void Remove() {
    if (!service) service = OpenServiceW(manager, L"VarnelRavoService", SERVICE_ALL_ACCESS);
    if (!service) return;
    SERVICE_STATUS status{};
    ControlService(service, SERVICE_CONTROL_STOP, &status);
    WaitForState(service, SERVICE_STOPPED);
    DeleteService(service);
    CloseServiceHandle(service);
    service = nullptr;
    for (int i = 0; i < 300; ++i) {
      SC_HANDLE again = OpenServiceW(manager, L"VarnelRavoService", SERVICE_QUERY_STATUS);
      if (!again) break;
      CloseServiceHandle(again);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  std::string Log() const { return test::ReadFile(scratch.Path() / "Service.log"); }

  test::ScratchFolder scratch{"service-beside"};
  fs::path exe;
  SC_HANDLE manager = nullptr;
  SC_HANDLE service = nullptr;
};

// The desktop's own thread asks the service to stop (turning service mode
// off, a retirement answer) while the service's stop tells that very window:
// the request returns at once, and the window hears of the stop as soon as it
// answers messages again.
TEST_F(ServiceBesideTheDesktop, StopRequestFromTheWindowsThreadReturnsAtOnce) {
  test::FakeDesktopWindow desktop;
  ASSERT_TRUE(StartServiceW(service, 0, nullptr));
  ASSERT_TRUE(desktop.PumpUntil([&] { return StateOf(service) == SERVICE_RUNNING && desktop.Heard(1, 1); }))
      << StateOf(service) << "\n" << Log();

  SERVICE_STATUS status{};
  const ULONGLONG before = GetTickCount64();
  EXPECT_TRUE(ControlService(service, SERVICE_CONTROL_STOP, &status));
  const ULONGLONG took = GetTickCount64() - before;
  EXPECT_LT(took, 500u);
  EXPECT_TRUE(desktop.PumpUntil([&] { return StateOf(service) == SERVICE_STOPPED; }));
  EXPECT_TRUE(desktop.Heard(1, 2));
  EXPECT_TRUE(desktop.PumpUntil([&] { return Log().find("] ***Logging ending.***\r\n") != std::string::npos; }))
      << Log();
}

// A desktop window whose thread answers no messages at all holds up neither
// the service's start nor its stop.
TEST_F(ServiceBesideTheDesktop, HungDesktopWindowHoldsUpNeitherStartNorStop) {
  test::FakeDesktopWindow desktop;  // this thread pumps no messages from here on
  ASSERT_TRUE(StartServiceW(service, 0, nullptr));
  const ULONGLONG started = GetTickCount64();
  EXPECT_TRUE(WaitForState(service, SERVICE_RUNNING)) << StateOf(service) << "\n" << Log();
  EXPECT_LT(GetTickCount64() - started, 10000u);
  SERVICE_STATUS status{};
  EXPECT_TRUE(ControlService(service, SERVICE_CONTROL_STOP, &status));
  const ULONGLONG stopping = GetTickCount64();
  EXPECT_TRUE(WaitForState(service, SERVICE_STOPPED)) << StateOf(service) << "\n" << Log();
  EXPECT_LT(GetTickCount64() - stopping, 10000u);
  for (int i = 0; i < 100 && Log().find("***Logging ending.***") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_NE(Log().find("] ***Logging ending.***\r\n"), std::string::npos) << Log();
  EXPECT_TRUE(desktop.Notices().empty());
}

}  // namespace
}  // namespace ravo
