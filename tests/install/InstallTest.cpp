// The installer and the uninstall command, end to end, under Wine on a prefix
// booted for these tests alone (tests/install/run-in-fresh-prefix): the
// installer built by the Windows build installs ravo.exe, the installed copy
// runs against the reference server on loopback, and "ravo.exe -uninstall",
// answered by a helper as a user would, removes it again.
#include <windows.h>
#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/Program.h"
#include "app/RunningCopies.h"
#include "core/Constants.h"
#include "core/EventLog.h"
#include "core/Globals.h"
#include "platform/DesktopWindow.h"
#include "platform/Identity.h"
#include "platform/Registry.h"
#include "platform/ServiceControl.h"
#include "platform/Shell.h"
#include "platform/win32/ComPtr.h"
#include "platform/win32/Wide.h"
#include "support/Fixtures.h"
#include "support/Win32Dialogs.h"
#include "support/Win32Processes.h"

namespace ravo {
namespace {

namespace fs = std::filesystem;
using test::MessageBoxSeen;
using test::Press;
using test::Process;
using test::ReadFile;
using test::Screenshot;
using test::WaitFor;

const char kAccounts[] =
    "account install pw\n"
    "hosts install team,alpha|team,beta|#,gamma|\n";

const std::wstring kConfirm =
    L"Are you sure you wish to uninstall Varnel Ravo v2.1.5?  This will remove all files and settings used by this "
    L"application and dynamic updates will no longer be performed.";
const std::wstring kStillRunning =
    L"Varnel Ravo is still running and could not be closed.  Uninstallation has stopped before removing any files "
    L"or settings.  Please close Varnel Ravo and uninstall again.";

// The installer speaks Traditional Chinese on this system (code page 950).
const std::wstring kSetupCopiesStillRunning =
    L"Varnel Ravo 仍在執行, 無法關閉.  安裝程式已在更換任何檔案之前停止.  請關閉 Varnel Ravo 後再執行安裝程式.";

struct Link {
  std::wstring target, arguments, description, workingFolder, iconFile;
};

std::optional<Link> ReadLink(const fs::path& path) {
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  std::optional<Link> link;
  {
    ComPtr<IShellLinkW> shellLink;
    ComPtr<IPersistFile> file;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   shellLink.Receive())) &&
        SUCCEEDED(shellLink->QueryInterface(IID_IPersistFile, file.Receive())) &&
        SUCCEEDED(file->Load(path.wstring().c_str(), STGM_READ))) {
      wchar_t buffer[MAX_PATH * 2] = {};
      int icon = 0;
      link.emplace();
      shellLink->GetPath(buffer, MAX_PATH * 2, nullptr, 0);
      link->target = buffer;
      buffer[0] = 0;
      shellLink->GetArguments(buffer, MAX_PATH * 2);
      link->arguments = buffer;
      buffer[0] = 0;
      shellLink->GetDescription(buffer, MAX_PATH * 2);
      link->description = buffer;
      buffer[0] = 0;
      shellLink->GetWorkingDirectory(buffer, MAX_PATH * 2);
      link->workingFolder = buffer;
      buffer[0] = 0;
      shellLink->GetIconLocation(buffer, MAX_PATH * 2, &icon);
      link->iconFile = buffer;
    }
  }
  if (SUCCEEDED(com)) CoUninitialize();
  return link;
}

bool KeyExists(std::string_view path) {
  Registry registry;
  registry.SetRoot(RegistryRoot::LocalMachine);
  return registry.KeyExists(std::string(path));
}

// Every value under the key and its subkeys: "subkey\\name" to type and bytes.
using Values = std::map<std::wstring, std::pair<DWORD, std::vector<BYTE>>>;
void ReadValues(HKEY key, const std::wstring& prefix, Values& values) {
  for (DWORD i = 0;; ++i) {
    wchar_t name[512];
    DWORD nameLength = 512, type = 0, size = 0;
    if (RegEnumValueW(key, i, name, &nameLength, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) break;
    std::vector<BYTE> data(size);
    nameLength = 512;
    RegEnumValueW(key, i, name, &nameLength, nullptr, &type, data.data(), &size);
    values[prefix + name] = {type, data};
  }
  for (DWORD i = 0;; ++i) {
    wchar_t name[512];
    DWORD nameLength = 512;
    if (RegEnumKeyExW(key, i, name, &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    HKEY subkey = nullptr;
    if (RegOpenKeyExW(key, name, 0, KEY_READ, &subkey) == ERROR_SUCCESS) {
      ReadValues(subkey, prefix + name + L"\\", values);
      RegCloseKey(subkey);
    }
  }
}
Values StoredValues() {
  Values values;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, Cp950ToWide(kKeyPath).c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
    ReadValues(key, L"", values);
    RegCloseKey(key);
  }
  return values;
}

// The service's process, 0 when it has none.
DWORD ServiceProcess() {
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
  SC_HANDLE service = manager ? OpenServiceW(manager, Cp950ToWide(kServiceName).c_str(), SERVICE_QUERY_STATUS) : nullptr;
  SERVICE_STATUS_PROCESS status{};
  DWORD size = 0;
  if (service) {
    QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status), sizeof status, &size);
    CloseServiceHandle(service);
  }
  if (manager) CloseServiceHandle(manager);
  return status.dwCurrentState == SERVICE_RUNNING ? status.dwProcessId : 0;
}

DWORD WindowProcess() {
  HWND window = FindWindowW(Cp950ToWide(kWindowClass).c_str(), Cp950ToWide(DesktopWindowTitle()).c_str());
  DWORD process = 0;
  if (window) GetWindowThreadProcessId(window, &process);
  return process;
}

// A window of the program's class and title, on the calling thread.
HWND NewCopyWindow() {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = DefWindowProcW;
  windowClass.lpszClassName = L"TRavo";
  RegisterClassW(&windowClass);  // may exist already
  return CreateWindowW(L"TRavo", Cp950ToWide(DesktopWindowTitle()).c_str(), WS_OVERLAPPED, 0, 0, 10, 10, nullptr,
                       nullptr, nullptr, nullptr);
}

// A desktop window with the program's identity whose thread takes no
// messages: a copy that hangs.
class HungCopy {
 public:
  HungCopy() {
    thread_ = std::thread([this] {
      HWND window = NewCopyWindow();
      ready_ = true;
      WaitForSingleObject(release_, INFINITE);
      DestroyWindow(window);
    });
    WaitFor([&] { return ready_.load(); }, 10000);
  }
  ~HungCopy() {
    SetEvent(release_);
    thread_.join();
    CloseHandle(release_);
  }
  HungCopy(const HungCopy&) = delete;
  HungCopy& operator=(const HungCopy&) = delete;

 private:
  HANDLE release_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<bool> ready_{false};
  std::thread thread_;
};

// A desktop window with the program's identity that closes when it is asked
// to, in a process that goes on (this one): a copy whose process does not end.
class LingeringCopy {
 public:
  LingeringCopy() {
    thread_ = std::thread([this] {
      HWND window = NewCopyWindow();
      SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Procedure));
      window_ = window;
      ready_ = true;
      MSG message;
      while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
    });
    WaitFor([&] { return ready_.load(); }, 10000);
  }
  ~LingeringCopy() {
    if (IsWindow(window_)) PostMessageW(window_, kWmRemoteQuit, 0, 0);
    thread_.join();
  }
  LingeringCopy(const LingeringCopy&) = delete;
  LingeringCopy& operator=(const LingeringCopy&) = delete;

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != kWmRemoteQuit) return DefWindowProcW(window, message, wParam, lParam);
    DestroyWindow(window);
    PostQuitMessage(0);  // the loop sees no message of its own otherwise
    return 0;
  }

  std::atomic<HWND> window_{nullptr};
  std::atomic<bool> ready_{false};
  std::thread thread_;
};

// The visible descendants of a window of the class given.
std::vector<HWND> Controls(HWND parent, const std::wstring& className) {
  struct Search {
    std::wstring className;
    std::vector<HWND> found;
  } search{className, {}};
  EnumChildWindows(
      parent,
      [](HWND window, LPARAM parameter) -> BOOL {
        auto& s = *reinterpret_cast<Search*>(parameter);
        if (IsWindowVisible(window) && test::ClassName(window) == s.className) s.found.push_back(window);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

std::vector<HWND> CheckBoxes(HWND parent) {
  std::vector<HWND> boxes;
  for (HWND button : Controls(parent, L"Button")) {
    if ((GetWindowLongW(button, GWL_STYLE) & BS_TYPEMASK) == BS_AUTOCHECKBOX) boxes.push_back(button);
  }
  return boxes;
}

bool Checked(HWND box) { return SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED; }

class Install : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t* programFiles = nullptr;
    ASSERT_TRUE(SUCCEEDED(SHGetKnownFolderPath(FOLDERID_ProgramFiles, 0, nullptr, &programFiles)));
    folder = fs::path(programFiles) / "Varnel Ravo";
    CoTaskMemFree(programFiles);
    exe = folder / "ravo.exe";
    menu = GetShellFolder("Programs") / "Varnel";
    startupLink = GetShellFolder("Startup") / "Varnel Ravo.lnk";
    ASSERT_FALSE(menu.parent_path().empty());
    ASSERT_FALSE(startupLink.parent_path().empty());
    Clean();
  }
  void TearDown() override { Clean(); }

  // Nothing of the program is left: no running copy, no service, no files,
  // shortcuts or keys.
  void Clean() {
    if (WindowUp()) {
      SendToDesktopWindow(std::string(kWindowClass), DesktopWindowTitle(), kWmRemoteQuit, 0, 0);
      EXPECT_TRUE(WaitFor([&] { return !WindowUp(); }));
    }
    TGlobals globals(RegistryRoot::LocalMachine);
    globals.RemoveRegistration();
    EXPECT_TRUE(WaitFor([&] { return !globals.ServiceInstalled(); }));
    std::error_code ec;
    // The service's process lets go of the executable a moment after it stopped.
    WaitFor([&] { return fs::remove_all(folder, ec), !fs::exists(folder); }, 10000);
    fs::remove_all(menu, ec);
    fs::remove(startupLink, ec);
    globals.Registry.CloseKey();
    Registry machine;
    machine.SetRoot(RegistryRoot::LocalMachine);
    machine.DeleteKey(std::string(kKeyPath));
    machine.DeleteKey(std::string(kUninstallKeyPath));
  }

  static fs::path SetupProgram() { return test::FromLinux(RAVO_SETUP_PATH); }

  void InstallSilently() {
    Process setup(SetupProgram(), L"\"" + SetupProgram().wstring() + L"\" /S");
    ASSERT_TRUE(setup.Started());
    ASSERT_TRUE(setup.Wait(60000));
    ASSERT_EQ(setup.ExitCode(), 0u);
  }

  // The settings of a user whose account is set up, on the server at `address`.
  static void Settings(const std::string& address) {
    TGlobals globals(RegistryRoot::LocalMachine);
    auto& registry = globals.Registry;
    registry.WriteString("UpdateServer", address);
    registry.WriteString("Username", "install");
    globals.SetPassword("pw");
    registry.WriteString("TrayPassword", "AA==");
    registry.WriteBool("DisplaySplash", false);
    registry.WriteBool("Hidden", false);
    registry.WriteString("Checked", "team|gamma|");
  }

  // A running copy of the installed program, the service registered from it
  // and running, the Startup shortcut, and an old "Events.log".
  void InstalledAndRunning(test::RefServer& server, std::optional<Process>& desktop) {
    desktop.emplace(exe, test::RavoCommandLine(exe, L""));
    ASSERT_TRUE(WaitFor([&] { return WindowUp(); }));
    ASSERT_TRUE(WaitFor([&] { return server.Record().find("GET /ravoupdate.php") != std::string::npos; }))
        << server.Record();
    TGlobals globals(RegistryRoot::LocalMachine);
    ASSERT_TRUE(globals.InstallService(WideToCp950(test::RavoCommandLine(exe, L"-service"))));
    ASSERT_TRUE(globals.LaunchService());
    ASSERT_TRUE(WaitFor([&] { return globals.ServiceRunning(); }));
    ASSERT_EQ(globals.CreateShortcut(exe, startupLink, 0, {}, "", "Varnel Ravo"), 0);
    test::WriteFile(folder / "Events.log", "old events\r\n");
  }

  static bool WindowUp() { return DesktopWindowExists(std::string(kWindowClass), DesktopWindowTitle()); }
  std::string Log(const std::string& name) const { return ReadFile(folder / Cp950ToWide(name)); }

  fs::path folder, exe, menu, startupLink;
};

// Wine's menu integration is off in the tests' prefixes: the installer's
// shortcuts put no .desktop file for this prefix into the host's home folder
// (winemenubuilder writes one, and a .menu file, for each shortcut it sees).
std::string HostMenuEntriesSince(const std::string& mark) {
  const std::string folder = std::string(RAVO_BINARY_DIR) + "/e2e/menu";
  test::RunLinuxShell(folder + "/find.sh",
                      "find \"$HOME/.local/share/applications\" -newer " + mark +
                          " -name '*.desktop' -print0 2>/dev/null | xargs -0 -r grep -l \"$WINEPREFIX\" > " + folder +
                          "/found.txt 2>/dev/null; echo done >> " + folder + "/found.txt");
  WaitFor([&] { return ReadFile(test::FromLinux(folder + "/found.txt")).find("done") != std::string::npos; }, 10000);
  return ReadFile(test::FromLinux(folder + "/found.txt"));
}

TEST_F(Install, SilentInstallThenUninstallLeavesOnlyTheLogs) {
  wchar_t overrides[256] = {};
  GetEnvironmentVariableW(L"WINEDLLOVERRIDES", overrides, 256);
  EXPECT_NE(std::wstring(overrides).find(L"winemenubuilder.exe=d"), std::wstring::npos) << overrides;
  const std::string menuFolder = std::string(RAVO_BINARY_DIR) + "/e2e/menu";
  fs::create_directories(test::FromLinux(menuFolder));
  test::WriteFile(test::FromLinux(menuFolder + "/mark"), "");
  test::WriteFile(test::FromLinux(menuFolder + "/found.txt"), "");
  InstallSilently();
  Sleep(2000);  // winemenubuilder, were it on, writes its files by then
  EXPECT_EQ(HostMenuEntriesSince(menuFolder + "/mark"), "done\n");

  // What the installer put in place.
  EXPECT_EQ(ReadFile(exe), ReadFile(test::FromLinux(RAVO_EXE_PATH)));
  EXPECT_EQ(ReadFile(folder / "ReadMe.txt"), ReadFile(test::FromLinux(RAVO_SOURCE_DIR "/tools/installer/ReadMe.txt")));
  const auto program = ReadLink(menu / "Varnel Ravo.lnk");
  ASSERT_TRUE(program);
  EXPECT_EQ(program->target, exe.wstring());
  EXPECT_EQ(program->arguments, L"");
  const auto uninstall = ReadLink(menu / "Uninstall Varnel Ravo.lnk");
  ASSERT_TRUE(uninstall);
  EXPECT_EQ(uninstall->target, exe.wstring());
  EXPECT_EQ(uninstall->arguments, L"-uninstall");
  {
    Registry entry;
    entry.SetRoot(RegistryRoot::LocalMachine);
    ASSERT_TRUE(entry.OpenKey(std::string(kUninstallKeyPath), false));
    const std::string path = WideToCp950(exe.wstring());
    EXPECT_EQ(entry.ReadString("DisplayName"), "Varnel Ravo");
    EXPECT_EQ(entry.ReadString("DisplayVersion"), std::string(kVersion.substr(1)));
    EXPECT_EQ(entry.ReadString("Publisher"), "Tranmoor");
    EXPECT_EQ(entry.ReadString("DisplayIcon"), path + ",0");
    EXPECT_EQ(entry.ReadString("UninstallString"), "\"" + path + "\" -uninstall");
  }

  test::RefServer server("install-uninstall", "127.0.0.91", kAccounts, "--ip 198.51.100.91");
  ASSERT_TRUE(server.Ready());
  Settings("127.0.0.91");
  std::optional<Process> desktop;
  InstalledAndRunning(server, desktop);
  if (HasFatalFailure()) return;

  Process uninstaller(exe, test::RavoCommandLine(exe, L"-uninstall"));
  const auto confirm = test::WaitForMessageBox(uninstaller.Id());
  ASSERT_TRUE(confirm);
  EXPECT_EQ(confirm->owner, nullptr);
  EXPECT_EQ(confirm->caption, L"Varnel Ravo v2.1.5");
  EXPECT_EQ(confirm->text, kConfirm);
  EXPECT_TRUE(confirm->yes && confirm->no && !confirm->ok);
  EXPECT_EQ(confirm->defaultButton, IDNO);
  Screenshot("uninstall-1-confirm");
  Press(confirm->window, IDYES);

  const auto complete = test::WaitForMessageBox(uninstaller.Id(), confirm->window);
  ASSERT_TRUE(complete);
  EXPECT_EQ(complete->owner, nullptr);
  EXPECT_EQ(complete->caption, L"Varnel Ravo v2.1.5");
  EXPECT_EQ(complete->text, L"Uninstall complete.");
  EXPECT_TRUE(complete->ok && !complete->yes && !complete->no);
  Screenshot("uninstall-2-complete");

  // Before the last box is answered: the copy has closed, the service, the
  // shortcuts and both keys are gone, and the batch file is written.
  EXPECT_TRUE(desktop->Wait(20000)) << "the running copy did not end";
  EXPECT_FALSE(WindowUp());
  EXPECT_TRUE(WaitFor([&] { return !ServiceExists(std::string(kServiceName)); }));
  EXPECT_FALSE(fs::exists(startupLink));
  EXPECT_FALSE(fs::exists(menu));
  EXPECT_TRUE(fs::exists(menu.parent_path()));
  EXPECT_FALSE(KeyExists(kKeyPath));
  EXPECT_FALSE(KeyExists(kUninstallKeyPath));
  EXPECT_EQ(ReadFile(folder / "Rem.bat"), "@ECHO OFF\r\n"
                                          "cd \"C:\\Program Files\\Varnel Ravo\\\"\r\n"
                                          "set tries=0\r\n"
                                          ":BEGIN\r\n"
                                          "del \"ravo.exe\"\r\n"
                                          "if not exist \"ravo.exe\" goto GONE\r\n"
                                          "set /a tries+=1\r\n"
                                          "if %tries% GEQ 60 goto END\r\n"
                                          "ping -n 2 127.0.0.1 >nul\r\n"
                                          "goto BEGIN\r\n"
                                          ":GONE\r\n"
                                          "del Events.log\r\n"
                                          "del ReadMe.txt\r\n"
                                          ":END\r\n"
                                          "del Rem.bat & cd .. & rmdir \"C:\\Program Files\\Varnel Ravo\\\"\r\n");
  EXPECT_TRUE(fs::exists(exe));

  Press(complete->window, IDOK);
  ASSERT_TRUE(uninstaller.Wait(20000));
  EXPECT_EQ(uninstaller.ExitCode(), 0u);
  // The batch deletes the program's files; the log files stay, and so does the
  // folder that holds them.
  EXPECT_TRUE(WaitFor([&] {
    return !fs::exists(exe) && !fs::exists(folder / "ReadMe.txt") && !fs::exists(folder / "Rem.bat") &&
           !fs::exists(folder / "Events.log");
  })) << "left: " << fs::exists(exe) << fs::exists(folder / "ReadMe.txt") << fs::exists(folder / "Rem.bat")
      << fs::exists(folder / "Events.log");
  EXPECT_NE(Log(EventLog::FileName(false, UserName())).find("***Logging ending.***"), std::string::npos);
  EXPECT_NE(Log("Service.log").find("***Logging ending.***"), std::string::npos);
  // Left empty, the vendor key went too, and the ended uninstaller made
  // nothing again.
  EXPECT_FALSE(KeyExists("Software\\Tranmoor"));
}

TEST_F(Install, UninstallAnsweredNoChangesNothing) {
  InstallSilently();
  test::RefServer server("install-no", "127.0.0.92", kAccounts, "--ip 198.51.100.92");
  ASSERT_TRUE(server.Ready());
  Settings("127.0.0.92");
  std::optional<Process> desktop;
  InstalledAndRunning(server, desktop);
  if (HasFatalFailure()) return;

  Process uninstaller(exe, test::RavoCommandLine(exe, L"-uninstall"));
  const auto confirm = test::WaitForMessageBox(uninstaller.Id());
  ASSERT_TRUE(confirm);
  EXPECT_EQ(confirm->text, kConfirm);
  Press(confirm->window, IDNO);
  ASSERT_TRUE(uninstaller.Wait(20000));

  EXPECT_TRUE(WindowUp());
  EXPECT_FALSE(desktop->Wait(0));
  TGlobals globals(RegistryRoot::LocalMachine);
  EXPECT_TRUE(globals.ServiceRunning());
  EXPECT_TRUE(fs::exists(startupLink));
  EXPECT_TRUE(fs::exists(menu / "Varnel Ravo.lnk"));
  EXPECT_TRUE(fs::exists(menu / "Uninstall Varnel Ravo.lnk"));
  EXPECT_TRUE(KeyExists(kKeyPath));
  EXPECT_TRUE(KeyExists(kUninstallKeyPath));
  EXPECT_EQ(globals.Registry.ReadString("UpdateServer"), "127.0.0.92");
  EXPECT_TRUE(fs::exists(exe));
  EXPECT_TRUE(fs::exists(folder / "ReadMe.txt"));
  EXPECT_TRUE(fs::exists(folder / "Events.log"));
  EXPECT_FALSE(fs::exists(folder / "Rem.bat"));
}

// A copy that does not answer holds the uninstaller no longer than its bound
// (10 s); then it says so and stops before anything is removed.
TEST_F(Install, CopyThatDoesNotAnswerStopsTheUninstaller) {
  InstallSilently();
  Settings("127.0.0.93");
  ASSERT_EQ(TGlobals(RegistryRoot::LocalMachine).CreateShortcut(exe, startupLink, 0, {}, "", "Varnel Ravo"), 0);
  HungCopy hung;
  ASSERT_TRUE(WindowUp());

  Process uninstaller(exe, test::RavoCommandLine(exe, L"-uninstall"));
  const auto confirm = test::WaitForMessageBox(uninstaller.Id());
  ASSERT_TRUE(confirm);
  Press(confirm->window, IDYES);
  const auto stopped = test::WaitForMessageBox(uninstaller.Id(), confirm->window, 40000);
  ASSERT_TRUE(stopped);
  EXPECT_EQ(stopped->owner, nullptr);
  EXPECT_EQ(stopped->caption, L"Varnel Ravo v2.1.5");
  EXPECT_EQ(stopped->text, kStillRunning);
  EXPECT_TRUE(stopped->ok && !stopped->yes && !stopped->no);
  Screenshot("uninstall-3-copy-not-answering");
  Press(stopped->window, IDOK);
  ASSERT_TRUE(uninstaller.Wait(20000));

  EXPECT_TRUE(fs::exists(startupLink));
  EXPECT_TRUE(fs::exists(menu / "Varnel Ravo.lnk"));
  EXPECT_TRUE(KeyExists(kKeyPath));
  EXPECT_TRUE(KeyExists(kUninstallKeyPath));
  EXPECT_TRUE(fs::exists(exe));
  EXPECT_FALSE(fs::exists(folder / "Rem.bat"));
}

// An upgrade over a copy that runs in the tray and a service that is paused:
// both end before the files are replaced, new ones run afterwards (the
// service at once, the desktop copy started by the silent installer), and
// the settings, check marks, shortcuts and logs are as they were.
TEST_F(Install, UpgradeOverRunningCopiesEndsThemAndStartsNewOnes) {
  InstallSilently();
  test::RefServer server("install-upgrade", "127.0.2.1", kAccounts, "--ip 198.51.100.21");
  ASSERT_TRUE(server.Ready());
  Settings("127.0.2.1");
  std::optional<Process> desktop;
  InstalledAndRunning(server, desktop);
  if (HasFatalFailure()) return;
  const DWORD oldService = ServiceProcess();
  ASSERT_NE(oldService, 0u);
  HANDLE oldServiceProcess = OpenProcess(SYNCHRONIZE, FALSE, oldService);
  ASSERT_NE(oldServiceProcess, nullptr);
  ASSERT_TRUE(WaitFor([&] { return Log("Service.log").find("Checking Remote IP Address.") != std::string::npos; }));
  {
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    SC_HANDLE service = OpenServiceW(manager, L"VarnelRavoService", SERVICE_PAUSE_CONTINUE | SERVICE_QUERY_STATUS);
    SERVICE_STATUS status{};
    EXPECT_TRUE(ControlService(service, SERVICE_CONTROL_PAUSE, &status));
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
  }
  ASSERT_TRUE(WaitFor([&] { return ServiceProcess() == 0; })) << "the service did not pause";
  const Values settings = StoredValues();
  const std::string userLog = Log(EventLog::FileName(false, UserName()));
  const std::string serviceLog = Log("Service.log");
  const std::size_t updatesBefore = test::Occurrences(server.Record(), "GET /ravoupdate.php");

  InstallSilently();

  EXPECT_TRUE(desktop->Wait(20000)) << "the old desktop copy still runs";
  EXPECT_EQ(WaitForSingleObject(oldServiceProcess, 20000), WAIT_OBJECT_0) << "the old service's process still runs";
  CloseHandle(oldServiceProcess);
  EXPECT_TRUE(WaitFor([&] { return WindowProcess() != 0; })) << "no new desktop copy";
  EXPECT_NE(WindowProcess(), desktop->Id());
  EXPECT_TRUE(WaitFor([&] { return ServiceProcess() != 0; })) << "the service does not run";
  EXPECT_NE(ServiceProcess(), oldService);
  // The new copy has done its first round before the settings are compared.
  EXPECT_TRUE(WaitFor([&] { return test::Occurrences(server.Record(), "GET /ravoupdate.php") > updatesBefore; }));
  EXPECT_TRUE(StoredValues() == settings) << "the stored values changed";
  EXPECT_EQ(Log(EventLog::FileName(false, UserName())).substr(0, userLog.size()), userLog);
  EXPECT_EQ(Log("Service.log").substr(0, serviceLog.size()), serviceLog);
  EXPECT_EQ(ReadFile(folder / "Events.log"), "old events\r\n");
  EXPECT_TRUE(fs::exists(startupLink));
  EXPECT_EQ(ReadFile(exe), ReadFile(test::FromLinux(RAVO_EXE_PATH)));
  Registry entry;
  entry.SetRoot(RegistryRoot::LocalMachine);
  ASSERT_TRUE(entry.OpenKey(std::string(kUninstallKeyPath), false));
  EXPECT_EQ(entry.ReadString("UninstallString"), "\"" + WideToCp950(exe.wstring()) + "\" -uninstall");
}

// A file that stays in use (another user's copy, a scanner) cannot be
// replaced: a silent upgrade does not skip it and report success, but ends
// with an error and starts again what ran, here in a folder whose name has
// blanks, "&", "(", ")", "%", "!" and letters outside code page 950.  Once
// the file is free, the upgrade goes through.
TEST_F(Install, FileInUseFailsTheSilentUpgradeAndWhatRanRunsAgain) {
  const fs::path top = L"C:\\T\u00f6\u00f6ls & (x) 100%!";
  const fs::path odd = top / "Ravo";
  const fs::path oddExe = odd / "ravo.exe";
  auto setupInto = [&](const std::wstring& target) {
    Process setup(SetupProgram(), L"\"" + SetupProgram().wstring() + L"\" /S" + target);
    EXPECT_TRUE(setup.Started());
    EXPECT_TRUE(setup.Wait(90000));
    return setup.ExitCode();
  };
  ASSERT_EQ(setupInto(L" /D=" + odd.wstring()), 0u);
  ASSERT_TRUE(fs::exists(oddExe));
  Settings("127.0.7.1");  // nothing answers there: the copies only retry
  Process desktop(oddExe, test::RavoCommandLine(oddExe, L""));
  ASSERT_TRUE(WaitFor([&] { return WindowUp(); }));
  // Registered as the options dialog does, in the system's own form of the path.
  ASSERT_TRUE(InstallService(std::string(kServiceName), test::RavoCommandLine(oddExe, L"-service")));
  ASSERT_TRUE(LaunchService(std::string(kServiceName)));
  ASSERT_TRUE(WaitFor([&] { return ServiceProcess() != 0; }));
  const DWORD oldService = ServiceProcess();

  HANDLE held = CreateFileW(oddExe.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_NE(setupInto(L""), 0u) << "the upgrade reported success with ravo.exe not replaced";
  EXPECT_TRUE(desktop.Wait(20000)) << "the old desktop copy still runs";
  EXPECT_TRUE(WaitFor([&] { return WindowProcess() != 0; })) << "the desktop copy does not run again";
  EXPECT_TRUE(WaitFor([&] { return ServiceProcess() != 0; })) << "the service does not run again";
  EXPECT_NE(ServiceProcess(), oldService);
  CloseHandle(held);

  const DWORD serviceBefore = ServiceProcess();
  EXPECT_EQ(setupInto(L""), 0u);
  EXPECT_EQ(ReadFile(oddExe), ReadFile(test::FromLinux(RAVO_EXE_PATH)));
  EXPECT_TRUE(WaitFor([&] { return ServiceProcess() != 0 && ServiceProcess() != serviceBefore; }));
  EXPECT_TRUE(WaitFor([&] { return WindowProcess() != 0; }));

  Clean();
  std::error_code ec;
  WaitFor([&] { return fs::remove_all(top, ec), !fs::exists(top); }, 10000);
}

// A service that does not stop stops the silent installer after its bound,
// before it replaces anything; the desktop copy that it had closed by then
// runs again (the user is not left without an updating copy).
TEST_F(Install, ServiceThatDoesNotStopStopsTheInstallerAndTheDesktopCopyRunsAgain) {
  InstallSilently();
  test::WriteFile(folder / "ReadMe.txt", "the installed one");
  Settings("127.0.7.2");  // nothing answers there: the copy only retries
  Process desktop(exe, test::RavoCommandLine(exe, L""));
  ASSERT_TRUE(WaitFor([&] { return WindowUp(); }));
  const fs::path stubborn = test::FromLinux(RAVO_STUBBORN_SERVICE_PATH);
  ASSERT_TRUE(InstallService(std::string(kServiceName), test::RavoCommandLine(stubborn, L"")));
  ASSERT_TRUE(LaunchService(std::string(kServiceName)));
  ASSERT_TRUE(WaitFor([&] { return ServiceProcess() != 0; }));
  const DWORD stubbornProcess = ServiceProcess();

  const ULONGLONG start = GetTickCount64();
  Process setup(SetupProgram(), L"\"" + SetupProgram().wstring() + L"\" /S");
  ASSERT_TRUE(setup.Started());
  EXPECT_TRUE(setup.Wait(kCopiesCloseWait + kServiceStopWait + 30000));
  EXPECT_EQ(setup.ExitCode(), 2u);
  EXPECT_GE(GetTickCount64() - start, kServiceStopWait) << "the installer did not wait for the service";
  EXPECT_EQ(ReadFile(folder / "ReadMe.txt"), "the installed one");
  EXPECT_TRUE(desktop.Wait(0)) << "the old desktop copy still runs";
  EXPECT_TRUE(WaitFor([&] { return WindowProcess() != 0; })) << "the desktop copy does not run again";
  EXPECT_NE(WindowProcess(), desktop.Id());

  // Wine's control manager ends such a process a while after the stop.
  if (HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, stubbornProcess)) {
    TerminateProcess(process, 1);
    WaitForSingleObject(process, 10000);
    CloseHandle(process);
  }
}

// A copy that closes but whose process does not end within the bound stops
// the silent installer before it replaces anything; the user is not left
// without a copy: one runs again.
TEST_F(Install, CopyWhoseProcessDoesNotEndStopsTheInstallerAndACopyRunsAgain) {
  InstallSilently();
  test::WriteFile(folder / "ReadMe.txt", "the installed one");
  Settings("127.0.9.2");  // nothing answers there: the copy only retries
  LingeringCopy lingering;
  ASSERT_TRUE(WindowUp());

  Process setup(SetupProgram(), L"\"" + SetupProgram().wstring() + L"\" /S");
  ASSERT_TRUE(setup.Started());
  EXPECT_TRUE(setup.Wait(kCopiesCloseWait + 30000));
  EXPECT_EQ(setup.ExitCode(), 2u);
  EXPECT_EQ(ReadFile(folder / "ReadMe.txt"), "the installed one");
  EXPECT_TRUE(WaitFor([&] { return WindowProcess() != 0; })) << "no desktop copy runs";
  EXPECT_NE(WindowProcess(), GetCurrentProcessId());
}

// A copy that does not answer stops the installer before it replaces
// anything, and the installer says so.
TEST_F(Install, CopyThatDoesNotAnswerStopsTheInstallerBeforeItReplacesAnything) {
  InstallSilently();
  test::WriteFile(folder / "ReadMe.txt", "the installed one");

  Process setup(SetupProgram(), L"\"" + SetupProgram().wstring() + L"\"");
  ASSERT_TRUE(setup.Started());
  HWND main = nullptr;
  ASSERT_TRUE(WaitFor([&] {
    for (HWND window : test::DialogsOf(setup.Id())) {
      if (GetDlgItem(window, IDOK)) main = window;
    }
    return main != nullptr;
  }));
  Press(main, IDOK);  // welcome
  ASSERT_TRUE(WaitFor([&] {
    for (HWND edit : Controls(main, L"Edit")) {
      if (test::WindowText(edit) == folder.wstring()) return true;
    }
    return false;
  })) << "the upgrade does not go to the installed folder: " << [&] {
    std::string texts;
    for (HWND edit : Controls(main, L"Edit")) texts += "[" + WideToUtf8(test::WindowText(edit)) + "] ";
    return texts;
  }();
  HungCopy hung;
  ASSERT_TRUE(WindowUp());
  Press(main, IDOK);  // the folder: install

  const auto stopped = test::WaitForMessageBox(setup.Id(), main, 60000);
  ASSERT_TRUE(stopped);
  EXPECT_EQ(stopped->text, kSetupCopiesStillRunning);
  EXPECT_TRUE(stopped->ok && !stopped->yes && !stopped->no);
  Screenshot("installer-5-copy-not-answering");
  EXPECT_EQ(ReadFile(folder / "ReadMe.txt"), "the installed one");
  Press(stopped->window, IDOK);
  Screenshot("installer-6-stopped");
  // What is left of the installer is its Cancel (or Close) button.
  ASSERT_TRUE(WaitFor([&] {
    if (setup.Wait(0)) return true;
    Press(main, IsWindowEnabled(GetDlgItem(main, IDOK)) ? IDOK : IDCANCEL);
    return setup.Wait(500);
  }));
  EXPECT_EQ(ReadFile(folder / "ReadMe.txt"), "the installed one");
  EXPECT_TRUE(fs::exists(exe));
}

// The installer's pages as a user goes through them: the default folder under
// Program Files, the list of what was installed, and on the last page "start
// Ravo now" (checked) and "start with Windows" (unchecked), here both taken.
TEST_F(Install, PagesAndTheChoicesOfTheLastPage) {
  Settings("127.0.0.94");  // the copy started at the end asks loopback only
  Process setup(SetupProgram(), L"\"" + SetupProgram().wstring() + L"\"");
  ASSERT_TRUE(setup.Started());
  HWND main = nullptr;
  ASSERT_TRUE(WaitFor([&] {
    for (HWND window : test::DialogsOf(setup.Id())) {
      if (GetDlgItem(window, IDOK)) main = window;
    }
    return main != nullptr;
  }));
  EXPECT_EQ(test::WindowText(main).find(L"Varnel Ravo v2.1.5"), 0u) << WideToUtf8(test::WindowText(main));
  Screenshot("installer-1-welcome");
  Press(main, IDOK);

  ASSERT_TRUE(WaitFor([&] {
    for (HWND edit : Controls(main, L"Edit")) {
      if (test::WindowText(edit) == folder.wstring()) return true;
    }
    return false;
  })) << "no folder page with " << WideToUtf8(folder.wstring());
  Screenshot("installer-2-folder");
  Press(main, IDOK);

  ASSERT_TRUE(WaitFor([&] {
    return !Controls(main, L"SysListView32").empty() && IsWindowEnabled(GetDlgItem(main, IDOK));
  }));
  EXPECT_TRUE(fs::exists(exe));
  Screenshot("installer-3-installed");
  Press(main, IDOK);

  ASSERT_TRUE(WaitFor([&] { return CheckBoxes(main).size() == 2; }));
  HWND startNow = nullptr, startWithWindows = nullptr;
  for (HWND box : CheckBoxes(main)) {
    (test::WindowText(box).find(L"Windows") != std::wstring::npos ? startWithWindows : startNow) = box;
  }
  ASSERT_TRUE(startNow && startWithWindows);
  EXPECT_TRUE(Checked(startNow));
  EXPECT_FALSE(Checked(startWithWindows));
  Screenshot("installer-4-finish");
  SendMessageW(startWithWindows, BM_SETCHECK, BST_CHECKED, 0);
  Press(main, IDOK);
  ASSERT_TRUE(setup.Wait(30000));
  EXPECT_EQ(setup.ExitCode(), 0u);

  // The same Startup shortcut as the program's own start-up registration.
  const auto link = ReadLink(startupLink);
  ASSERT_TRUE(link);
  EXPECT_EQ(link->target, exe.wstring());
  EXPECT_EQ(link->arguments, L"");
  EXPECT_EQ(link->description, L"Varnel Ravo");
  EXPECT_EQ(link->workingFolder, L"");
  EXPECT_EQ(link->iconFile, L"");
  EXPECT_TRUE(WaitFor([&] { return WindowUp(); })) << "the program was not started";
}

}  // namespace
}  // namespace ravo
