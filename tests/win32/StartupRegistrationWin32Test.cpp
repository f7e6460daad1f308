// The start-up registrations through the real system under Wine: the service
// probe registered, started, restarted, stopped and removed by Wine's control
// manager through TGlobals; the shortcut in Wine's Startup folder, read back
// through the shell's own link interface; links and folders with names outside
// ASCII.
#include <windows.h>
#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <algorithm>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/Globals.h"
#include "platform/Identity.h"
#include "platform/ServiceControl.h"
#include "platform/win32/ComPtr.h"
#include "platform/win32/ServiceHandle.h"
#include "platform/win32/Wide.h"
#include "support/Fixtures.h"
#include "support/WinePaths.h"

namespace ravo {
namespace {

namespace fs = std::filesystem;

bool WaitFor(const std::function<bool()>& condition, int milliseconds = 15000) {
  for (int waited = 0; waited < milliseconds; waited += 20) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return condition();
}

std::vector<std::string> Lines(const fs::path& path) {
  std::vector<std::string> lines;
  std::istringstream in(test::ReadFile(path));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

struct ServiceConfig {
  DWORD type = 0, start = 0, errorControl = 0;
  std::wstring binaryPath, account;
};

std::optional<ServiceConfig> ReadConfig(const std::string& name) {
  ServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
  if (!manager) return std::nullopt;
  ServiceHandle service(OpenServiceW(manager.Get(), Cp950ToWide(name).c_str(), SERVICE_QUERY_CONFIG));
  if (!service) return std::nullopt;
  DWORD size = 0;
  QueryServiceConfigW(service.Get(), nullptr, 0, &size);
  std::vector<BYTE> buffer(size);
  auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data());
  if (!QueryServiceConfigW(service.Get(), config, size, &size)) return std::nullopt;
  return ServiceConfig{config->dwServiceType, config->dwStartType, config->dwErrorControl,
                       config->lpBinaryPathName ? config->lpBinaryPathName : L"",
                       config->lpServiceStartName ? config->lpServiceStartName : L""};
}

struct FailureActions {
  DWORD resetSeconds = 0;
  std::vector<std::pair<SC_ACTION_TYPE, DWORD>> actions;
  bool operator==(const FailureActions&) const = default;
};

// The failure actions as the control manager keeps them; nothing, and the
// system's error, when it does not answer.
std::optional<FailureActions> ReadFailureActions(const std::string& name, DWORD& error) {
  error = 0;
  ServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
  if (!manager) return std::nullopt;
  ServiceHandle service(OpenServiceW(manager.Get(), Cp950ToWide(name).c_str(), SERVICE_QUERY_CONFIG));
  if (!service) return std::nullopt;
  DWORD size = 0;
  QueryServiceConfig2W(service.Get(), SERVICE_CONFIG_FAILURE_ACTIONS, nullptr, 0, &size);
  std::vector<BYTE> buffer(std::max<DWORD>(size, sizeof(SERVICE_FAILURE_ACTIONSW)));
  if (!QueryServiceConfig2W(service.Get(), SERVICE_CONFIG_FAILURE_ACTIONS, buffer.data(),
                            static_cast<DWORD>(buffer.size()), &size)) {
    error = GetLastError();
    return std::nullopt;
  }
  const auto* config = reinterpret_cast<const SERVICE_FAILURE_ACTIONSW*>(buffer.data());
  FailureActions read;
  read.resetSeconds = config->dwResetPeriod;
  for (DWORD i = 0; i < config->cActions; ++i) {
    read.actions.emplace_back(config->lpsaActions[i].Type, config->lpsaActions[i].Delay);
  }
  return read;
}

// The probe program runs a service of this name, whatever it is registered as;
// the service host test uses it too, and both remove it before and after.
constexpr const char* kProbeService = "RavoProbeService";

class ServiceRegistration : public test::SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    globals->ServiceName = kProbeService;
    Remove();
  }
  void TearDown() override {
    Remove();
    SettingsTest::TearDown();
  }
  // Stops and deletes the service and waits until the manager has let go of
  // its name (after a deletion it can still be opened for a moment).
  void Remove() {
    if (globals->StopService()) {
      EXPECT_TRUE(WaitFor([&] { return ServiceStopped(kProbeService); }));
    }
    globals->UninstallService();
    EXPECT_TRUE(WaitFor([&] { return !globals->ServiceInstalled(); }));
  }
  std::string ProbeCommandLine() const {
    return WideToCp950(L"\"" + test::FromLinux(RAVO_SERVICE_PROBE_PATH).wstring() + L"\" \"" +
                       output.wstring() + L"\"");
  }
  bool WaitForRunning() {
    return WaitFor([&] { return globals->ServiceRunning(); });
  }
  bool WaitForStopped() {
    return WaitFor([&] { return ServiceStopped(kProbeService); });
  }

  test::ScratchFolder scratch{"service-registration"};
  fs::path output = scratch.Path() / "probe.txt";
};

TEST_F(ServiceRegistration, InstallLaunchStopUninstall) {
  EXPECT_FALSE(globals->ServiceInstalled());
  EXPECT_FALSE(globals->ServiceRunning());
  EXPECT_FALSE(globals->LaunchService());
  EXPECT_FALSE(globals->StopService());
  EXPECT_FALSE(globals->UninstallService());

  ASSERT_TRUE(globals->InstallService(ProbeCommandLine()));
  EXPECT_FALSE(globals->InstallService(ProbeCommandLine()));  // already there
  EXPECT_TRUE(globals->ServiceInstalled());
  EXPECT_FALSE(globals->ServiceRunning());
  const auto config = ReadConfig(kProbeService);
  ASSERT_TRUE(config);
  EXPECT_EQ(config->type, DWORD{SERVICE_WIN32_OWN_PROCESS | SERVICE_INTERACTIVE_PROCESS});
  EXPECT_EQ(config->start, DWORD{SERVICE_AUTO_START});
  EXPECT_EQ(config->errorControl, DWORD{SERVICE_ERROR_IGNORE});
  EXPECT_EQ(config->binaryPath, Cp950ToWide(ProbeCommandLine()));
  EXPECT_EQ(config->account, L"LocalSystem");
  // A crashed service comes back after a minute, twice, then stays stopped;
  // the count starts over after a day.  Wine takes the failure actions but
  // keeps none: it answers the question with ERROR_INVALID_LEVEL, and only
  // Windows can show them.
  EXPECT_TRUE(globals->SetServiceFailureActions());
  DWORD error = 0;
  if (const auto actions = ReadFailureActions(kProbeService, error)) {
    EXPECT_EQ(*actions, (FailureActions{86400,
                                        {{SC_ACTION_RESTART, 60000}, {SC_ACTION_RESTART, 60000}, {SC_ACTION_NONE, 0}}}));
  } else {
    EXPECT_EQ(error, DWORD{ERROR_INVALID_LEVEL});
  }

  ASSERT_TRUE(globals->LaunchService());
  ASSERT_TRUE(WaitForRunning());
  EXPECT_FALSE(globals->LaunchService());  // already running

  ASSERT_TRUE(globals->StopService());  // does not wait
  ASSERT_TRUE(WaitForStopped());
  EXPECT_FALSE(globals->ServiceRunning());
  EXPECT_TRUE(globals->ServiceInstalled());
  EXPECT_FALSE(globals->StopService());  // not running

  EXPECT_TRUE(globals->UninstallService());
  EXPECT_TRUE(WaitFor([&] { return !globals->ServiceInstalled(); }));
  EXPECT_TRUE(WaitFor([&] { return Lines(output).size() == 5; }));
  EXPECT_EQ(Lines(output), (std::vector<std::string>{"ServiceCreate main", "ServiceStart main", "ServiceStop main",
                                                     "ServiceDestroy main", "RunService true"}));
}

// Turning service mode on over a running service restarts it: the start
// waits for the stop.  Off then stops and removes it; removing a running
// registration does the same.
TEST_F(ServiceRegistration, SequencesOverTheRealControlManager) {
  ASSERT_TRUE(globals->InstallService(ProbeCommandLine()));
  ASSERT_TRUE(globals->LaunchService());
  ASSERT_TRUE(WaitForRunning());

  globals->TurnServiceModeOn();
  EXPECT_TRUE(WaitForRunning());
  EXPECT_TRUE(WaitFor([&] { return Lines(output).size() == 7; }));
  EXPECT_EQ(Lines(output), (std::vector<std::string>{"ServiceCreate main", "ServiceStart main", "ServiceStop main",
                                                     "ServiceDestroy main", "RunService true", "ServiceCreate main",
                                                     "ServiceStart main"}));

  globals->TurnServiceModeOff();
  EXPECT_TRUE(WaitFor([&] { return !globals->ServiceInstalled(); }));
  EXPECT_TRUE(WaitFor([&] { return Lines(output).size() == 10; }));
  EXPECT_EQ(Lines(output).back(), "RunService true");

  ASSERT_TRUE(globals->InstallService(ProbeCommandLine()));
  ASSERT_TRUE(globals->LaunchService());
  ASSERT_TRUE(WaitForRunning());
  globals->RemoveRegistration();
  EXPECT_TRUE(WaitFor([&] { return !globals->ServiceInstalled(); }));
  EXPECT_TRUE(WaitFor([&] { return Lines(output).size() == 15; }));
  EXPECT_EQ(Lines(output).back(), "RunService true");
}

// The default registration runs this executable as the service, with its path
// quoted.  (Not started: this executable is the test program.)
TEST_F(ServiceRegistration, DefaultCommandLineQuotesTheExecutablePath) {
  globals->ServiceName = "RavoRegistrationTestService";
  Remove();
  ASSERT_TRUE(globals->InstallService());
  const auto config = ReadConfig(globals->ServiceName);
  Remove();
  ASSERT_TRUE(config);
  EXPECT_EQ(config->binaryPath, L"\"" + Cp950ToWide(ExecutablePath()) + L"\" -service");
}

// What a link file holds, read through the shell's own interface.
struct LinkFields {
  std::wstring path, arguments, description, iconFile;
  int iconIndex = -1;
};

std::optional<LinkFields> ReadLink(const std::wstring& file) {
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  std::optional<LinkFields> fields;
  {
    ComPtr<IShellLinkW> link;
    ComPtr<IPersistFile> persist;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   link.Receive())) &&
        SUCCEEDED(link->QueryInterface(IID_IPersistFile, persist.Receive())) &&
        SUCCEEDED(persist->Load(file.c_str(), STGM_READ))) {
      wchar_t text[1024] = {};
      LinkFields read;
      link->GetPath(text, 1024, nullptr, SLGP_RAWPATH);
      read.path = text;
      text[0] = 0;
      link->GetArguments(text, 1024);
      read.arguments = text;
      text[0] = 0;
      link->GetDescription(text, 1024);
      read.description = text;
      text[0] = 0;
      link->GetIconLocation(text, 1024, &read.iconIndex);
      read.iconFile = text;
      fields = read;
    }
  }
  if (SUCCEEDED(com)) CoUninitialize();
  return fields;
}

// The real Startup folder of Wine's user; the test leaves no shortcut there.
class StartupShortcut : public test::SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    folder = globals->GetShellFolder("Startup").wstring();
    ASSERT_FALSE(folder.empty());
    link = folder + L"\\Varnel Ravo.lnk";
    DeleteFileW(link.c_str());
  }
  void TearDown() override {
    if (!link.empty()) DeleteFileW(link.c_str());
    SettingsTest::TearDown();
  }
  std::wstring folder, link;
};

TEST_F(StartupShortcut, OnWritesTheLinkOnAgainRewritesItOffDeletesIt) {
  EXPECT_EQ(globals->StartupShortcutPath().wstring(), link);
  EXPECT_TRUE(globals->SetRunAtStartup(true));
  auto fields = ReadLink(link);
  ASSERT_TRUE(fields);
  EXPECT_EQ(fields->path, ProgramPath().wstring());
  EXPECT_EQ(fields->description, L"Varnel Ravo");
  EXPECT_EQ(fields->arguments, L"");
  EXPECT_EQ(fields->iconFile, L"");

  test::WriteFile(fs::path(link), "not a link");
  ASSERT_FALSE(ReadLink(link));
  globals->SetRunAtStartup(true);
  fields = ReadLink(link);
  ASSERT_TRUE(fields);
  EXPECT_EQ(fields->path, ProgramPath().wstring());

  globals->SetRunAtStartup(false);
  EXPECT_FALSE(fs::exists(fs::path(link)));
  globals->SetRunAtStartup(false);  // nothing to delete: nothing happens
  EXPECT_FALSE(fs::exists(fs::path(link)));
  EXPECT_TRUE(fs::is_directory(fs::path(folder)));
}

// Paths reach the link as UTF-16; the arguments and the description are code
// page 950 texts, converted once at the boundary.  (The target and icon file
// need not exist.  A target named outside code page 950 is in
// ForeignFolderTest: Wine's GetPath gives such a path back with best fit.)
TEST(ShellLinkWin32, TextsOutsideAsciiReachTheLink) {
  test::ScratchFolder scratch("shell-link");
  const std::wstring target = L"C:\\程式\\更新程式.exe";
  TGlobals globals(RegistryRoot::CurrentUser);

  const int status = globals.CreateShortcut(target, scratch.Path() / L"link", 2, target, WideToCp950(L"-參數 1"),
                                            WideToCp950(L"說明"));
  EXPECT_EQ(status, 0);
  const auto fields = ReadLink((scratch.Path() / L"link.lnk").wstring());
  ASSERT_TRUE(fields);
  EXPECT_EQ(fields->path, target);
  EXPECT_EQ(fields->arguments, L"-參數 1");
  EXPECT_EQ(fields->description, L"說明");
  EXPECT_EQ(fields->iconFile, target);
  EXPECT_EQ(fields->iconIndex, 2);

  // A link into a folder that does not exist reports the failure.
  EXPECT_LT(globals.CreateShortcut(target, scratch.Path() / "none" / "x", 0, {}, "", ""), 0);
}

// Every attribute is listed: hidden and system files go too, and then the folder.
TEST(DeleteDirectoryWin32, TakesHiddenAndSystemFiles) {
  test::ScratchFolder scratch("delete-attributes");
  const fs::path folder = scratch.Path() / "folder";
  fs::create_directories(folder);
  for (const char* name : {"hidden", "system"}) test::WriteFile(folder / name, "x");
  SetFileAttributesW((folder / "hidden").c_str(), FILE_ATTRIBUTE_HIDDEN);
  SetFileAttributesW((folder / "system").c_str(), FILE_ATTRIBUTE_SYSTEM);
  TGlobals globals(RegistryRoot::CurrentUser);
  EXPECT_TRUE(globals.DeleteDirectory(folder));
  EXPECT_FALSE(fs::exists(folder));
}

}  // namespace
}  // namespace ravo
