// The options dialog on the real controls: the options button opens it, the
// test drives it with messages from inside its own message loop (a timer of
// the dialog's thread) and reads the controls back, presses OK, and reads the
// registry.  (OptionsProcessTest.cpp drives the dialog of a running ravo.exe.)
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/Text.h"
#include "platform/Registry.h"
#include "platform/win32/Wide.h"
#include "support/ToolTips.h"
#include "support/ControllerFixture.h"
#include "support/Win32Processes.h"
#include "support/WindowCapture.h"
#include "ui/OptionsDialog.h"
#include "ui/TaskEditor.h"

namespace ravo {
namespace {

using test::Capture;

// Runs a step inside whatever modal loop this thread is in once the timer
// fires: the options dialog's, or the task editor's over it.
class Later {
 public:
  static void Run(std::function<void()> step, UINT milliseconds = 50) {
    const UINT_PTR id = SetTimer(nullptr, 0, milliseconds, Fire);
    Steps()[id] = std::move(step);
  }

 private:
  static std::map<UINT_PTR, std::function<void()>>& Steps() {
    static std::map<UINT_PTR, std::function<void()>> steps;
    return steps;
  }
  static void CALLBACK Fire(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    auto found = Steps().find(id);
    if (found == Steps().end()) return;
    auto step = std::move(found->second);
    Steps().erase(found);
    step();
  }
};

std::string Text(HWND window) {
  const int length = GetWindowTextLengthW(window);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  GetWindowTextW(window, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(length));
  return WideToCp950(text);
}

// The editor over the options dialog.
HWND TaskEditor() {
  HWND active = GetActiveWindow();
  return active && GetDlgItem(active, kTaskEdit2) ? active : nullptr;
}

class OptionsDialogTest : public test::ControllerTest {
 protected:
  void SetUp() override {
    ControllerTest::SetUp();
    ravo->SetTrayPassword("");
    script["/ip.php"] = {10061, ""};  // the address check after OK fails at once
    view.optionsUser = [this](TOptions& options) {
      OptionsDialogRun run;
      run.options = &options;
      run.open = &dialog;
      run.editor.shellExecute = [](const std::string&, const std::string&, const std::string&) {};
      if (drive) {
        Later::Run([this] {
          // The dialog shows itself when its loop first finds nothing to do,
          // which a busy machine may bring after this step.
          ShowWindow(dialog, SW_SHOWNORMAL);
          auto step = std::move(drive);
          step();
          // A script that left the dialog open (a failure) closes it.
          if (dialog && IsWindowVisible(dialog)) EndDialog(dialog, IDCANCEL);
        });
      }
      return RunOptionsDialog(run);
    };
  }
  // Opens the dialog through the options button; `script` runs once it is up.
  void Open(std::function<void()> script) {
    drive = std::move(script);
    ravo->Button2Click();
  }
  HWND Item(int id) const { return GetDlgItem(dialog, id); }
  HWND Check(int number) const { return Item(kOptionsCheckBox + number); }
  HWND Field(int number) const { return Item(kOptionsEdit + number); }
  bool Checked(int number) const { return SendMessageW(Check(number), BM_GETCHECK, 0, 0) == BST_CHECKED; }
  bool Enabled(HWND control) const { return IsWindowEnabled(control) != FALSE; }
  void Click(HWND control) const { SendMessageW(control, BM_CLICK, 0, 0); }
  void SetText(HWND control, const std::string& text) const {
    SetWindowTextW(control, Cp950ToWide(text).c_str());
  }
  void Page(int index) const { SendMessageW(Item(kOptionsPageControl1), TCM_SETCURFOCUS, index, 0); }
  void SubPage(int index) const { SendMessageW(Item(kOptionsPageControl2), TCM_SETCURFOCUS, index, 0); }
  // A left click at a point of a control's client area.
  static void Press(HWND control, int x, int y) {
    SendMessageW(control, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    SendMessageW(control, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
  }
  // The upper (up) or lower (down) arrow of an up-down control.
  static void Arrow(HWND upDown, bool up) {
    RECT client{};
    GetClientRect(upDown, &client);
    Press(upDown, client.right / 2, up ? client.bottom / 4 : client.bottom * 3 / 4);
  }
  int Rows() const { return ListView_GetItemCount(Item(kOptionsListView1)); }
  void Select(std::initializer_list<int> rows) const {
    HWND list = Item(kOptionsListView1);
    ListView_SetItemState(list, -1, 0, LVIS_SELECTED);
    for (int row : rows) ListView_SetItemState(list, row, LVIS_SELECTED, LVIS_SELECTED);
  }
  // Lets the dialog's messages run a while: it shows itself once its queue
  // is empty, and the display shows what it painted a moment later.
  static void Settle(DWORD milliseconds = 300) {
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < milliseconds) {
      MSG message;
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
      Sleep(10);
    }
  }
  // A picture of the screen, as the display shows it (the frame buffer of
  // the session's X server; reading the screen through Wine misses what some
  // controls painted last).
  static void Shoot(const std::string& name) {
    Settle(1500);
    wchar_t folder[1024] = {};
    if (!GetEnvironmentVariableW(L"RAVO_WINE_FB", folder, 1024)) return;
    std::filesystem::path target = test::ScreenshotPath(name);
    target.replace_extension(".xwd");
    std::filesystem::create_directories(target.parent_path());
    std::error_code ignored;
    std::filesystem::remove(target, ignored);  // overwriting fails here under Wine
    std::filesystem::copy_file(test::FromLinux(WideToUtf8(folder) + "/Xvfb_screen0"), target,
                               std::filesystem::copy_options::overwrite_existing, ignored);
  }
  void WriteTask(int number, const std::string& name) {
    auto& registry = globals->Registry;
    registry.OpenKey(globals->KeyPath + "\\Tasks\\" + std::to_string(number), true);
    registry.WriteString("Name", name);
    registry.WriteString("Command", "cmd " + name);
    registry.WriteString("RunHow", "open");
    registry.WriteBool("Checked", true);
    registry.WriteBool("RunAsService", false);
    globals->OpenMainKey();
  }
  std::vector<std::string> StoredTaskNames() {
    std::vector<std::string> names;
    auto& registry = globals->Registry;
    for (int n = 0; registry.OpenKey(globals->KeyPath + "\\Tasks\\" + std::to_string(n), false); ++n) {
      names.push_back(registry.ReadString("Name").value_or("?") + (registry.ReadBool("Checked").value_or(false)
                                                                        ? "+"
                                                                        : "-"));
    }
    globals->OpenMainKey();
    return names;
  }

  HWND dialog = nullptr;
  std::function<void()> drive;
};

// One value changed on every page, OK pressed: the registry holds them all,
// the tasks numbered again from 0.
TEST_F(OptionsDialogTest, ValueOnEveryPageReachesTheRegistry) {
  WriteTask(0, "a");
  WriteTask(1, "b");
  WriteTask(2, "c");
  ravo->Button2Tag = 3;
  RECT client{};
  int openedOn = -1;
  bool otherPageHidden = false;
  std::string proposedName, interval;
  bool okWithoutAddress = true, okWithDifferentPasswords = true;
  int topRowAfterWheel = 0;
  std::vector<std::string> hints;
  Open([&] {
    Settle();
    GetClientRect(dialog, &client);
    openedOn = TabCtrl_GetCurSel(Item(kOptionsPageControl1));
    otherPageHidden = IsWindowVisible(Check(4)) == FALSE && IsWindowVisible(Item(kOptionsListView1)) != FALSE;
    // Page 3: the log size, the first task removed, one added.
    SetText(Field(7), "250");
    Select({0});
    Click(Item(kOptionsButton4));
    Later::Run([&] {
      HWND editor = TaskEditor();
      if (!editor) return;
      proposedName = Text(GetDlgItem(editor, kTaskEdit1));
      SetWindowTextW(GetDlgItem(editor, kTaskEdit2), L"notify.exe %IP");
      Click(GetDlgItem(editor, kTaskButton1));
    });
    Click(Item(kOptionsButton3));
    Shoot("options-page3-other");
    // Page 0: the alternate port and a tray password.
    Page(0);
    for (int number : {3, 4, 1}) hints.push_back(test::HintOf(GetCurrentThreadId(), dialog, Check(number)));
    Click(Check(4));
    Click(Check(7));
    SetText(Field(2), "tray");
    okWithDifferentPasswords = Enabled(Item(IDOK));
    SetText(Field(3), "tray");
    Shoot("options-page0-standard");
    // Page 1: the interval, then the proxy on its own sub-page.
    Page(1);
    SendMessageW(Item(kOptionsTrackBar1), TBM_SETPOS, TRUE, 2);
    SendMessageW(dialog, WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, 2),
                 reinterpret_cast<LPARAM>(Item(kOptionsTrackBar1)));
    interval = Text(Item(kOptionsLabel + 7));
    Shoot("options-page1-connection");
    SubPage(1);
    Click(Check(5));
    okWithoutAddress = Enabled(Item(IDOK));
    SetText(Field(4), "proxy.lan");
    Shoot("options-page1-proxy");
    // Page 2: the schedule on, and the whole week refused by the corner cell,
    // then Monday allowed again by its label.
    Page(2);
    Click(Check(8));
    HWND grid = Item(kOptionsStringGrid1);
    Press(grid, 3, 3);
    HDC dc = GetDC(grid);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(grid, WM_GETFONT, 0, 0)));
    SIZE label{};
    GetTextExtentPoint32W(dc, L"23:00-24:00", 11, &label);
    SelectObject(dc, old);
    ReleaseDC(grid, dc);
    Press(grid, label.cx + 5 + 8, 3);
    Shoot("options-page2-schedule");
    // The wheel over the grid, whatever has the focus: three hours a notch.
    RECT bounds{};
    GetWindowRect(grid, &bounds);
    const LPARAM over = MAKELPARAM((bounds.left + bounds.right) / 2, (bounds.top + bounds.bottom) / 2);
    SendMessageW(Check(8), WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), over);
    topRowAfterWheel = GetScrollPos(grid, SB_VERT);
    Click(Item(IDOK));
  });

  EXPECT_EQ(client.right, 475);
  EXPECT_EQ(client.bottom, 396);
  EXPECT_EQ(openedOn, 3);
  EXPECT_TRUE(otherPageHidden);
  EXPECT_EQ(proposedName, "Task_3");
  EXPECT_FALSE(okWithDifferentPasswords);
  EXPECT_FALSE(okWithoutAddress);
  EXPECT_NE(interval.find(std::string(36, ' ') + "10"), std::string::npos) << interval;
  EXPECT_EQ(topRowAfterWheel, 4);
  EXPECT_EQ(hints, (std::vector<std::string>{
                       Utf8ToCp950("核選此項 , 會將 Varnel Ravo 捷徑放置在您【啟動】資料夾裡."),
                       Utf8ToCp950("如果您總是連線到我們的伺服器正有問題時則核選此項."),
                       Utf8ToCp950("核選此項 , 執行 Ravo 如同系統服務.  它不需要您在啟動上執行它.  並不會將 Varnel Ravo "
                                   "圖示放置(常駐)系統列.")}));
  EXPECT_EQ(ravo->Button2Tag, 0);
  EXPECT_EQ(engine->GetLogSizeLimit(), 250);
  EXPECT_EQ(StoredTaskNames(), (std::vector<std::string>{"b+", "c+", "Task_3+"}));
  EXPECT_TRUE(globals->GetAltPort());
  EXPECT_EQ(ravo->GetTrayPassword(), "tray");
  EXPECT_EQ(engine->GetExternalUpdate(), "600000");
  EXPECT_TRUE(globals->GetUseProxy());
  EXPECT_EQ(globals->GetProxyAddress(), "proxy.lan");
  EXPECT_EQ(globals->GetProxyPort(), "8080");
  EXPECT_TRUE(engine->GetUseSchedule());
  std::string schedule(200, '\0');
  for (int row = 0; row < 25; ++row) schedule[static_cast<std::size_t>(25 + row)] = '\1';  // Monday
  EXPECT_EQ(engine->ReadSchedule(), schedule);
}

// The field rules on the real fields, the arrows, the proxy box and the
// task list; Cancel stores nothing.
TEST_F(OptionsDialogTest, FieldsArrowsAndTaskListOnTheRealControls) {
  WriteTask(0, "a");
  WriteTask(1, "b");
  WriteTask(2, "c");
  globals->SetUseProxy(true);
  globals->SetProxyAddress("proxy.lan");
  globals->SetProxyPort("3128");
  struct Seen {
    std::string typed, zero, large, empty, logAfterArrow, portAfterArrow, editorName;
    bool portOff = true, arrowsOff = true, editWithTwo = true, removeWithTwo = false;
    int rowsAfterDelete = -1;
  } seen;
  Open([&] {
    Page(1);
    SubPage(1);
    HWND port = Field(1);
    SetFocus(port);
    SetText(port, "31");
    SendMessageW(port, EM_SETSEL, 2, 2);
    for (wchar_t c : std::wstring(L"x2\b-8")) SendMessageW(port, WM_CHAR, c, 1);
    seen.typed = Text(port);
    SetText(port, "0");
    SetFocus(Field(4));  // leaving the field corrects it
    seen.zero = Text(port);
    SetText(port, "99999");
    SetFocus(port);
    SetFocus(Field(4));
    seen.large = Text(port);
    Page(3);
    HWND size = Field(7);
    SetText(size, "");
    SetFocus(size);
    SetFocus(Item(kOptionsListView1));
    seen.empty = Text(size);
    Arrow(Item(kOptionsUpDown2), true);
    seen.logAfterArrow = Text(size);
    seen.portAfterArrow = Text(port);
    Page(1);
    Click(Check(5));
    seen.portOff = Enabled(port);
    seen.arrowsOff = Enabled(Item(kOptionsUpDown1));
    Page(3);
    Select({0, 2});
    seen.editWithTwo = Enabled(Item(kOptionsButton5));
    seen.removeWithTwo = Enabled(Item(kOptionsButton4));
    SendMessageW(Item(kOptionsListView1), WM_KEYUP, VK_DELETE, 0);
    seen.rowsAfterDelete = Rows();
    // A double click on the row left edits it; Cancel keeps it.
    RECT row{};
    ListView_GetItemRect(Item(kOptionsListView1), 0, &row, LVIR_LABEL);
    Select({0});
    Later::Run([&] {
      HWND editor = TaskEditor();
      if (!editor) return;
      seen.editorName = Text(GetDlgItem(editor, kTaskEdit1));
      Click(GetDlgItem(editor, kTaskButton2));
    });
    SendMessageW(Item(kOptionsListView1), WM_LBUTTONDBLCLK, MK_LBUTTON,
                 MAKELPARAM((row.left + row.right) / 2, (row.top + row.bottom) / 2));
    Click(Item(IDCANCEL));
  });
  EXPECT_EQ(seen.typed, "3128");
  EXPECT_EQ(seen.zero, "8080");
  EXPECT_EQ(seen.large, "65535");  // the highest port
  EXPECT_EQ(seen.empty, "100");
  EXPECT_EQ(seen.logAfterArrow, "101");
  EXPECT_EQ(seen.portAfterArrow, "65535");
  EXPECT_FALSE(seen.portOff);
  EXPECT_FALSE(seen.arrowsOff);
  EXPECT_FALSE(seen.editWithTwo);
  EXPECT_TRUE(seen.removeWithTwo);
  EXPECT_EQ(seen.rowsAfterDelete, 1);
  EXPECT_EQ(seen.editorName, "b");
  // Cancelled: nothing stored, nothing checked.
  EXPECT_EQ(StoredTaskNames().size(), 3u);
  EXPECT_EQ(globals->GetProxyPort(), "3128");
  EXPECT_EQ(Count("/ip.php"), 0u);
}

// Every stored value at an extreme, the dialog opened and OK pressed without
// a change: every value holds what it held (a port above 32767 included).
// The proxy is on in both sets, since with it off OK stores no proxy.
TEST_F(OptionsDialogTest, OkWithoutAChangeKeepsEveryStoredValue) {
  struct Stored {
    const char* port;
    int logSize;
    bool on;  // the boolean settings, all one way
    const char* external;
    bool useLast;  // the adapters: the last of the list, or none
  };
  const std::vector<std::string> names = {
      "ExternalUpdate", "TrayPassword", "AltPort",  "UseProxy",     "ProxyAddress",    "ProxyPort",
      "ProxyAuth",      "ProxyUsername", "ProxyPassword", "LogSizeLimit", "StayOnline", "ScheduleList",
      "UseScheduleList", "AllowSmoothScrolling", "AllowAutodial", "Adapter", "ConAdapter"};
  auto snapshot = [&] {
    std::vector<std::string> values;
    auto& registry = globals->Registry;
    for (const std::string& name : names) {
      switch (registry.ValueType(name)) {
        case RegistryType::String: values.push_back(name + "=s:" + registry.ReadString(name).value_or("?")); break;
        case RegistryType::Integer:
          values.push_back(name + "=i:" + std::to_string(registry.ReadInteger(name).value_or(-99)));
          break;
        case RegistryType::Binary: values.push_back(name + "=b:" + registry.ReadBinary(name).value_or("?")); break;
        default: values.push_back(name + "=none"); break;
      }
    }
    for (const auto& task : StoredTaskNames()) values.push_back("task " + task);
    return values;
  };
  const int adapters = static_cast<int>(engine->AdapterList(false).size());
  for (const Stored& set : {Stored{"40000", 32767, true, "43200000", true}, Stored{"65535", 1, false, "300000", false},
                            Stored{"1", 100, true, "1800000", false}}) {
    SCOPED_TRACE(set.port);
    engine->SetExternalUpdate(set.external);
    ravo->SetTrayPassword(set.on ? "Tray \xA5\x5C" : "");  // a code page 950 character whose second byte is a backslash
    globals->SetAltPort(set.on);
    globals->SetUseProxy(true);
    globals->SetProxyAddress(std::string(200, 'p') + ".example.net");
    globals->SetProxyPort(set.port);
    globals->SetProxyAuth(set.on);
    globals->SetProxyUsername(set.on ? "\xA5\x5C user" : "");
    globals->SetProxyPassword(set.on ? "p@ss word \xB3\x5C" : "");
    engine->SetLogSizeLimit(set.logSize);
    engine->SetStayOnline(set.on);
    std::string schedule(200, '\0');
    for (std::size_t i = 0; i < schedule.size(); ++i) schedule[i] = (i % 3 == 0) == set.on ? '\1' : '\0';
    engine->WriteSchedule(schedule);
    engine->SetUseSchedule(set.on);
    engine->SetSmoothScrolling(!set.on);
    engine->SetAllowAutodial(set.on);
    engine->SetAdapter(set.useLast && adapters > 0 ? adapters - 1 : -1);
    engine->SetConAdapter(set.useLast && adapters > 0 ? adapters - 1 : -1);
    WriteTask(0, std::string(300, 'n'));
    WriteTask(1, "second");
    const std::vector<std::string> before = snapshot();
    bool okEnabled = false;
    Open([&] {
      Settle();
      okEnabled = Enabled(Item(IDOK));
      if (set.on) Shoot(std::string("options-stored-") + set.port);
      Click(Item(IDOK));
    });
    EXPECT_TRUE(okEnabled);
    EXPECT_EQ(snapshot(), before);
    Pump();
  }
}

// Every value of a key as the registry holds it, in UTF-16, with its type:
// what the program's code page 950 view of it would hide ("?" for "ö").
std::vector<std::wstring> RawValues(HKEY root, const std::string& path) {
  std::vector<std::wstring> values;
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, Cp950ToWide(path).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return values;
  for (DWORD index = 0;; ++index) {
    wchar_t name[256] = {};
    DWORD nameLength = 256, type = 0, size = 0;
    BYTE data[4096] = {};
    size = sizeof data;
    if (RegEnumValueW(key, index, name, &nameLength, nullptr, &type, data, &size) != ERROR_SUCCESS) break;
    std::wstring bytes;
    for (DWORD i = 0; i < size; ++i) bytes += L"0123456789ABCDEF"[data[i] >> 4], bytes += L"0123456789ABCDEF"[data[i] & 15];
    values.push_back(std::wstring(name) + L"=" + std::to_wstring(type) + L":" + bytes);
  }
  RegCloseKey(key);
  std::sort(values.begin(), values.end());
  return values;
}

void WriteRaw(HKEY root, const std::string& path, const wchar_t* name, DWORD type, const void* data, DWORD size) {
  HKEY key = nullptr;
  RegCreateKeyExW(root, Cp950ToWide(path).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
  RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size);
  RegCloseKey(key);
}
void WriteRawText(HKEY root, const std::string& path, const wchar_t* name, const std::wstring& text) {
  WriteRaw(root, path, name, REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}
void WriteRawNumber(HKEY root, const std::string& path, const wchar_t* name, DWORD number) {
  WriteRaw(root, path, name, REG_DWORD, &number, sizeof number);
}

// The values the dialog cannot show, written as the system holds them: OK
// without a change leaves every value of the key and of the tasks identical,
// byte for byte, "SecureConnection" absent as much as set.
TEST_F(OptionsDialogTest, OkWithoutAChangeKeepsValuesTheDialogCannotShow) {
  const HKEY root = globals->Registry.Root() == RegistryRoot::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
  const std::string key = globals->KeyPath;
  const std::string task = key + "\\Tasks\\0";
  WriteTask(0, "foreign");
  // A first OK settles what reading creates (the address check after OK
  // reads the proxy settings and stores their defaults).
  Open([&] { Click(Item(IDOK)); });
  Pump();
  const struct {
    const char* name;
    std::function<void()> store;
  } rounds[] = {
      {"log size 40000, names outside the code page, no SecureConnection", [&] {
         WriteRawNumber(root, key, L"LogSizeLimit", 40000);
         WriteRawText(root, key, L"ExternalUpdate", L"100000");
         globals->SetUseProxy(true);
         globals->SetProxyAddress("proxy.lan");
         globals->SetProxyAuth(true);
         WriteRawText(root, key, L"ProxyUsername", L"Jos\u00e9 \u00d6ster");
         WriteRawText(root, key, L"Username", L"gr\u00fc\u00df@example.net");
         globals->Registry.DeleteValue("SecureConnection");
         WriteRawText(root, task, L"Command", L"\"C:\\T\u00f6\u00f6ls\\run.exe\" %IP");
         WriteRawText(root, task, L"Name", L"T\u00f6\u00f6ls");
       }},
      {"log size 0xFFFFFFFF, SecureConnection on", [&] {
         WriteRawNumber(root, key, L"LogSizeLimit", 0xFFFFFFFF);
         WriteRawNumber(root, key, L"SecureConnection", 1);
       }},
  };
  for (const auto& round : rounds) {
    SCOPED_TRACE(round.name);
    round.store();
    const auto before = RawValues(root, key), tasksBefore = RawValues(root, task);
    Open([&] {
      Settle();
      Click(Item(IDOK));
    });
    EXPECT_EQ(RawValues(root, key), before);
    EXPECT_EQ(RawValues(root, task), tasksBefore);
    Pump();
  }
  // Another task changed: the one outside the code page keeps its key.
  WriteTask(1, "other");
  const auto tasksBefore = RawValues(root, task);
  Open([&] {
    Page(3);
    Settle();
    ListView_SetCheckState(Item(kOptionsListView1), 1, FALSE);
    Settle();
    Click(Item(IDOK));
  });
  EXPECT_EQ(RawValues(root, task), tasksBefore);
  globals->Registry.OpenKey(key + "\\Tasks\\1", false);
  EXPECT_EQ(globals->Registry.ReadBool("Checked"), false);
  globals->OpenMainKey();
}

// The secure connection box on the connection page's first sub-page: it
// shows the stored value, disables "使用代理埠" (and its explanation) while
// checked, and OK stores it.
TEST_F(OptionsDialogTest, SecureConnectionBoxDisablesThePortChoiceAndIsStored) {
  globals->Registry.DeleteValue("SecureConnection");
  globals->SetAltPort(true);
  bool shownUnchecked = false, visible = false, portEnabledBefore = false, portEnabledAfter = true,
       labelEnabledAfter = true, portStillChecked = false;
  std::string caption;
  ravo->Button2Tag = 1;
  Open([&] {
    Settle();
    SubPage(0);
    Settle();
    visible = IsWindowVisible(Check(13)) != FALSE;
    caption = Text(Check(13));
    shownUnchecked = !Checked(13);
    portEnabledBefore = Enabled(Check(4));
    Click(Check(13));
    portEnabledAfter = Enabled(Check(4));
    labelEnabledAfter = Enabled(Item(kOptionsLabel + 9));
    portStillChecked = Checked(4);
    Shoot("options-secure-connection");
    Click(Item(IDOK));
  });
  EXPECT_TRUE(visible);
  EXPECT_EQ(caption, Utf8ToCp950("使用加密連線 (HTTPS)"));
  EXPECT_TRUE(shownUnchecked);
  EXPECT_TRUE(portEnabledBefore);
  EXPECT_FALSE(portEnabledAfter);
  EXPECT_FALSE(labelEnabledAfter);
  EXPECT_TRUE(portStillChecked);
  EXPECT_TRUE(globals->GetSecureConnection());
  EXPECT_TRUE(globals->GetAltPort());
  Pump();
  bool shownChecked = false, portEnabled = true;
  Open([&] {
    Settle();
    shownChecked = Checked(13);
    portEnabled = Enabled(Check(4));
    Click(Check(13));
    Click(Item(IDOK));
  });
  EXPECT_TRUE(shownChecked);
  EXPECT_FALSE(portEnabled);
  EXPECT_FALSE(globals->GetSecureConnection());
  EXPECT_TRUE(globals->Registry.ValueExists("SecureConnection"));
}

}  // namespace
}  // namespace ravo
