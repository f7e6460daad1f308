// The road of an address change, end to end: ravo.exe under Wine against the
// reference update server on loopback, as a desktop program and as a service
// of the control manager.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "app/Program.h"
#include "core/Constants.h"
#include "core/Globals.h"
#include "platform/DesktopWindow.h"
#include "platform/Identity.h"
#include "platform/Text.h"
#include "platform/win32/Wide.h"
#include "support/FakeDesktopWindow.h"
#include "support/Fixtures.h"
#include "support/LoopbackServer.h"
#include "support/Win32Processes.h"
#include "support/WineTls.h"
#include "ui/Resources.h"

namespace ravo {
namespace {

namespace fs = std::filesystem;
using test::Occurrences;
using test::Process;
using test::RavoCommandLine;
using test::ReadFile;
using test::WaitFor;

const char kAccounts[] =
    "account road pw\n"
    "hosts road team,alpha|team,be-.ta|#,gamma|my-.host|delta|\n"
    "account old pw\n"
    "hosts old retired|\n"
    "force retired 99\n";

// The log's texts as the user reads them, written out here rather than taken
// from the program's own constants: a changed byte in the program's texts
// fails these tests.  Runs of blanks are part of the texts.
std::string Cp950(const char* utf8) { return Utf8ToCp950(utf8); }
std::string AddressFound(const std::string& address) {
  return Cp950("發現目前的 IP 位址, 使用 ") + address + Cp950(" 更新.");
}
const std::string kCheckingAddress = Cp950("正在檢查遠端 IP 位址.");
const std::string kHostUpdated = Cp950(": 網域名稱(DNS)更新成功.");
const std::string kGroupUpdated = Cp950(": 群組 DNS 更新成功.          ");
const std::string kGroupCurrent = Cp950(": 是現在的群組網域名稱(DNS), 不需要更新. ");

class RoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ClearSettings();
    exe = scratch.Path() / "ravo.exe";
    fs::copy_file(test::FromLinux(RAVO_EXE_PATH), exe, fs::copy_options::overwrite_existing);
  }
  void TearDown() override {
    Quit();
    test::ClearSettings();
  }
  // The settings of a user whose account is set up, on the server at `address`.
  void Settings(const std::string& address, const std::string& user = "road") {
    TGlobals globals(RegistryRoot::LocalMachine);
    auto& registry = globals.Registry;
    registry.WriteString("UpdateServer", address);
    registry.WriteString("Username", user);
    globals.SetPassword("pw");
    registry.WriteString("TrayPassword", "AA==");
    registry.WriteBool("DisplaySplash", false);
    registry.WriteBool("Hidden", false);
    registry.WriteString("Checked", "team|gamma|my-.host|");
    registry.WriteString("Hosts", "team,alpha|team,be-.ta|#,gamma|my-.host|delta|");
  }
  void Task(const std::string& command) {
    Registry registry;
    registry.SetRoot(RegistryRoot::LocalMachine);
    registry.OpenKey(std::string(kKeyPath) + "\\Tasks\\0", true);
    registry.WriteString("Name", "address");
    registry.WriteString("Command", command);
    registry.WriteString("RunHow", "open");
    registry.WriteBool("Checked", true);
    registry.WriteBool("RunAsService", false);
  }
  std::string UserLog() const { return ReadFile(scratch.Path() / Cp950ToWide(EventLog::FileName(false, UserName()))); }
  std::string ServiceLog() const { return ReadFile(scratch.Path() / "Service.log"); }
  bool WindowUp() const { return DesktopWindowExists(std::string(kWindowClass), DesktopWindowTitle()); }
  static void Quit() { SendToDesktopWindow(std::string(kWindowClass), DesktopWindowTitle(), kWmRemoteQuit, 0, 0); }
  // The retirement message of a process of ours, answered with OK.
  static bool DismissRetirementMessage() {
    return WaitFor([] {
      HWND box = FindWindowW(L"#32770", L"Varnel Ravo ");
      if (!box) return false;
      PostMessageW(box, WM_COMMAND, IDOK, 0);
      return true;
    });
  }
  static std::size_t Count(const std::vector<std::string>& lines, const std::string& prefix) {
    std::size_t n = 0;
    for (const auto& line : lines) n += line.rfind(prefix, 0) == 0;
    return n;
  }

  test::ScratchFolder scratch{"road"};
  fs::path exe;
};

TEST_F(RoadTest, OnceDoesTheWholeRoadAndEnds) {
  test::RefServer server("once", "127.0.0.71", kAccounts, "--ip 198.51.100.20");
  ASSERT_TRUE(server.Ready());
  Settings("127.0.0.71");
  const std::string output = WideToCp950(scratch.Path().wstring()) + "\\task.txt";
  Task("cmd /c echo %IP> " + output);
  Process ravo(exe, RavoCommandLine(exe, L"-once"));
  ASSERT_TRUE(ravo.Started());
  ASSERT_TRUE(ravo.Wait(60000)) << "-once did not end\n" << UserLog();
  EXPECT_EQ(ravo.ExitCode(), 0u);
  EXPECT_EQ(server.RequestLines(),
            (std::vector<std::string>{"GET /ip.php", "GET /list-hosts.php email=road&pass=pw",
                                      "GET /ravoupdate.php username=road&pass=pw&h[]=my-.host&h[]=gamma&g[]=team"}));
  const std::string log = UserLog();
  EXPECT_NE(log.find("] " + kCheckingAddress + "\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("] " + AddressFound("198.51.100.20") + "\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("] " + Cp950("更新所有被核選的主機") + "\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("] <img index=3> team" + kGroupUpdated + "\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("] <img index=3> my-.host" + kHostUpdated + "\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("] " + Cp950("主機取回完成.  如要加入/移除主機, 按 ")), std::string::npos) << log;
  EXPECT_TRUE(WaitFor([&] { return ReadFile(scratch.Path() / "task.txt").find("198.51.100.20") == 0; }))
      << ReadFile(scratch.Path() / "task.txt");
  // What the server answered is what is stored.
  TGlobals globals(RegistryRoot::LocalMachine);
  EXPECT_EQ(globals.Registry.ReadString("Hosts"), "team,alpha|team,be-.ta|#,gamma|my-.host|delta|");
  EXPECT_EQ(globals.Registry.ReadString("Checked"), "team|gamma|my-.host|");
}

TEST_F(RoadTest, SecondStartAndTheNatWatcherMakeTheRunningCopyUpdate) {
  test::RefServer server("running", "127.0.0.72", kAccounts, "--ip 198.51.100.30");
  ASSERT_TRUE(server.Ready());
  Settings("127.0.0.72");
  {
    TGlobals globals(RegistryRoot::LocalMachine);
    globals.Registry.WriteString("ExternalUpdate", "1500");
  }
  Process first(exe, RavoCommandLine(exe, L""));
  ASSERT_TRUE(first.Started());
  ASSERT_TRUE(WaitFor([&] { return Count(server.RequestLines(), "GET /ravoupdate.php") == 1; })) << UserLog();

  // A second start hands over and ends; the running copy updates again.
  Process second(exe, RavoCommandLine(exe, L""));
  ASSERT_TRUE(second.Wait(20000));
  ASSERT_TRUE(WaitFor([&] { return Count(server.RequestLines(), "GET /ravoupdate.php") == 2; })) << UserLog();
  EXPECT_EQ(Occurrences(UserLog(), "] Ravo already running, switching to running copy.\r\n"), 1u);

  // The NAT watcher checks every 1.5 s; a new address leads to one more update.
  const std::size_t checks = Count(server.RequestLines(), "GET /ip.php");
  ASSERT_TRUE(WaitFor([&] { return Count(server.RequestLines(), "GET /ip.php") > checks; }));
  EXPECT_EQ(Count(server.RequestLines(), "GET /ravoupdate.php"), 2u);  // unchanged: no update
  server.Control("ip=198.51.100.31");
  ASSERT_TRUE(WaitFor([&] { return Count(server.RequestLines(), "GET /ravoupdate.php") == 3; })) << UserLog();
  EXPECT_NE(UserLog().find("] " + AddressFound("198.51.100.31") + "\r\n"), std::string::npos);
  EXPECT_EQ(Count(server.RequestLines(), "GET /list-hosts.php"), 1u);  // the list was loaded once
  Quit();
  EXPECT_TRUE(first.Wait(20000));
}

TEST_F(RoadTest, ServiceRunsTheRoadAndTellsTheDesktopCopy) {
  test::RefServer server("service", "127.0.0.73", kAccounts, "--ip 198.51.100.40");
  ASSERT_TRUE(server.Ready());
  Settings("127.0.0.73");
  TGlobals globals(RegistryRoot::LocalMachine);
  globals.RemoveRegistration();
  Process desktop(exe, RavoCommandLine(exe, L""));
  ASSERT_TRUE(WaitFor([&] { return WindowUp(); }));

  ASSERT_TRUE(globals.InstallService(WideToCp950(RavoCommandLine(exe, L"-service"))));
  ASSERT_TRUE(globals.ServiceInstalled());
  // A service process of an earlier test may still be on its way out, and the
  // control manager refuses a start until it has gone.
  ASSERT_TRUE(WaitFor([&] { return globals.LaunchService() || globals.ServiceRunning(); }, 15000));
  EXPECT_TRUE(WaitFor([&] { return globals.ServiceRunning(); }));
  // The service's road: its check, then the update of the stored items.
  ASSERT_TRUE(WaitFor([&] { return ServiceLog().find("> team" + kGroupUpdated) != std::string::npos ||
                                   ServiceLog().find("> team" + kGroupCurrent) != std::string::npos; }))
      << ServiceLog();
  const std::string serviceLog = ServiceLog();
  EXPECT_NE(serviceLog.find("] Checking Remote IP Address.\r\n"), std::string::npos) << serviceLog;
  EXPECT_NE(serviceLog.find("] " + AddressFound("198.51.100.40") + "\r\n"), std::string::npos) << serviceLog;
  const std::string record = server.Record();
  EXPECT_NE(record.find("GET /ip.php\n  Host: 127.0.0.73:8245\n  User-Agent: Ravo Service v2.1.5\n  Accept: "),
            std::string::npos)
      << record;
  // No "Pragma: no-cache" among the headers of the service's check.
  const std::string serviceCheck = record.substr(record.find("User-Agent: Ravo Service v2.1.5"));
  EXPECT_EQ(serviceCheck.substr(0, serviceCheck.find("\nGET")).find("Pragma"), std::string::npos) << record;

  // The desktop copy heard about the start, with the service log's path.
  const std::string started = "SERVICE: Started sucessfully.  Service will log to <font color=clGreen>" +
                              WideToCp950(scratch.Path().wstring()) +
                              "\\Service.log</font> and will not process updates while graphical version is running.";
  EXPECT_TRUE(WaitFor([&] { return UserLog().find(started) != std::string::npos; })) << UserLog();

  ASSERT_TRUE(globals.StopService());
  EXPECT_TRUE(WaitFor([&] { return UserLog().find("] SERVICE: Stopped sucessfully.\r\n") != std::string::npos; }))
      << UserLog();
  EXPECT_TRUE(WaitFor([&] { return ServiceLog().find("***Logging ending.***") != std::string::npos; }));
  EXPECT_TRUE(globals.UninstallService());
  EXPECT_TRUE(WaitFor([&] { return !globals.ServiceInstalled(); }));
}

TEST_F(RoadTest, CloseMinimisesAndKeepsThePlaceWhichTheNextStartRestores) {
  test::RefServer server("window", "127.0.0.76", kAccounts, "--ip 198.51.100.70");
  ASSERT_TRUE(server.Ready());
  Settings("127.0.0.76");
  TGlobals globals(RegistryRoot::LocalMachine);
  globals.Registry.WriteInteger("RavoTop", 60);
  globals.Registry.WriteInteger("RavoLeft", 70);
  globals.Registry.WriteInteger("RavoWidth", 500);
  globals.Registry.WriteInteger("RavoHeight", 400);
  {
    Process ravo(exe, RavoCommandLine(exe, L""));
    HWND window = nullptr;
    ASSERT_TRUE(WaitFor([&] {
      window = FindWindowW(L"TRavo", L"Varnel Ravo v2.1.5");
      return window && IsWindowVisible(window);
    }));
    RECT bounds{};
    GetWindowRect(window, &bounds);
    EXPECT_EQ(bounds.left, 70);
    EXPECT_EQ(bounds.top, 60);
    EXPECT_EQ(bounds.right - bounds.left, 500);
    MoveWindow(window, 30, 40, 520, 410, TRUE);
    SendMessageW(window, WM_CLOSE, 0, 0);  // the title bar's close button: to the tray
    EXPECT_FALSE(IsWindowVisible(window));
    EXPECT_TRUE(WindowUp());
    EXPECT_EQ(globals.Registry.ReadInteger("RavoLeft"), 30);
    EXPECT_EQ(globals.Registry.ReadInteger("RavoTop"), 40);
    EXPECT_EQ(globals.Registry.ReadInteger("RavoWidth"), 520);
    EXPECT_EQ(globals.Registry.ReadInteger("RavoHeight"), 410);
    EXPECT_TRUE(globals.Registry.ValueExists("RavoSplitter"));
    EXPECT_EQ(globals.Registry.ReadBool("Hidden"), true);  // minimised: no taskbar button
    // The taskbar button is the owner's (the application window's): gone.
    EXPECT_TRUE(GetWindowLongPtrW(GetWindow(window, GW_OWNER), GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
    Quit();
    EXPECT_TRUE(ravo.Wait(20000));
  }
  // Minimised when it ended: the next start stays off the screen.
  Process again(exe, RavoCommandLine(exe, L""));
  ASSERT_TRUE(WaitFor([&] { return Occurrences(UserLog(), "] " + kCheckingAddress) >= 2; }));
  HWND window = FindWindowW(L"TRavo", L"Varnel Ravo v2.1.5");
  ASSERT_TRUE(window);
  EXPECT_TRUE(!IsWindowVisible(window) || IsIconic(window));
}

// The end of the Windows session: the query is answered yes, and the end
// itself does what closing does before the window answers, since the system
// may end the process right after: the place and the splitter are saved, the
// log's last line is written, the window is gone and the program ends.
TEST_F(RoadTest, EndOfTheSessionSavesThePlaceAndEndsTheLog) {
  test::RefServer server("session", "127.0.0.78", kAccounts, "--ip 198.51.100.90");
  ASSERT_TRUE(server.Ready());
  Settings("127.0.0.78");
  TGlobals globals(RegistryRoot::LocalMachine);
  Process ravo(exe, RavoCommandLine(exe, L""));
  HWND window = nullptr;
  ASSERT_TRUE(WaitFor([&] {
    window = FindWindowW(L"TRavo", L"Varnel Ravo v2.1.5");
    return window && IsWindowVisible(window);
  }));
  ASSERT_TRUE(WaitFor([&] { return Count(server.RequestLines(), "GET /ravoupdate.php") == 1; })) << UserLog();
  MoveWindow(window, 35, 45, 510, 420, TRUE);
  EXPECT_FALSE(globals.Registry.ValueExists("RavoTop"));

  EXPECT_EQ(SendMessageW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), TRUE);
  EXPECT_TRUE(IsWindow(window));  // only asked
  SendMessageW(window, WM_ENDSESSION, FALSE, ENDSESSION_LOGOFF);  // another program said no
  EXPECT_TRUE(IsWindow(window));
  EXPECT_EQ(Occurrences(UserLog(), "***Logging ending.***"), 0u);

  SendMessageW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
  // All of it is done when the message has been answered.
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(globals.Registry.ReadInteger("RavoLeft"), 35);
  EXPECT_EQ(globals.Registry.ReadInteger("RavoTop"), 45);
  EXPECT_EQ(globals.Registry.ReadInteger("RavoWidth"), 510);
  EXPECT_EQ(globals.Registry.ReadInteger("RavoHeight"), 420);
  EXPECT_GT(globals.Registry.ReadInteger("RavoSplitter").value_or(0), 0);
  const std::string log = UserLog();
  const std::string ending = "] ***Logging ending.***\r\n";
  ASSERT_GE(log.size(), ending.size());
  EXPECT_EQ(log.substr(log.size() - ending.size()), ending) << log;
  EXPECT_TRUE(ravo.Wait(20000));
  EXPECT_EQ(ravo.ExitCode(), 0u);
  EXPECT_EQ(Occurrences(UserLog(), "***Logging ending.***"), 1u);  // written once
  EXPECT_FALSE(WindowUp());
}

// The session ends while a dialog is open: the dialog goes with the window,
// nothing else is asked, the log is ended and the program ends.
TEST_F(RoadTest, EndOfTheSessionWithADialogOpen) {
  test::RefServer server("session-dialog", "127.0.0.81", kAccounts, "--ip 198.51.100.91");
  ASSERT_TRUE(server.Ready());
  const struct {
    const char* name;
    bool firstStart;  // the account prompt of a first start; else the options
    const wchar_t* caption;
  } cases[] = {
      {"options", false, L"\x9078\x9805"},  // 選項
      {"account prompt", true, L"Varnel Ravo"},
  };
  for (const auto& c : cases) {
    test::ClearSettings();
    Settings("127.0.0.81");
    TGlobals globals(RegistryRoot::LocalMachine);
    if (c.firstStart) globals.Registry.DeleteValue("Username");
    fs::remove(scratch.Path() / Cp950ToWide(EventLog::FileName(false, UserName())));
    Process ravo(exe, RavoCommandLine(exe, L""));
    HWND window = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (window = FindWindowW(L"TRavo", L"Varnel Ravo v2.1.5")) != nullptr; }))
        << c.name;
    if (!c.firstStart) {
      HWND button = nullptr;
      ASSERT_TRUE(WaitFor([&] {
        button = GetDlgItem(window, IDC_BUTTON2);
        return button && IsWindowEnabled(button);
      })) << c.name;
      PostMessageW(button, BM_CLICK, 0, 0);
    }
    HWND dialog = nullptr;
    ASSERT_TRUE(WaitFor([&] {
      dialog = FindWindowW(L"#32770", c.caption);
      return dialog && IsWindowVisible(dialog);
    })) << c.name;
    EXPECT_EQ(SendMessageW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), TRUE) << c.name;
    SendMessageW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
    EXPECT_FALSE(IsWindow(window)) << c.name;
    const std::string log = UserLog();
    const std::string ending = "] ***Logging ending.***\r\n";
    ASSERT_GE(log.size(), ending.size()) << c.name;
    EXPECT_EQ(log.substr(log.size() - ending.size()), ending) << c.name << "\n" << log;
    // Nothing else is asked on the way out (no cancel question, no prompt again).
    bool asked = false;
    const bool ended = WaitFor([&] {
      for (const wchar_t* caption : {L"Varnel Ravo", L"\x9078\x9805"}) {
        if (HWND box = FindWindowW(L"#32770", caption); box && IsWindowVisible(box)) {
          asked = true;
          PostMessageW(box, WM_COMMAND, IDCANCEL, 0);
        }
      }
      return ravo.Wait(0);
    }, 20000);
    EXPECT_TRUE(ended) << c.name;
    EXPECT_FALSE(asked) << c.name;
    if (!ended) {
      Quit();
      ravo.Wait(20000);
    }
    EXPECT_EQ(ravo.ExitCode(), 0u) << c.name;
    EXPECT_EQ(Occurrences(UserLog(), "***Logging ending.***"), 1u) << c.name;
    if (!c.firstStart) {
      EXPECT_TRUE(globals.Registry.ValueExists("RavoTop")) << c.name;
    }
  }
}

// The first start asks for the account; a quit request from another process
// closes the prompt and ends the program.
TEST_F(RoadTest, FirstStartAsksForTheAccount) {
  test::RefServer server("account", "127.0.0.77", kAccounts, "--ip 198.51.100.80");
  ASSERT_TRUE(server.Ready());
  Settings("127.0.0.77");
  TGlobals globals(RegistryRoot::LocalMachine);
  globals.Registry.DeleteValue("Username");
  // The prompt counts once it is shown: the dialog exists a moment before its
  // WM_INITDIALOG fills the fields (with the stored, empty, values), and text
  // set in that moment is lost; on a busy machine the moment is long enough.
  auto prompt = []() -> HWND {
    HWND dialog = FindWindowW(L"#32770", L"Varnel Ravo");
    return dialog && IsWindowVisible(dialog) ? dialog : nullptr;
  };
  {
    Process ravo(exe, RavoCommandLine(exe, L""));
    ASSERT_TRUE(WaitFor([&] { return prompt() != nullptr; }));
    HWND dialog = prompt();
    // OK waits for both fields.
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDOK)));
    SetDlgItemTextW(dialog, 1001, L"road");
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDOK)));
    SetDlgItemTextW(dialog, 1002, L"pw");
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, IDOK)));
    test::Photograph("account-dialog");
    RECT client{};
    GetClientRect(dialog, &client);
    EXPECT_GE(client.right, 219);  // wider where a line of text needs it (DesktopScale.TheAccountDialogFitsItsLines)
    EXPECT_EQ(client.bottom, 172);
    PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(WaitFor([&] { return Count(server.RequestLines(), "GET /list-hosts.php email=road&pass=pw") == 1; }))
        << UserLog();
    EXPECT_EQ(globals.Registry.ReadString("Username"), "road");
    EXPECT_EQ(globals.GetPassword(), "pw");
    EXPECT_EQ(globals.Registry.ReadString("Checked"), "");  // a new account starts unchecked
    Quit();
    EXPECT_TRUE(ravo.Wait(20000));
  }
  globals.Registry.DeleteValue("Username");
  Process ravo(exe, RavoCommandLine(exe, L""));
  ASSERT_TRUE(WaitFor([&] { return prompt() != nullptr; }));
  Quit();
  EXPECT_TRUE(ravo.Wait(20000));
  EXPECT_EQ(prompt(), nullptr);
  EXPECT_EQ(Count(server.RequestLines(), "GET /ip.php"), 1u);  // the first start's only
}

TEST_F(RoadTest, RetirementEndsTheDesktopNowAndAtEveryLaterStart) {
  test::RefServer server("retired", "127.0.0.74", kAccounts, "--ip 198.51.100.50");
  ASSERT_TRUE(server.Ready());
  Settings("127.0.0.74", "old");
  {
    TGlobals globals(RegistryRoot::LocalMachine);
    globals.Registry.WriteString("Checked", "retired|");
  }
  Process ravo(exe, RavoCommandLine(exe, L""));
  ASSERT_TRUE(DismissRetirementMessage()) << UserLog();
  ASSERT_TRUE(ravo.Wait(20000));
  TGlobals globals(RegistryRoot::LocalMachine);
  EXPECT_TRUE(globals.Registry.ValueExists("Expiredv2.1.5"));

  const std::size_t requests = server.RequestLines().size();
  Process again(exe, RavoCommandLine(exe, L""));
  ASSERT_TRUE(DismissRetirementMessage());
  ASSERT_TRUE(again.Wait(20000));
  EXPECT_EQ(server.RequestLines().size(), requests);  // no request at all
}

TEST_F(RoadTest, RetirementRemovesTheService) {
  test::RefServer server("retired-service", "127.0.0.75", kAccounts, "--ip 198.51.100.60");
  ASSERT_TRUE(server.Ready());
  Settings("127.0.0.75", "old");
  TGlobals globals(RegistryRoot::LocalMachine);
  globals.Registry.WriteString("Checked", "retired|");
  globals.Registry.WriteString("Hosts", "retired|");
  globals.RemoveRegistration();
  // A desktop copy runs (its window only): the service tells it that it
  // stopped, although nobody asked it to stop.
  test::FakeDesktopWindow desktop;
  ASSERT_TRUE(globals.InstallService(WideToCp950(RavoCommandLine(exe, L"-service"))));
  ASSERT_TRUE(globals.LaunchService());
  EXPECT_TRUE(desktop.PumpUntil([&] { return globals.Registry.ValueExists("Expiredv2.1.5"); })) << ServiceLog();
  EXPECT_TRUE(desktop.PumpUntil([&] { return !globals.ServiceInstalled(); })) << ServiceLog();
  EXPECT_TRUE(desktop.PumpUntil([&] { return ServiceLog().find("***Logging ending.***") != std::string::npos; }))
      << ServiceLog();
  EXPECT_TRUE(desktop.Heard(1, 1));
  EXPECT_TRUE(desktop.Heard(1, 2));
  globals.RemoveRegistration();
}

// The desktop copy retires while the service runs: it stops and removes the
// service, and its window keeps answering meanwhile (each message within
// 500 ms) until it is gone.
TEST_F(RoadTest, RetirementWhileTheServiceRunsKeepsTheWindowAnswering) {
  test::RefServer server("retired-both", "127.0.0.80", kAccounts, "--ip 198.51.100.95");
  ASSERT_TRUE(server.Ready());
  Settings("127.0.0.80", "old");
  TGlobals globals(RegistryRoot::LocalMachine);
  globals.Registry.WriteString("Checked", "retired|");
  globals.Registry.WriteString("Hosts", "");  // the service has nothing to update
  globals.RemoveRegistration();
  ASSERT_TRUE(globals.InstallService(WideToCp950(RavoCommandLine(exe, L"-service"))));
  ASSERT_TRUE(WaitFor([&] { return globals.LaunchService() || globals.ServiceRunning(); }, 15000));
  ASSERT_TRUE(WaitFor([&] { return ServiceLog().find(AddressFound("198.51.100.95")) != std::string::npos; }))
      << ServiceLog();

  Process ravo(exe, RavoCommandLine(exe, L""));
  HWND window = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (window = FindWindowW(L"TRavo", L"Varnel Ravo v2.1.5")) != nullptr; }));
  ASSERT_TRUE(DismissRetirementMessage()) << UserLog();
  ULONGLONG slowest = 0;
  while (!ravo.Wait(0) && IsWindow(window)) {
    DWORD_PTR result = 0;
    const ULONGLONG before = GetTickCount64();
    const LRESULT answered = SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 2000, &result);
    if (answered || IsWindow(window)) slowest = std::max(slowest, GetTickCount64() - before);
    Sleep(20);
  }
  EXPECT_LT(slowest, 500u);
  EXPECT_TRUE(ravo.Wait(20000));
  EXPECT_TRUE(WaitFor([&] { return !globals.ServiceInstalled(); })) << ServiceLog();
  EXPECT_TRUE(globals.Registry.ValueExists("Expiredv2.1.5"));
  globals.RemoveRegistration();
}

// ---- With "SecureConnection" on: the road over TLS, against the reference
// server's TLS mode with certificates made at test time (the test CA trusted
// in the prefix), and never a byte to the plain-HTTP ports.

const std::string kTlsFolder = std::string(RAVO_BINARY_DIR) + "/e2e/tls-road-certificates";
const int kTlsPort = 8443;  // "UpdateServerTlsPort", in place of 443

// Made once for the tests below.
bool TlsCertificatesMade() {
  static const bool made =
      test::MakeTrustedCertificates(kTlsFolder, "127.0.5.10 127.0.5.11 127.0.5.12 127.0.5.13 127.0.5.14");
  return made;
}

// Listeners on the address's plain-HTTP ports (8245, and 80 with "AltPort"),
// counting every connection that reaches them.
struct PlainTraps {
  explicit PlainTraps(const std::string& address)
      : update(test::Reply(test::HttpAnswer("trap")), address, 8245),
        alternative(test::Reply(test::HttpAnswer("trap")), address, 80) {}
  std::size_t Reached() const { return update.RequestCount() + (alternative.Listening() ? alternative.RequestCount() : 0); }
  test::LoopbackServer update;
  test::LoopbackServer alternative;  // not listening when port 80 may not be taken
};

void SecureSettings() {
  TGlobals globals(RegistryRoot::LocalMachine);
  globals.Registry.WriteBool("SecureConnection", true);
  globals.Registry.WriteString("UpdateServerTlsPort", std::to_string(kTlsPort));
  globals.Registry.WriteBool("AltPort", true);  // no effect while the connection is secure
}

TEST_F(RoadTest, SecureConnectionRunsTheRoadOverTls) {
  ASSERT_TRUE(TlsCertificatesMade());
  test::RefServer server("tls-road-server", "127.0.5.10", kAccounts,
                         test::TlsOptions(kTlsFolder, "valid") + " --ip 198.51.100.120", kTlsPort);
  ASSERT_TRUE(server.Ready());
  PlainTraps traps("127.0.5.10");
  ASSERT_TRUE(traps.update.Listening());
  Settings("127.0.5.10");
  SecureSettings();
  Process ravo(exe, RavoCommandLine(exe, L"-once"));
  ASSERT_TRUE(ravo.Started());
  ASSERT_TRUE(ravo.Wait(60000)) << "-once did not end\n" << UserLog();
  EXPECT_EQ(ravo.ExitCode(), 0u);
  EXPECT_EQ(server.RequestLines(),
            (std::vector<std::string>{"GET /ip.php", "GET /list-hosts.php email=road&pass=pw",
                                      "GET /ravoupdate.php username=road&pass=pw&h[]=my-.host&h[]=gamma&g[]=team"}));
  const std::string log = UserLog();
  EXPECT_NE(log.find("] " + AddressFound("198.51.100.120") + "\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("] <img index=3> team" + kGroupUpdated + "\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("] <img index=3> my-.host" + kHostUpdated + "\r\n"), std::string::npos) << log;
  EXPECT_EQ(traps.Reached(), 0u);
}

// Every refused certificate: one line that says why, the retry, no request
// at the server, nothing at the plain ports.
TEST_F(RoadTest, SecureConnectionRefusesBadCertificatesAndRetries) {
  ASSERT_TRUE(TlsCertificatesMade());
  const std::string untrusted = Cp950("加密連線失敗: 伺服器的憑證不受信任.");
  const struct {
    const char* kind;
    const char* address;
    std::string line;
  } cases[] = {
      {"selfsigned", "127.0.5.11", untrusted},
      {"unknownissuer", "127.0.5.12", untrusted},  // its issuer is in no store: a partial chain
      {"expired", "127.0.5.13", Cp950("加密連線失敗: 伺服器的憑證已過期.")},
      {"wrongname", "127.0.5.14", Cp950("加密連線失敗: 伺服器的憑證屬於其他的伺服器.")},
  };
  const std::string retry = Cp950("連線至伺服器檢查 IP 位址發生錯誤. 將會重試於 60 秒.");
  for (const auto& c : cases) {
    test::ClearSettings();
    fs::remove(scratch.Path() / Cp950ToWide(EventLog::FileName(false, UserName())));
    test::RefServer server(std::string("tls-") + c.kind, c.address, kAccounts,
                           test::TlsOptions(kTlsFolder, c.kind), kTlsPort);
    ASSERT_TRUE(server.Ready()) << c.kind;
    PlainTraps traps(c.address);
    Settings(c.address);
    SecureSettings();
    Process ravo(exe, RavoCommandLine(exe, L""));
    ASSERT_TRUE(ravo.Started());
    EXPECT_TRUE(WaitFor([&] { return UserLog().find("] " + retry + "\r\n") != std::string::npos; })) << c.kind << "\n" << UserLog();
    Quit();
    EXPECT_TRUE(ravo.Wait(20000)) << c.kind;
    const std::string log = UserLog();
    EXPECT_EQ(Occurrences(log, "] " + c.line + "\r\n"), 1u) << c.kind << "\n" << log;
    EXPECT_LT(log.find("] " + c.line), log.find("] " + retry)) << c.kind;
    EXPECT_EQ(server.RequestLines(), std::vector<std::string>{}) << c.kind;
    EXPECT_EQ(traps.Reached(), 0u) << c.kind;
  }
}

}  // namespace
}  // namespace ravo
