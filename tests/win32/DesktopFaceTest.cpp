// The main window in this process, on a real host list from the reference
// server, driven by window messages and read back: the rows with their boxes
// and faces, a click on a box, the member count link, the tray icon and its
// menu, minimising to the tray and the tray password, and the small dialogs.
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <optional>
#include <thread>

#include "app/Program.h"
#include "core/Constants.h"
#include "core/Globals.h"
#include "engine/RavoGlobals.h"
#include "engine/UpdateItem.h"
#include "platform/DesktopWindow.h"
#include "platform/Loop.h"
#include "platform/Text.h"
#include "platform/win32/Wide.h"
#include "support/Fixtures.h"
#include "support/Win32Dialogs.h"
#include "support/Win32Processes.h"
#include "support/WindowCapture.h"
#include "ui/AboutDialog.h"
#include "ui/AccountDialog.h"
#include "ui/MainWindow.h"
#include "ui/Resources.h"
#include "ui/SplashScreen.h"

namespace ravo {
namespace {

using test::WaitFor;

// "face" has a group and two hosts; "many" more hosts than the list shows.
const std::string kAccounts = [] {
  std::string accounts =
      "account face pw\n"
      "hosts face team,alpha|team,be-.ta|#,gamma|delta|\n"
      "account many pw\n"
      "hosts many ";
  for (int i = 0; i < 30; ++i) accounts += "host" + std::to_string(i) + "|";
  return accounts + "\n";
}();

// The texts as the window must show them, written out here.
std::wstring Shown(const char* utf8) { return Utf8ToWide(utf8); }

// Whether the font a window draws its text in is underlined.
bool Underlined(HWND window) {
  LOGFONTW font{};
  GetObjectW(reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0)), sizeof font, &font);
  return font.lfUnderline != 0;
}

// The longest horizontal run of blue pixels in a label as it paints itself:
// an underline runs under the whole text, a glyph's stroke never does.
int LongestBlueRun(HWND label) {
  const test::Capture capture = test::Capture::PrintClient(label);
  int longest = 0;
  for (int y = 0; y < capture.Height(); ++y) {
    int run = 0;
    for (int x = 0; x < capture.Width(); ++x) {
      const COLORREF pixel = capture.At(x, y);
      run = GetBValue(pixel) > 160 && GetRValue(pixel) < 90 && GetGValue(pixel) < 90 ? run + 1 : 0;
      longest = std::max(longest, run);
    }
  }
  return longest;
}

// The width of a label's text in its own font.
int TextWidth(HWND label) {
  wchar_t text[256] = {};
  GetWindowTextW(label, text, 256);
  HDC dc = GetDC(label);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0)));
  SIZE size{};
  GetTextExtentPoint32W(dc, text, lstrlenW(text), &size);
  SelectObject(dc, old);
  ReleaseDC(label, dc);
  return size.cx;
}

// A link label with the pointer over it and after it left: underlined while
// over, plain otherwise, in what it paints as much as in its font.
struct LinkLook {
  bool underlinedOver = false, underlinedAfter = true;
  int runOver = 0, runAfter = 0, textWidth = 0;
};
LinkLook HoverLink(HWND label) {
  LinkLook look;
  look.textWidth = TextWidth(label);
  SendMessageW(label, WM_MOUSEMOVE, 0, MAKELPARAM(2, 2));
  look.underlinedOver = Underlined(label);
  look.runOver = LongestBlueRun(label);
  SendMessageW(label, WM_MOUSELEAVE, 0, 0);
  look.underlinedAfter = Underlined(label);
  look.runAfter = LongestBlueRun(label);
  return look;
}
void ExpectUnderlinedOnlyWhileOver(const LinkLook& look, const char* name) {
  EXPECT_TRUE(look.underlinedOver) << name;
  EXPECT_FALSE(look.underlinedAfter) << name;
  EXPECT_GE(look.runOver, look.textWidth * 9 / 10) << name;
  EXPECT_LT(look.runAfter, look.textWidth * 9 / 10) << name;
}

// Runs the loop of this thread until the condition holds.
bool Pump(const std::function<bool()>& condition, int milliseconds = 30000) {
  for (int waited = 0; waited < milliseconds; waited += 10) {
    Loop::ProcessMessages();
    if (condition()) return true;
    Sleep(10);
  }
  return condition();
}

// A window of another thread of this process that the test answers from a
// thread of its own while this one runs a modal loop.
class Answerer {
 public:
  explicit Answerer(std::function<bool()> step) : thread_([this, step] { done_ = WaitFor(step, 20000); }) {}
  ~Answerer() {
    if (thread_.joinable()) thread_.join();
  }
  bool Done() {
    thread_.join();
    return done_;
  }

 private:
  std::atomic<bool> done_{false};
  std::thread thread_;
};

std::wstring MenuText(HMENU menu, int position) {
  wchar_t text[64] = {};
  GetMenuStringW(menu, static_cast<UINT>(position), text, 64, MF_BYPOSITION);
  return text;
}

class DesktopFace : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ClearSettings();
    ASSERT_TRUE(server.Ready());
    globals = std::make_unique<TGlobals>();
    auto& registry = globals->Registry;
    registry.WriteString("UpdateServer", "127.0.0.78");
    registry.WriteString("Username", "face");
    globals->SetPassword("pw");
    registry.WriteString("TrayPassword", "AA==");  // none set
    registry.WriteBool("Hidden", false);
    registry.WriteString("Checked", "team|");
  }
  void TearDown() override {
    window.reset();
    engine.reset();
    globals.reset();
    Loop::ResetTerminating();
    test::ClearSettings();
  }
  // The window of a user whose host list has arrived.
  void Open(bool splash = false, int rows = 5) {
    if (!splash) globals->Registry.WriteBool("DisplaySplash", false);
    EngineSetup setup;
    setup.logFolder = WideToCp950(scratch.Path().wstring());
    engine = std::make_unique<TRavoGlobals>(*globals, std::move(setup));
    window = std::make_unique<MainWindow>(*globals, *engine);
    ASSERT_TRUE(window->Create());
    ASSERT_TRUE(Pump([&] { return window->Controller().CheckTriggersUpdate && Rows() == rows; }))
        << Rows() << "\n" << server.Record() << "\n" << Log();
    list = window->ListHandle();
    // The update of the checked rows has ended.
    ASSERT_TRUE(Pump([&] { return server.Record().find(checkedQuery) != std::string::npos; })) << server.Record();
    ASSERT_TRUE(Pump([&] { return window->Controller().EditButtonsEnabled; }));
  }
  std::string Log() const {
    std::string all;
    for (const auto& entry : std::filesystem::directory_iterator(scratch.Path())) all += test::ReadFile(entry.path());
    return all;
  }
  int Rows() const { return static_cast<int>(SendMessageW(window->ListHandle(), LVM_GETITEMCOUNT, 0, 0)); }
  // The check box image of a row: 0 none, 1 unchecked, 2 checked.
  int Box(int row) const { return static_cast<int>(ListView_GetItemState(list, row, LVIS_STATEIMAGEMASK) >> 12); }
  int Face(int row) const {
    LVITEMW item{};
    item.mask = LVIF_IMAGE;
    item.iItem = row;
    ListView_GetItem(list, &item);
    return item.iImage;
  }
  // A point of the row where the list reports its check box.
  POINT BoxPoint(int row) const {
    RECT bounds{};
    ListView_GetItemRect(list, row, &bounds, LVIR_BOUNDS);
    for (int x = bounds.left; x < bounds.right; ++x) {
      LVHITTESTINFO hit{};
      hit.pt = {x, (bounds.top + bounds.bottom) / 2};
      if (ListView_HitTest(list, &hit) == row && (hit.flags & LVHT_ONITEMSTATEICON)) return hit.pt;
    }
    return {-1, -1};
  }
  void Click(POINT point) {
    PostMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(point.x, point.y));
    PostMessageW(list, WM_LBUTTONUP, 0, MAKELPARAM(point.x, point.y));
    Pump([] { return false; }, 200);
  }

  test::ScratchFolder scratch{"face"};
  test::RefServer server{"face", "127.0.0.78", kAccounts, "--ip 198.51.100.40"};
  std::unique_ptr<TGlobals> globals;
  std::unique_ptr<TRavoGlobals> engine;
  std::unique_ptr<MainWindow> window;
  HWND list = nullptr;
  std::string checkedQuery = "g[]=team";  // in the update request once the checked rows were sent
};

TEST_F(DesktopFace, RowsShowBoxesFacesAndAClickOnABoxUpdatesThatRow) {
  ASSERT_NO_FATAL_FAILURE(Open());
  // Header, team, header, gamma, delta.  Header rows carry no box and no face.
  EXPECT_EQ(Box(0), 0);
  EXPECT_EQ(Box(2), 0);
  EXPECT_EQ(Face(0), I_IMAGENONE);
  EXPECT_EQ(Box(1), 2);  // team, checked in the settings
  EXPECT_EQ(Box(3), 1);
  EXPECT_EQ(Face(3), 1);  // not checked: the plain face
  EXPECT_TRUE(Pump([&] { return Face(1) == 3; })) << Face(1);  // updated
  // Each row carries its caption as its text (the mark "-." never shows).
  EXPECT_EQ(test::ListViewTexts(list), (std::vector<std::wstring>{Shown("群組  "), L"team", Shown("主機 "), L"gamma",
                                                                   L"delta"}));
  test::Photograph("main-window", Loop::ProcessMessages);

  const POINT box = BoxPoint(3);
  ASSERT_GE(box.x, 0);
  Click(box);
  EXPECT_TRUE(Pump([&] { return Box(3) == 2; }));
  EXPECT_EQ(globals->Registry.ReadString("Checked"), "team|gamma|");
  EXPECT_TRUE(Pump([&] { return server.Record().find("h[]=gamma") != std::string::npos; })) << server.Record();
  EXPECT_EQ(server.Record().find("h[]=delta"), std::string::npos);
  // The header row's box area does nothing.
  Click({BoxPoint(3).x, [&] {
           RECT r{};
           ListView_GetItemRect(list, 2, &r, LVIR_BOUNDS);
           return (r.top + r.bottom) / 2;
         }()});
  EXPECT_EQ(Box(2), 0);
  EXPECT_EQ(globals->Registry.ReadString("Checked"), "team|gamma|");
}

TEST_F(DesktopFace, TheMemberCountOpensTheMembersAndAMoveClosesThem) {
  ASSERT_NO_FATAL_FAILURE(Open());
  RECT label{};
  ListView_GetItemRect(list, 1, &label, LVIR_LABEL);
  int before = 0, through = 0;
  const THostRow* team = nullptr;
  for (auto& row : window->Controller().Rows()) {
    if (row.Caption == "team") team = &row;
  }
  ASSERT_NE(team, nullptr);
  window->MemberCount().CountWidths(*team, before, through);
  const POINT count{label.left + 5 + before + 1, (label.top + label.bottom) / 2};
  // The real pointer there too, so that moves the system reports agree.
  POINT pointer = count;
  ClientToScreen(list, &pointer);
  SetCursorPos(pointer.x, pointer.y);
  Pump([] { return false; }, 100);
  SendMessageW(list, WM_MOUSEMOVE, 0, MAKELPARAM(count.x, count.y));
  EXPECT_EQ(window->MemberCount().PointerShape(), MemberCountLink::Pointer::Hand);
  EXPECT_EQ(window->MemberCount().UnderlinedRow(), 1);
  // Over the caption: the plain pointer.
  SendMessageW(list, WM_MOUSEMOVE, 0, MAKELPARAM(label.left + 6, count.y));
  EXPECT_EQ(window->MemberCount().PointerShape(), MemberCountLink::Pointer::Default);
  EXPECT_EQ(window->MemberCount().UnderlinedRow(), -1);

  SendMessageW(list, WM_MOUSEMOVE, 0, MAKELPARAM(count.x, count.y));
  Click(count);
  ASSERT_TRUE(window->MemberCount().Hint().Visible());
  test::Photograph("member-hint", Loop::ProcessMessages);
  EXPECT_EQ(window->MemberCount().Hint().Text(), L"alpha\r\nbeta\r\n"  /* shown without the mark */);
  EXPECT_EQ(window->MemberCount().PointerShape(), MemberCountLink::Pointer::Hidden);
  RECT hint{};
  GetWindowRect(window->MemberCount().Hint().Handle(), &hint);
  POINT screen = count;
  ClientToScreen(list, &screen);
  EXPECT_LE(std::abs((hint.left + hint.right) / 2 - screen.x), 1);
  EXPECT_EQ(hint.top, screen.y);
  // Two pixels keep it open, three close it and bring the pointer back.
  SendMessageW(list, WM_MOUSEMOVE, 0, MAKELPARAM(count.x + 2, count.y));
  EXPECT_TRUE(window->MemberCount().Hint().Visible());
  SendMessageW(list, WM_MOUSEMOVE, 0, MAKELPARAM(count.x + 3, count.y));
  EXPECT_FALSE(window->MemberCount().Hint().Visible());
  EXPECT_NE(window->MemberCount().PointerShape(), MemberCountLink::Pointer::Hidden);
}

// More rows than the list shows: the vertical scroll bar comes with the host
// list answer, and the column narrows to the client area, so no horizontal
// one appears; the same after the window was made narrower and wider.
TEST_F(DesktopFace, NoHorizontalScrollBarWhenTheVerticalOneComes) {
  globals->Registry.WriteString("Username", "many");
  globals->Registry.WriteString("Checked", "host0|");
  checkedQuery = "h[]=host0";
  ASSERT_NO_FATAL_FAILURE(Open(false, 32));
  auto fits = [&] {
    RECT client{};
    GetClientRect(list, &client);
    const LONG_PTR style = GetWindowLongPtrW(list, GWL_STYLE);
    return (style & WS_VSCROLL) && !(style & WS_HSCROLL) && ListView_GetColumnWidth(list, 0) == client.right;
  };
  EXPECT_TRUE(Pump(fits, 2000)) << ListView_GetColumnWidth(list, 0);
  test::Photograph("main-window-many-hosts", Loop::ProcessMessages);
  RECT bounds{};
  GetWindowRect(window->Handle(), &bounds);
  for (int width : {bounds.right - bounds.left + 120, bounds.right - bounds.left}) {
    SetWindowPos(window->Handle(), nullptr, 0, 0, width, bounds.bottom - bounds.top, SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_TRUE(Pump(fits, 2000)) << width;
  }
  // A second answer (the user's refresh) keeps it so.
  window->Controller().RefreshHostList1Click();
  EXPECT_TRUE(Pump([&] { return window->Controller().EditButtonsEnabled && Rows() == 32; }));
  EXPECT_TRUE(Pump(fits, 2000));
}

// The member list closes when the pointer leaves the list, and when the
// window goes to the tray.
TEST_F(DesktopFace, TheMemberListClosesWhenThePointerLeavesOrTheWindowHides) {
  ASSERT_NO_FATAL_FAILURE(Open());
  RECT label{};
  ListView_GetItemRect(list, 1, &label, LVIR_LABEL);
  int before = 0, through = 0;
  window->MemberCount().CountWidths(*std::next(window->Controller().Rows().begin()), before, through);  // team
  const POINT count{label.left + 5 + before + 1, (label.top + label.bottom) / 2};
  POINT pointer = count;
  ClientToScreen(list, &pointer);
  SetCursorPos(pointer.x, pointer.y);
  Pump([] { return false; }, 100);
  auto open = [&] {
    SendMessageW(list, WM_MOUSEMOVE, 0, MAKELPARAM(count.x, count.y));
    Click(count);
    return window->MemberCount().Hint().Visible();
  };
  ASSERT_TRUE(open());
  // Opened under the pointer, it does not take the pointer from the list.
  Pump([] { return false; }, 300);
  EXPECT_TRUE(window->MemberCount().Hint().Visible());
  SendMessageW(list, WM_MOUSELEAVE, 0, 0);
  EXPECT_FALSE(window->MemberCount().Hint().Visible());
  EXPECT_EQ(window->MemberCount().PointerShape(), MemberCountLink::Pointer::Default);

  ASSERT_TRUE(open());
  SendMessageW(window->Handle(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_FALSE(window->MemberCount().Hint().Visible());
  SendMessageW(window->Handle(), MainWindow::kTrayMessage, 1, WM_LBUTTONDBLCLK);
  EXPECT_TRUE(IsWindowVisible(window->Handle()));
  EXPECT_FALSE(window->MemberCount().Hint().Visible());
}

// The list's menu: update now and refresh (each with its hint beside it
// while highlighted), manage the hosts, a separator, check all and uncheck
// all; nothing else.  While a request runs the update and check entries wait.
TEST_F(DesktopFace, ListMenuFollowsTheBusyState) {
  ASSERT_NO_FATAL_FAILURE(Open());
  struct Seen {
    std::vector<std::wstring> entries;
    std::vector<UINT> ids, grayed;
    std::vector<std::wstring> hints;  // beside the first three entries, in turn ("" none)
    std::vector<bool> besideEntry;    // each hint shown next to its entry
  };
  auto hintShown = [&] {
    const HWND hintWindow = window->HostList().MenuHintWindow();
    if (!hintWindow || !IsWindowVisible(hintWindow)) return std::wstring();
    wchar_t text[256] = {};
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = window->Handle();
    tool.uId = 1;
    tool.lpszText = text;
    SendMessageW(hintWindow, TTM_GETTEXTW, 256, reinterpret_cast<LPARAM>(&tool));
    return std::wstring(text);
  };
  // The menu opened from another thread's point of view: read, the entries
  // highlighted one by one with the keyboard, then dismissed.
  auto readMenu = [&](Seen& seen, bool photograph) {
    Answerer answer([&] {
      HWND popup = FindWindowW(L"#32768", nullptr);
      if (!popup) return false;
      auto menu = reinterpret_cast<HMENU>(SendMessageW(popup, MN_GETHMENU, 0, 0));
      if (!menu) return false;
      for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        seen.entries.push_back(MenuText(menu, i));
        seen.ids.push_back(GetMenuItemID(menu, i));
        const UINT state = GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
        seen.grayed.push_back(state & MF_SEPARATOR ? 0 : state & MF_GRAYED);
      }
      for (int i = 0; i < 3; ++i) {
        PostMessageW(popup, WM_KEYDOWN, VK_DOWN, 0);
        const std::wstring expected = i == 0   ? Shown("檢查您目前的 IP 項目來更新 DNS 伺服器(通常不需要).")
                                      : i == 1 ? Shown("重新整理這個登錄可用的主機清單 (在啟始時將會自動地完成).")
                                               : L"";
        WaitFor([&] { return hintShown() == expected; }, 3000);
        if (photograph && i == 1) test::Photograph("list-menu-hint");
        seen.hints.push_back(hintShown());
        if (!seen.hints.back().empty()) {
          // Beside its entry.
          RECT entry{}, hint{};
          GetMenuItemRect(nullptr, menu, static_cast<UINT>(i), &entry);
          GetWindowRect(window->HostList().MenuHintWindow(), &hint);
          seen.besideEntry.push_back(hint.left >= entry.right && hint.left <= entry.right + 10 &&
                                     std::abs(hint.top - entry.top) <= 2);
        }
      }
      PostMessageW(popup, WM_KEYDOWN, VK_ESCAPE, 0);
      return true;
    });
    RECT bounds{};
    GetWindowRect(list, &bounds);
    SendMessageW(window->Handle(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(list),
                 MAKELPARAM(bounds.left + 20, bounds.top + 20));
    return answer.Done();
  };
  Seen idle, busy;
  ASSERT_TRUE(readMenu(idle, true));
  EXPECT_EQ(idle.entries, (std::vector<std::wstring>{Shown("現在更新已檢查的主機與群組(&U)"),
                                                     Shown("重新整理主機清單(&R)"), Shown("管理主機清單(&M)"), L"",
                                                     Shown("核選所有項目(&A)"), Shown("不核選所有項目(&A)")}));
  EXPECT_EQ(idle.ids, (std::vector<UINT>{IDM_UPDATE_NOW, IDM_REFRESH_HOSTS, IDM_MANAGE_HOSTS, 0, IDM_CHECK_ALL,
                                         IDM_UNCHECK_ALL}));
  EXPECT_EQ(idle.grayed, (std::vector<UINT>{0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(idle.hints, (std::vector<std::wstring>{Shown("檢查您目前的 IP 項目來更新 DNS 伺服器(通常不需要)."),
                                                   Shown("重新整理這個登錄可用的主機清單 (在啟始時將會自動地完成)."),
                                                   L""}));
  EXPECT_EQ(idle.besideEntry, (std::vector<bool>{true, true}));
  ASSERT_NE(window->HostList().MenuHintWindow(), nullptr);
  EXPECT_FALSE(IsWindowVisible(window->HostList().MenuHintWindow()));  // gone with the menu
  window->Controller().SetEditButtonsEnabled(false);
  ASSERT_TRUE(readMenu(busy, false));
  EXPECT_EQ(busy.grayed, (std::vector<UINT>{MF_GRAYED, MF_GRAYED, 0, 0, MF_GRAYED, MF_GRAYED}));
  window->Controller().SetEditButtonsEnabled(true);

  // Managing the hosts opens the account's host page, as the console's link does.
  std::vector<std::string> opened;
  window->Controller().OpenUrl = [&](const std::string& address) { opened.push_back(address); };
  SendMessageW(window->Handle(), WM_COMMAND, IDM_MANAGE_HOSTS, 0);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].rfind(std::string(kServiceWebSite) + "members/dns/?request=", 0), 0u) << opened[0];
}

// The bug-report link is underlined while the pointer is over it.
TEST_F(DesktopFace, TheBugReportLinkUnderlinesWhileThePointerIsOverIt) {
  ASSERT_NO_FATAL_FAILURE(Open());
  const HWND link = window->BugReportLink();
  EXPECT_EQ(test::WindowText(link), Shown("按這裡"));
  ExpectUnderlinedOnlyWhileOver(HoverLink(link), "Label6");
}

// The hints of the edit button, the bug-report link, the help button and the
// address label, each given to its own control.
TEST_F(DesktopFace, TheControlsCarryTheirHints) {
  ASSERT_NO_FATAL_FAILURE(Open());
  std::vector<HWND> tips;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND each, LPARAM found) -> BOOL {
        wchar_t name[32] = {};
        GetClassNameW(each, name, 32);
        if (lstrcmpiW(name, TOOLTIPS_CLASSW) == 0) reinterpret_cast<std::vector<HWND>*>(found)->push_back(each);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&tips));
  std::vector<std::pair<HWND, std::wstring>> hints;
  for (HWND tip : tips) {
    if (GetWindow(tip, GW_OWNER) != window->Handle()) continue;
    const int count = static_cast<int>(SendMessageW(tip, TTM_GETTOOLCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
      TTTOOLINFOW tool{};
      tool.cbSize = sizeof tool;
      if (!SendMessageW(tip, TTM_ENUMTOOLSW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&tool))) continue;
      wchar_t text[512] = {};
      tool.lpszText = text;
      SendMessageW(tip, TTM_GETTEXTW, 512, reinterpret_cast<LPARAM>(&tool));
      hints.emplace_back(reinterpret_cast<HWND>(tool.uId), text);
    }
  }
  auto hintOf = [&](HWND control) {
    for (const auto& [owner, text] : hints) {
      if (owner == control) return text;
    }
    return std::wstring(L"(none)");
  };
  EXPECT_EQ(hints.size(), 4u);
  EXPECT_EQ(hintOf(GetDlgItem(window->Handle(), IDC_BUTTON1)), Shown("可編輯電子郵件和密碼."));
  EXPECT_EQ(hintOf(window->BugReportLink()), Shown("可開啟 http://www.varnel.net/ravo/win20b-bugs.php"));
  EXPECT_EQ(hintOf(GetDlgItem(window->Handle(), IDC_SPEEDBUTTON3)), Shown("線上說明"));
  EXPECT_NE(std::find_if(hints.begin(), hints.end(),
                         [](const auto& hint) {
                           return hint.second == Shown("內部 IP: 使用本地 IP 更新.\r\nNAT/Router/Proxy IP: "
                                                       "使用來自分享或 NAT 裝置更新的 IP.");
                         }),
            hints.end());
}

TEST_F(DesktopFace, TrayIconMenuMinimisingAndThePassword) {
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_NE(window->Tray(), nullptr);
  EXPECT_TRUE(Pump([&] { return window->Tray()->Tip() == L"Varnel Ravo v2.1.5: 198.51.100.40"; }))
      << WideToCp950(window->Tray()->Tip());
  EXPECT_NE(window->Tray()->Icon(), nullptr);

  // The menu at the pointer: show (the bold default), hide, about, exit.
  std::vector<std::wstring> entries;
  UINT defaultEntry = 0;
  {
    Answerer answer([&] {
      HWND popup = FindWindowW(L"#32768", nullptr);
      auto menu = popup ? reinterpret_cast<HMENU>(SendMessageW(popup, MN_GETHMENU, 0, 0)) : nullptr;
      if (!menu) return false;
      for (int i = 0; i < GetMenuItemCount(menu); ++i) entries.push_back(MenuText(menu, i));
      test::Photograph("tray-menu");
      defaultEntry = GetMenuDefaultItem(menu, FALSE, 0);
      PostMessageW(popup, WM_KEYDOWN, VK_ESCAPE, 0);
      return true;
    });
    SendMessageW(window->Handle(), MainWindow::kTrayMessage, 1, WM_RBUTTONUP);
    ASSERT_TRUE(answer.Done());
  }
  EXPECT_EQ(entries, (std::vector<std::wstring>{Shown("顯示(&S)"), Shown("隱藏(&H)"), L"", Shown("關於(&A)"), L"",
                                                Shown("結束(&X)")}));
  EXPECT_EQ(defaultEntry, static_cast<UINT>(IDM_SHOW));

  // The main window: a sizeable tool window with a close box only; the
  // taskbar button is the application window's, an application window while
  // the program is shown and a tool window while it is in the tray.
  const LONG_PTR style = GetWindowLongPtrW(window->Handle(), GWL_STYLE);
  EXPECT_TRUE(GetWindowLongPtrW(window->Handle(), GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
  EXPECT_TRUE((style & WS_THICKFRAME) && (style & WS_SYSMENU));
  EXPECT_FALSE(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
  const HWND taskbar = window->TaskbarWindow();
  EXPECT_EQ(GetWindow(window->Handle(), GW_OWNER), taskbar);
  auto button = [&] {
    const LONG_PTR exStyle = GetWindowLongPtrW(taskbar, GWL_EXSTYLE);
    return IsWindowVisible(taskbar) && (exStyle & WS_EX_APPWINDOW) && !(exStyle & WS_EX_TOOLWINDOW);
  };
  EXPECT_TRUE(button());

  // Minimised: off the screen, no taskbar button, remembered.
  SendMessageW(window->Handle(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_FALSE(IsWindowVisible(window->Handle()));
  EXPECT_FALSE(button());
  EXPECT_TRUE(GetWindowLongPtrW(taskbar, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
  EXPECT_TRUE(globals->Registry.ReadBool("Hidden").value_or(false));
  // A double click on the icon brings it back without a password.
  SendMessageW(window->Handle(), MainWindow::kTrayMessage, 1, WM_LBUTTONDBLCLK);
  EXPECT_TRUE(IsWindowVisible(window->Handle()));
  EXPECT_TRUE(button());
  EXPECT_TRUE(GetWindowLongPtrW(window->Handle(), GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
  EXPECT_FALSE(globals->Registry.ReadBool("Hidden").value_or(true));

  // The taskbar restarts: the shell has forgotten the icon and says
  // "TaskbarCreated" (Wine's shell never does, so the test says it); the
  // icon comes back with its tip.
  auto iconKnown = [&] {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = window->Handle();
    data.uID = 1;
    data.uFlags = NIF_TIP;
    lstrcpynW(data.szTip, window->Tray()->Tip().c_str(), 128);
    return Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
  };
  ASSERT_TRUE(iconKnown());
  NOTIFYICONDATAW gone{};
  gone.cbSize = sizeof gone;
  gone.hWnd = window->Handle();
  gone.uID = 1;
  ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &gone));
  EXPECT_FALSE(iconKnown());
  SendMessageW(window->Handle(), RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
  EXPECT_TRUE(iconKnown());

  // With a tray password the prompt guards the window: right, wrong, cancel.
  window->Controller().SetTrayPassword("secret");
  struct Case {
    const wchar_t* entered;  // nullptr: cancelled
    bool shown;
  };
  for (const Case c : {Case{L"wrong", false}, Case{nullptr, false}, Case{L"secret", true}}) {
    SendMessageW(window->Handle(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
    ASSERT_FALSE(IsWindowVisible(window->Handle()));
    bool wrongShown = false;
    Answerer answer([&] {
      HWND prompt = nullptr;
      while ((prompt = FindWindowExW(nullptr, prompt, L"#32770", L"Varnel Ravo"))) {
        HWND edit = FindWindowExW(prompt, nullptr, WC_EDITW, nullptr);
        if (!edit) continue;
        if (!c.entered) {
          PostMessageW(prompt, WM_COMMAND, IDCANCEL, 0);
          return true;
        }
        if (c.shown) test::Photograph("tray-password");
        SetWindowTextW(edit, c.entered);
        PostMessageW(prompt, WM_COMMAND, IDOK, 0);
        if (c.shown) return true;
        // The wrong password is told in a message box, answered with OK.
        return WaitFor([&] {
          HWND box = nullptr;
          while ((box = FindWindowExW(nullptr, box, L"#32770", L"Varnel Ravo"))) {
            if (box == prompt || FindWindowExW(box, nullptr, WC_EDITW, nullptr)) continue;
            wrongShown = true;
            test::Photograph("wrong-password");
            PostMessageW(box, WM_COMMAND, IDOK, 0);
            return true;
          }
          return false;
        });
      }
      return false;
    });
    SendMessageW(window->Handle(), WM_COMMAND, IDM_SHOW, 0);
    ASSERT_TRUE(answer.Done());
    EXPECT_EQ(IsWindowVisible(window->Handle()) != FALSE, c.shown) << (c.entered ? "entered" : "cancelled");
    EXPECT_EQ(wrongShown, c.entered && !c.shown);
  }
}

TEST_F(DesktopFace, SplashClosesByItselfAndRemembersItsBox) {
  globals->Registry.DeleteValue("DisplaySplash");
  // The box ticked through its label; the splash then closes on its own.
  Answerer answer([&] {
    HWND splash = nullptr;
    while ((splash = FindWindowExW(nullptr, splash, L"#32770", nullptr))) {
      if (!(GetWindowLongPtrW(splash, GWL_EXSTYLE) & WS_EX_TOPMOST) || !IsWindowVisible(splash)) continue;
      test::Photograph("splash");
      PostMessageW(splash, WM_COMMAND, MAKEWPARAM(1002, STN_CLICKED), 0);
      return true;
    }
    return false;
  });
  const DWORD start = GetTickCount();
  ASSERT_NO_FATAL_FAILURE(Open(true));
  ASSERT_TRUE(answer.Done());
  EXPECT_GE(GetTickCount() - start, 4900u);
  EXPECT_EQ(globals->Registry.ReadBool("DisplaySplash"), std::optional<bool>(false));
}

TEST(AboutBox, GrowsWithItsTextsAndOpensItsLinks) {
  const std::wstring thanksText =
      L"Thank you for choosing VarnelNet for all your DNS nameserver needs.  I would like to thank everyone who "
      L"helped us by beta testing this program to make it as stable as it is.  If you do find a bug however, please "
      L"submit it from the link in the main window, so that we can promptly fix it.  Also, please feel free to "
      L"contact me with comments , suggestions or most appealing, job offers (no bug reports or marriage requests "
      L"please).";
  for (const int dpi : {96, 144}) {
    SCOPED_TRACE(dpi);
    std::vector<std::string> opened;
    RECT client{}, lastLabel{}, thanks{};
    std::vector<LinkLook> links;
    Answerer answer([&] {
      HWND about = FindWindowW(L"#32770", L"About Varnel Ravo v2.1.5");
      if (!about || !IsWindowVisible(about)) return false;
      GetClientRect(about, &client);
      // The bottom line ends with the last piece of the notice; the thank-you
      // text is the tallest label.
      for (HWND child = GetWindow(about, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        const std::wstring text = test::WindowText(child);
        RECT bounds{};
        GetWindowRect(child, &bounds);
        MapWindowPoints(nullptr, about, reinterpret_cast<POINT*>(&bounds), 2);
        if (text == Cp950ToWide(std::string(kAboutOwnership3))) lastLabel = bounds;
        if (text == thanksText) thanks = bounds;
        // The names that are links: the credit's, the maker's, the service's.
        for (std::string_view name : {kCreditName1, kAboutMakerName, kAboutServiceName}) {
          if (text == Cp950ToWide(std::string(name))) links.push_back(HoverLink(child));
        }
        if (text == Cp950ToWide(std::string(kAboutMakerName))) {
          SendMessageW(about, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(child), STN_CLICKED), reinterpret_cast<LPARAM>(child));
        }
      }
      test::Photograph("about-box-" + std::to_string(dpi));
      PostMessageW(about, WM_COMMAND, IDCANCEL, 0);
      return true;
    });
    RunAboutDialog(nullptr, dpi, [&](const std::string& address) { opened.push_back(address); });
    ASSERT_TRUE(answer.Done());
    EXPECT_EQ(client.right, lastLabel.right + MulDiv(5, dpi, 96));
    EXPECT_EQ(client.bottom, thanks.bottom + MulDiv(30, dpi, 96));
    EXPECT_GT(thanks.bottom - thanks.top, MulDiv(30, dpi, 96));  // wrapped over several lines
    EXPECT_EQ(opened, (std::vector<std::string>{std::string(kMakerWebSite)}));
    ASSERT_EQ(links.size(), 3u);
    for (const LinkLook& look : links) ExpectUnderlinedOnlyWhileOver(look, "about box link");
  }
}

// The account dialog at every scale: each line of text fits the client area
// with the margin it has on the left (the third line is the longest), and
// its two links underline while the pointer is over them.
TEST(DesktopScale, TheAccountDialogFitsItsLines) {
  for (const int dpi : {96, 144}) {
    SCOPED_TRACE(dpi);
    RECT client{};
    int widest = 0;
    std::vector<std::pair<std::wstring, int>> cut;  // labels narrower than their text
    std::vector<LinkLook> links;
    std::wstring third;
    Answerer answer([&] {
      HWND dialog = FindWindowW(L"#32770", L"Varnel Ravo");
      if (!dialog || !IsWindowVisible(dialog) || !FindWindowExW(dialog, nullptr, WC_EDITW, nullptr)) return false;
      GetClientRect(dialog, &client);
      for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (test::ClassName(child) != L"Static") continue;
        RECT bounds{};
        GetWindowRect(child, &bounds);
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&bounds), 2);
        widest = std::max<int>(widest, bounds.right);
        if (bounds.right - bounds.left < TextWidth(child)) cut.emplace_back(test::WindowText(child), bounds.right);
        const std::wstring text = test::WindowText(child);
        if (text == Shown(" 連線至免費註冊網頁!")) third = text;
        if (text == Shown("按這裡")) links.push_back(HoverLink(child));
      }
      test::Photograph("account-dialog-" + std::to_string(dpi));
      PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
      return true;
    });
    AccountDialogRun run;
    run.dpi = dpi;
    run.username = "user@example.net";
    run.password = "pw";
    EXPECT_FALSE(RunAccountDialog(run));
    ASSERT_TRUE(answer.Done());
    EXPECT_FALSE(third.empty());
    EXPECT_TRUE(cut.empty()) << WideToUtf8(cut.empty() ? L"" : cut.front().first);
    EXPECT_GE(client.right, MulDiv(219, dpi, 96));
    EXPECT_GE(client.right, widest + MulDiv(8, dpi, 96) - 1);
    ASSERT_EQ(links.size(), 2u);
    for (const LinkLook& look : links) ExpectUnderlinedOnlyWhileOver(look, "account dialog link");
  }
}

// A stored "RavoSplitter" outside the bar's limits is brought within them
// when the window starts: the bar and at least 50 pixels of console panel
// show, the list keeps its three rows, and closing stores the height shown.
// (Nothing listens on 127.0.4.1: the start's address check fails at once.)
TEST(DesktopStart, AStoredSplitterOutsideItsLimitsIsBroughtWithinThem) {
  for (const int stored : {-40, 0, 100000}) {
    SCOPED_TRACE(stored);
    test::ClearSettings();
    test::ScratchFolder scratch{"splitter"};
    TGlobals globals;
    auto& registry = globals.Registry;
    registry.WriteString("UpdateServer", "127.0.4.1");
    registry.WriteString("Username", "face");
    globals.SetPassword("pw");
    registry.WriteString("TrayPassword", "AA==");
    registry.WriteBool("DisplaySplash", false);
    registry.WriteBool("Hidden", false);
    registry.WriteInteger("RavoSplitter", stored);
    EngineSetup setup;
    setup.logFolder = WideToCp950(scratch.Path().wstring());
    {
      TRavoGlobals engine(globals, setup);
      MainWindow window(globals, engine);
      ASSERT_TRUE(window.Create());
      ASSERT_TRUE(Pump([&] { return IsWindowVisible(window.Handle()) != FALSE; }, 10000));
      RECT client{}, console{}, list{};
      GetClientRect(window.Handle(), &client);
      GetWindowRect(window.Console().Handle(), &console);
      MapWindowPoints(nullptr, window.Handle(), reinterpret_cast<POINT*>(&console), 2);
      GetWindowRect(window.ListHandle(), &list);
      MapWindowPoints(nullptr, window.Handle(), reinterpret_cast<POINT*>(&list), 2);
      const int panel = client.bottom - (console.top - 1);  // the console stands 1 pixel into its panel
      EXPECT_GE(panel, 50);
      EXPECT_LE(console.bottom, client.bottom);
      EXPECT_GE(list.bottom - list.top, 3 * 16);
      EXPECT_EQ(console.top - 1 - list.bottom, 31);  // the bar between them, whole
      SendMessageW(window.Handle(), WM_CLOSE, 0, 0);  // stores the place and goes to the tray
      EXPECT_EQ(globals.Registry.ReadInteger("RavoSplitter"), std::optional<int>(panel));
      SendMessageW(window.Handle(), kWmRemoteQuit, 0, 0);
      Pump([] { return false; }, 200);
    }
    Loop::ResetTerminating();
  }
  test::ClearSettings();
}

// At 144 DPI (the prefix's "LogPixels", read by each new process) the
// program lays out its design pixels one and a half times as large.
TEST(DesktopScale, TheWindowGrowsWithTheScreenScale) {
  struct LogPixels {
    explicit LogPixels(DWORD dpi) { Set(dpi); }
    ~LogPixels() { Set(96); }
    static void Set(DWORD dpi) {
      RegSetKeyValueW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", L"LogPixels", REG_DWORD, &dpi, sizeof dpi);
    }
  } scale(144);
  test::ClearSettings();
  test::RefServer server("scale", "127.0.0.79", kAccounts, "--ip 198.51.100.90");
  ASSERT_TRUE(server.Ready());
  {
    TGlobals globals;
    auto& registry = globals.Registry;
    registry.WriteString("UpdateServer", "127.0.0.79");
    registry.WriteString("Username", "face");
    globals.SetPassword("pw");
    registry.WriteString("TrayPassword", "AA==");
    registry.WriteBool("DisplaySplash", false);
    registry.WriteBool("Hidden", false);
    registry.WriteString("Checked", "team|");
  }
  test::ScratchFolder scratch{"scale"};
  const auto exe = scratch.Path() / "ravo.exe";
  std::filesystem::copy_file(test::FromLinux(RAVO_EXE_PATH), exe, std::filesystem::copy_options::overwrite_existing);
  test::Process ravo(exe, test::RavoCommandLine(exe, L""));
  ASSERT_TRUE(ravo.Started());
  const std::wstring title = Cp950ToWide(DesktopWindowTitle());
  ASSERT_TRUE(WaitFor([&] { return server.Record().find("g[]=team") != std::string::npos; })) << server.Record();
  HWND window = FindWindowW(L"TRavo", title.c_str());
  ASSERT_NE(window, nullptr);
  RECT client{};
  GetClientRect(window, &client);
  EXPECT_EQ(client.right, MulDiv(TWindowLayout::kDesignClientWidth, 144, 96));
  EXPECT_EQ(client.bottom, MulDiv(TWindowLayout::kDesignClientHeight, 144, 96));
  TWindowLayout layout(144);
  layout.Resize(client.right, client.bottom);
  HWND list = FindWindowExW(window, nullptr, WC_LISTVIEWW, nullptr);
  RECT bounds{};
  GetWindowRect(list, &bounds);
  MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&bounds), 2);
  EXPECT_EQ(bounds.left, layout.List().left);
  EXPECT_EQ(bounds.top, layout.List().top);
  EXPECT_EQ(bounds.right - bounds.left, layout.List().width);
  // A screen reader in another process reads the rows' texts.
  EXPECT_TRUE(WaitFor([&] { return test::ListViewTexts(list).size() == 5; }));
  EXPECT_EQ(test::ListViewTexts(list), (std::vector<std::wstring>{Shown("群組  "), L"team", Shown("主機 "), L"gamma",
                                                                   L"delta"}));
  // The shell restarts and tells every program (here from another process):
  // the icon is added again.
  NOTIFYICONDATAW icon{};
  icon.cbSize = sizeof icon;
  icon.hWnd = window;
  icon.uID = 1;
  ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &icon));
  icon.uFlags = NIF_TIP;
  lstrcpynW(icon.szTip, L"Varnel Ravo v2.1.5: 198.51.100.90", 128);
  EXPECT_FALSE(Shell_NotifyIconW(NIM_MODIFY, &icon));
  SendMessageTimeoutW(window, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0, SMTO_ABORTIFHUNG, 10000, nullptr);
  EXPECT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &icon));
  Sleep(1000);
  test::Photograph("main-window-144");
  SendMessageTimeoutW(window, kWmRemoteQuit, 0, 0, SMTO_ABORTIFHUNG, 10000, nullptr);
  EXPECT_TRUE(ravo.Wait(20000));
  test::ClearSettings();
}

}  // namespace
}  // namespace ravo
