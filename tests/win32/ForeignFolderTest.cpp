// ravo.exe in a folder named outside code page 950 ("Tööls"), beside the
// look-alike folder that a conversion with best fit would make of it
// ("Tools"): the log files, the service's log and command line, the Startup
// shortcut and the uninstaller's batch file all stay in the program's own
// folder, and the look-alike is never touched.  A table of names (a second
// byte 0x5C in code page 950, blanks, %, &, ^, parentheses, !) goes through
// the log and the batch file.  The texts compared are written out here.
#include <windows.h>
#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/Uninstall.h"
#include "core/Globals.h"
#include "platform/DesktopWindow.h"
#include "platform/Identity.h"
#include "platform/Registry.h"
#include "platform/ServiceControl.h"
#include "platform/Shell.h"
#include "platform/Text.h"
#include "platform/win32/ComPtr.h"
#include "platform/win32/ServiceHandle.h"
#include "platform/win32/Wide.h"
#include "support/Fixtures.h"
#include "support/Win32Dialogs.h"
#include "support/Win32Processes.h"

namespace ravo {
namespace {

namespace fs = std::filesystem;
using test::Process;
using test::RavoCommandLine;
using test::ReadFile;
using test::WaitFor;

const char kAccounts[] =
    "account foreign pw\n"
    "hosts foreign team,alpha|team,beta|#,gamma|my-.host|\n";

// The texts of the program, in code page 950, as a user reads them.
std::string Cp950(const char* utf8) { return Utf8ToCp950(utf8); }

// The files of a program folder that the uninstaller deletes, and the logs.
const std::vector<std::wstring> kProgramFiles = {L"ravo.exe", L"ReadMe.txt", L"Events.log"};

// Every file below the folder with its content.
std::map<fs::path, std::string> Contents(const fs::path& folder) {
  std::map<fs::path, std::string> contents;
  std::error_code ec;
  for (fs::recursive_directory_iterator entry(folder, ec), end; !ec && entry != end; entry.increment(ec)) {
    if (entry->is_regular_file()) contents[fs::relative(entry->path(), folder)] = ReadFile(entry->path());
  }
  return contents;
}

std::wstring ServiceBinaryPath(const std::wstring& name) {
  ServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
  ServiceHandle service(OpenServiceW(manager.Get(), name.c_str(), SERVICE_QUERY_CONFIG));
  if (!service) return {};
  DWORD size = 0;
  QueryServiceConfigW(service.Get(), nullptr, 0, &size);
  std::vector<BYTE> buffer(size);
  auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data());
  if (!QueryServiceConfigW(service.Get(), config, size, &size)) return {};
  return config->lpBinaryPathName;
}

DWORD ServiceState(const std::wstring& name) {
  ServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
  ServiceHandle service(OpenServiceW(manager.Get(), name.c_str(), SERVICE_QUERY_STATUS));
  SERVICE_STATUS status{};
  return service && QueryServiceStatus(service.Get(), &status) ? status.dwCurrentState : 0;
}

bool PauseService(const std::wstring& name) {
  ServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
  ServiceHandle service(OpenServiceW(manager.Get(), name.c_str(), SERVICE_PAUSE_CONTINUE));
  SERVICE_STATUS status{};
  return service && ControlService(service.Get(), SERVICE_CONTROL_PAUSE, &status) != FALSE;
}

// Where a shell link leads: the path of its item list, which the shell
// follows.  (Wine's shell also keeps the path in the ANSI code page, with best
// fit, and hands that one out for GetPath; Windows keeps it in UTF-16 too.)
std::wstring LinkTarget(const fs::path& link) {
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  std::wstring target;
  {
    ComPtr<IShellLinkW> shellLink;
    ComPtr<IPersistFile> file;
    PIDLIST_ABSOLUTE items = nullptr;
    wchar_t buffer[MAX_PATH * 2] = {};
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   shellLink.Receive())) &&
        SUCCEEDED(shellLink->QueryInterface(IID_IPersistFile, file.Receive())) &&
        SUCCEEDED(file->Load(link.c_str(), STGM_READ)) && SUCCEEDED(shellLink->GetIDList(&items)) && items &&
        SHGetPathFromIDListW(items, buffer)) {
      target = buffer;
    }
    CoTaskMemFree(items);
  }
  if (SUCCEEDED(com)) CoUninitialize();
  return target;
}

// The processes of that program that the process `parent` started.
// (Any parent when `parent` is 0.)
std::vector<DWORD> Children(DWORD parent, const wchar_t* program) {
  std::vector<DWORD> found;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return found;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    if ((parent == 0 || entry.th32ParentProcessID == parent) && _wcsicmp(entry.szExeFile, program) == 0) {
      found.push_back(entry.th32ProcessID);
    }
  }
  CloseHandle(snapshot);
  return found;
}

std::vector<DWORD> Programs(const wchar_t* program) { return Children(0, program); }

// --- Conversions --------------------------------------------------------------

// No look-alikes: what code page 950 cannot hold becomes "?" and is reported;
// a character whose second byte is a backslash converts whole.
TEST(PathTextWin32, CodePage950TakesNoLookAlikes) {
  const struct {
    const wchar_t* wide;
    std::string cp950;
    bool lossless;
  } cases[] = {
      {L"C:\\Tools\\Ravo", "C:\\Tools\\Ravo", true},
      {L"C:\\Tööls\\Ravo", "C:\\T??ls\\Ravo", false},
      {L"José", "Jos?", false},
      {L"功.exe", "\xa5\x5c.exe", true},
      {L"許可", "\xb3\x5c\xa5\x69", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.wide));
    bool lossless = !c.lossless;
    EXPECT_EQ(WideToCp950(c.wide, &lossless), c.cp950);
    EXPECT_EQ(lossless, c.lossless);
    EXPECT_EQ(PathText(fs::path(c.wide), &lossless), c.cp950);
    EXPECT_EQ(lossless, c.lossless);
  }
  // The system's ANSI code page (950 in this session) the same way.
  EXPECT_EQ(WideToAnsiExactly(L"許功"), std::optional<std::string>("\xb3\x5c\xa5\x5c"));
  EXPECT_EQ(WideToAnsiExactly(L"Tööls"), std::nullopt);
}

// The condition of every test here: names outside ASCII reach Linux and come
// back intact (without the zh_TW.UTF-8 locale Wine drops their high bits, and
// "Tööls" would test nothing).
TEST(ForeignNames, TheSessionPassesNamesOutsideAsciiIntact) {
  const std::string unix = std::string(RAVO_BINARY_DIR) + "/foreign-names-" + std::to_string(GetCurrentProcessId());
  std::error_code ec;
  fs::remove_all(test::FromLinux(unix), ec);
  const fs::path folder = test::FromLinux(unix) / L"Tööls 功";
  ASSERT_TRUE(fs::create_directories(folder));
  std::vector<std::wstring> listed;
  for (const auto& entry : fs::directory_iterator(folder.parent_path())) listed.push_back(entry.path().filename());
  EXPECT_EQ(listed, std::vector<std::wstring>{L"Tööls 功"});
  test::RunLinuxShell(unix + "/look.sh", "test -d '" + unix + "/T\xc3\xb6\xc3\xb6ls \xe5\x8a\x9f' && echo seen > " + unix +
                                              "/seen.txt");
  // Wine does not wait for a Linux program to end.
  EXPECT_TRUE(WaitFor([&] { return ReadFile(test::FromLinux(unix + "/seen.txt")) == "seen\n"; }, 10000))
      << "Linux does not see the folder by its name";
  fs::remove_all(test::FromLinux(unix), ec);
}

// --- The program in "Tööls" beside "Tools" --------------------------------------

class ForeignFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ClearSettings();
    RemoveService();
    for (const fs::path& folder : {program, lookAlike}) {
      fs::create_directories(folder);
      fs::copy_file(test::FromLinux(RAVO_EXE_PATH), folder / "ravo.exe", fs::copy_options::overwrite_existing);
      test::WriteFile(folder / "ReadMe.txt", "read me\r\n");
      test::WriteFile(folder / "Events.log", "events\r\n");
    }
    // What the look-alike holds must stay as it is, to the byte.
    lookAlikeBefore = Contents(lookAlike.parent_path());
  }
  void TearDown() override {
    SendToDesktopWindow(std::string("TRavo"), "Varnel Ravo v2.1.5", 12189, 0, 0);
    RemoveService();
    EXPECT_EQ(Contents(lookAlike.parent_path()), lookAlikeBefore) << "the look-alike folder was touched";
    TGlobals globals(RegistryRoot::CurrentUser);
    if (const fs::path link = globals.StartupShortcutPath(); !link.empty()) DeleteFileW(link.c_str());
    test::ClearSettings();
  }
  static void RemoveService() {
    StopServiceAndWait("VarnelRavoService", 20000);
    UninstallService("VarnelRavoService");
    WaitFor([] { return !ServiceExists("VarnelRavoService"); }, 15000);
  }
  static void Settings(const std::string& address) {
    TGlobals globals(RegistryRoot::LocalMachine);
    auto& registry = globals.Registry;
    registry.WriteString("UpdateServer", address);
    registry.WriteString("Username", "foreign");
    globals.SetPassword("pw");
    registry.WriteString("TrayPassword", "AA==");
    registry.WriteBool("DisplaySplash", false);
    registry.WriteBool("Hidden", false);
    registry.WriteString("Checked", "team|my-.host|");
    registry.WriteString("Hosts", "team,alpha|team,beta|#,gamma|my-.host|");
  }
  static HWND MainWindow() { return FindWindowW(L"TRavo", L"Varnel Ravo v2.1.5"); }
  // The options dialog of the running copy, opened with its button.
  static HWND OpenOptions() {
    HWND button = nullptr;
    if (!WaitFor([&] {
          button = GetDlgItem(MainWindow(), 301);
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
  std::string Log(const wchar_t* name) const { return ReadFile(program / name); }
  std::string UserLog() const { return Log((L"Ravo - " + UserNameForFiles().wstring() + L".log").c_str()); }

  test::ScratchFolder scratch{"foreign"};
  const fs::path program = scratch.Path() / L"Tööls" / L"Ravo";
  const fs::path lookAlike = scratch.Path() / L"Tools" / L"Ravo";
  const fs::path exe = program / L"ravo.exe";
  std::map<fs::path, std::string> lookAlikeBefore;
};

// The desktop road from "Tööls": the user's log and the empty service log are
// written there, with the lines a user reads.
TEST_F(ForeignFolder, DesktopRoadLogsInItsOwnFolder) {
  test::RefServer server("foreign-once", "127.0.0.151", kAccounts, "--ip 198.51.100.151");
  ASSERT_TRUE(server.Ready());
  Settings("127.0.0.151");
  Process ravo(exe, RavoCommandLine(exe, L"-once"));
  ASSERT_TRUE(ravo.Started());
  ASSERT_TRUE(ravo.Wait(60000)) << "-once did not end\n" << UserLog();
  EXPECT_EQ(ravo.ExitCode(), 0u);

  const std::string log = UserLog();
  EXPECT_EQ(log.find("] ***Logging started.***\r\n"), log.find(']')) << log;
  for (const std::string& line :
       {"] " + Cp950("發現目前的 IP 位址, 使用 ") + "198.51.100.151" + Cp950(" 更新.") + "\r\n",
        "] <img index=3> team" + Cp950(": 群組 DNS 更新成功.          ") + "\r\n",
        "] <img index=3> my-.host" + Cp950(": 網域名稱(DNS)更新成功.") + "\r\n",
        std::string("] ***Logging ending.***\r\n")}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << "\nnot in\n" << log;
  }
  EXPECT_TRUE(fs::exists(program / "Service.log"));
  EXPECT_EQ(Log(L"Service.log"), "");
}

// The service that the options dialog of a copy in "Tööls" turns on: the
// control manager holds the path as it is, the service logs there, the
// Startup shortcut leads there.  Then "-uninstall", with the service paused
// and the copy running, stops the service, closes the copy, and its batch
// file deletes the program's files there, and nowhere else.
TEST_F(ForeignFolder, ServiceAndUninstallStayInTheirFolder) {
  test::RefServer server("foreign-service", "127.0.0.152", kAccounts, "--ip 198.51.100.152");
  ASSERT_TRUE(server.Ready());
  Settings("127.0.0.152");
  std::optional<Process> desktop;
  desktop.emplace(exe, RavoCommandLine(exe, L""));
  ASSERT_TRUE(WaitFor([] { return MainWindow() != nullptr; }));
  // The desktop copy's round ends before the service is turned on (the
  // options button is enabled again after the address check, before the
  // update goes out).
  ASSERT_TRUE(WaitFor([&] {
    return UserLog().find("] <img index=3> team" + Cp950(": 群組 DNS 更新成功.")) != std::string::npos;
  })) << UserLog();
  HWND dialog = OpenOptions();
  ASSERT_TRUE(dialog);
  SendMessageW(GetDlgItem(dialog, 1210 + 1), BM_CLICK, 0, 0);  // the service
  SendMessageW(GetDlgItem(dialog, 1210 + 3), BM_CLICK, 0, 0);  // start with Windows
  SendMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);

  ASSERT_TRUE(WaitFor([] { return ServiceState(L"VarnelRavoService") == SERVICE_RUNNING; }));
  EXPECT_EQ(ServiceBinaryPath(L"VarnelRavoService"), L"\"" + exe.wstring() + L"\" -service");
  TGlobals globals(RegistryRoot::CurrentUser);
  EXPECT_EQ(LinkTarget(globals.StartupShortcutPath()), exe.wstring());
  // The desktop copy updated first, so the service finds the group current.
  ASSERT_TRUE(WaitFor([&] {
    return Log(L"Service.log").find("] <img index=4> team" + Cp950(": 是現在的群組網域名稱(DNS), 不需要更新. ") + "\r\n") !=
           std::string::npos;
  })) << Log(L"Service.log");
  const std::string serviceLog = Log(L"Service.log");
  for (const std::string& line : {std::string("] ***Logging started.***\r\n"), std::string("] Checking Remote IP Address.\r\n"),
                                  "] " + Cp950("發現目前的 IP 位址, 使用 ") + "198.51.100.152" + Cp950(" 更新.") + "\r\n"}) {
    EXPECT_NE(serviceLog.find(line), std::string::npos) << line << "\nnot in\n" << serviceLog;
  }

  // A paused service still holds the executable: it must be stopped too.
  ASSERT_TRUE(PauseService(L"VarnelRavoService"));
  ASSERT_TRUE(WaitFor([] { return ServiceState(L"VarnelRavoService") == SERVICE_PAUSED; }));

  Process uninstaller(exe, RavoCommandLine(exe, L"-uninstall"));
  const auto confirm = test::WaitForMessageBox(uninstaller.Id());
  ASSERT_TRUE(confirm);
  test::Press(confirm->window, IDYES);
  const auto complete = test::WaitForMessageBox(uninstaller.Id(), confirm->window, 90000);
  ASSERT_TRUE(complete);
  EXPECT_EQ(complete->text, L"Uninstall complete.");
  EXPECT_TRUE(desktop->Wait(20000)) << "the running copy did not end";
  // The service's process has ended before anything was removed: the only
  // ravo.exe left is the uninstaller.
  EXPECT_EQ(Programs(L"ravo.exe"), std::vector<DWORD>{uninstaller.Id()});
  EXPECT_TRUE(WaitFor([] { return !ServiceExists("VarnelRavoService"); }, 5000));
  EXPECT_FALSE(fs::exists(globals.StartupShortcutPath()));

  // The batch file names the folder by its short name: "ö" has no form in the
  // ANSI code page 950.
  wchar_t shortFolder[MAX_PATH] = {};
  ASSERT_GT(GetShortPathNameW(program.c_str(), shortFolder, MAX_PATH), 0u);
  const std::string folderText = WideToCp950(shortFolder);
  ASSERT_EQ(folderText.find('?'), std::string::npos) << folderText;
  const std::string batch = ReadFile(program / "Rem.bat");
  EXPECT_EQ(batch.substr(0, batch.find(":BEGIN")), "@ECHO OFF\r\ncd \"" + folderText + "\\\"\r\nset tries=0\r\n")
      << batch;
  EXPECT_NE(batch.find("\r\ndel Rem.bat & cd .. & rmdir \"" + folderText + "\\\"\r\n"), std::string::npos) << batch;

  test::Press(complete->window, IDOK);
  ASSERT_TRUE(uninstaller.Wait(20000));
  EXPECT_TRUE(WaitFor([&] {
    return !fs::exists(exe) && !fs::exists(program / "ReadMe.txt") && !fs::exists(program / "Events.log") &&
           !fs::exists(program / "Rem.bat");
  })) << "left in the program's folder: " << Contents(program).size() << " files";
  // The logs stay where they were written, and so does the folder.
  EXPECT_NE(Log(L"Service.log").find("***Logging ending.***"), std::string::npos);
  EXPECT_NE(UserLog().find("***Logging ending.***"), std::string::npos);
}

// --- A table of names through the log and the batch file --------------------

// For each name: ravo.exe there writes its log there (started as a service
// outside the control manager, it opens its log, cannot reach the manager and
// ends), and the uninstaller's batch file, written for it, deletes the
// program's files there and only there.
TEST(ForeignNames, LogAndBatchFileFindTheirOwnFolder) {
  const struct {
    const wchar_t* folder;
    const wchar_t* file;
    const wchar_t* lookAlike;  // a folder that a careless conversion would name
  } cases[] = {
      {L"功", L"功.exe", nullptr},  // A5 5C: the second byte is a backslash
      {L"許可證", L"ravo.exe", nullptr},
      {L"Program Files", L"ravo.exe", nullptr},
      {L"50% off %PATH%", L"r%a.exe", nullptr},
      {L"x & y ^ z", L"ravo.exe", nullptr},
      {L"(e) f!g", L"ravo.exe", nullptr},
      {L"Tööls", L"ravo.exe", L"Tools"},
      {L"José", L"Bjö.exe", L"Jose"},
  };
  test::ScratchFolder scratch("foreign-names");
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.folder) + "\\" + WideToUtf8(c.file));
    const fs::path folder = scratch.Path() / c.folder / L"Ravo";
    const fs::path exe = folder / c.file;
    fs::create_directories(folder);
    fs::copy_file(test::FromLinux(RAVO_EXE_PATH), exe, fs::copy_options::overwrite_existing);
    std::optional<fs::path> lookAlike;
    if (c.lookAlike) {
      lookAlike = scratch.Path() / c.lookAlike / L"Ravo";
      fs::create_directories(*lookAlike);
      for (const auto& name : kProgramFiles) test::WriteFile(*lookAlike / name, "look-alike");
      test::WriteFile(*lookAlike / "Rem.bat", "@ECHO OFF\r\n");
    }
    const auto lookAlikeBefore = lookAlike ? Contents(*lookAlike) : std::map<fs::path, std::string>();

    Process service(exe, RavoCommandLine(exe, L"-service"));
    ASSERT_TRUE(service.Started());
    ASSERT_TRUE(service.Wait(30000));
    const std::string log = ReadFile(folder / "Service.log");
    EXPECT_EQ(log.find("] ***Logging started.***\r\n"), log.find(']')) << log;
    EXPECT_NE(log.find("] ***Logging ending.***\r\n"), std::string::npos) << log;

    test::WriteFile(folder / "ReadMe.txt", "read me");
    test::WriteFile(folder / "Events.log", "events");
    const auto names = BatchNamesOf(exe);
    ASSERT_TRUE(names);
    ASSERT_TRUE(WriteNewFile(folder / "Rem.bat", UninstallBatch(*names)));
    ASSERT_TRUE(StartBatchFile(folder, "Rem.bat"));
    EXPECT_TRUE(WaitFor([&] {
      return !fs::exists(exe) && !fs::exists(folder / "ReadMe.txt") && !fs::exists(folder / "Events.log") &&
             !fs::exists(folder / "Rem.bat");
    }, 20000)) << UninstallBatch(*names);
    EXPECT_EQ(ReadFile(folder / "Service.log"), log);  // the logs stay, and so does the folder
    if (lookAlike) {
      EXPECT_EQ(Contents(*lookAlike), lookAlikeBefore) << "the look-alike was touched";
    }
  }
}

// While the executable is held, the batch waits between its tries instead of
// spinning a processor, and deletes it, and then itself, as soon as it is
// free.  (Its last line also removes the folder when nothing is left in it;
// Wine's interpreter holds the batch file open until it ends, so the folder
// is not empty yet there.)
TEST(ForeignNames, BatchFileWaitsForTheProgramWithoutSpinning) {
  test::ScratchFolder scratch("foreign-wait");
  const fs::path folder = scratch.Path() / L"Tööls" / L"Ravo";
  const fs::path exe = folder / L"ravo.exe";
  fs::create_directories(folder);
  test::WriteFile(exe, "program");
  HANDLE held = CreateFileW(exe.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);

  const auto names = BatchNamesOf(exe);
  ASSERT_TRUE(names);
  ASSERT_TRUE(WriteNewFile(folder / "Rem.bat", UninstallBatch(*names)));
  ASSERT_TRUE(StartBatchFile(folder, "Rem.bat"));
  std::vector<DWORD> interpreters;
  ASSERT_TRUE(WaitFor([&] { return !(interpreters = Children(GetCurrentProcessId(), L"cmd.exe")).empty(); }, 10000));
  HANDLE interpreter = OpenProcess(SYNCHRONIZE, FALSE, interpreters.front());
  ASSERT_NE(interpreter, nullptr);
  // Between its tries the batch file waits for a ping of the loopback address
  // (a second); one that spins has no such process most of the time.
  int looks = 0, waiting = 0;
  for (; looks < 40; ++looks) {
    waiting += !Children(interpreters.front(), L"ping.exe").empty();
    Sleep(100);
  }
  EXPECT_TRUE(fs::exists(exe));
  EXPECT_EQ(WaitForSingleObject(interpreter, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "the batch gave up";
  EXPECT_GT(waiting, looks / 2) << "looks at the batch file that found it waiting";

  CloseHandle(held);
  EXPECT_EQ(WaitForSingleObject(interpreter, 10000), static_cast<DWORD>(WAIT_OBJECT_0));
  CloseHandle(interpreter);
  EXPECT_TRUE(WaitFor([&] { return Contents(folder).empty(); }, 10000)) << Contents(folder).size() << " files left";
  EXPECT_TRUE(fs::exists(folder.parent_path()));
}

// The checks behind the uninstaller's question for raised rights, as the
// system answers them here (Wine's user may write everywhere; the other
// answer is driven natively), and the raised start, which Wine performs
// without asking.
TEST(ElevationWin32, RightsChecksAndTheRaisedStart) {
  test::ScratchFolder scratch("elevation");
  const fs::path folder = scratch.Path() / L"Tööls";
  fs::create_directories(folder);
  EXPECT_TRUE(CanWriteFolder(folder));
  EXPECT_TRUE(fs::is_empty(folder));  // the probe file went again
  EXPECT_FALSE(CanWriteFolder(folder / L"missing"));
  EXPECT_TRUE(CanWriteMachineKey("Software\\Tranmoor\\RavoRightsProbe"));  // no such key
  {
    Registry machine;
    machine.SetRoot(RegistryRoot::LocalMachine);
    ASSERT_TRUE(machine.OpenKey("Software\\Tranmoor\\RavoRightsProbe", true));
  }
  EXPECT_TRUE(CanWriteMachineKey("Software\\Tranmoor\\RavoRightsProbe"));
  Registry machine;
  machine.SetRoot(RegistryRoot::LocalMachine);
  machine.DeleteKey("Software\\Tranmoor\\RavoRightsProbe");

  wchar_t system[MAX_PATH] = {};
  ASSERT_GT(GetSystemDirectoryW(system, MAX_PATH), 0u);
  const fs::path output = folder / L"raised.txt";
  EXPECT_EQ(StartElevated(fs::path(system) / L"cmd.exe", L"/c echo raised> \"" + output.wstring() + L"\""),
            ElevatedStart::Started);
  EXPECT_TRUE(WaitFor([&] { return ReadFile(output) == "raised\r\n"; }, 20000)) << ReadFile(output);
}

}  // namespace
}  // namespace ravo
