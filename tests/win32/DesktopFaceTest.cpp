// The main window in this process, on a real host list from the reference
// server, driven by window messages and read back: the rows with their boxes
// and faces, a click on a box, the member count link, the tray icon and its
// menu, minimising to the tray and the tray password, and the small dialogs.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "app/Program.h"
#include "core/Constants.h"
#include "core/Globals.h"
#include "core/Texts.h"
#include "engine/RavoGlobals.h"
#include "engine/UpdateItem.h"
#include "platform/DesktopWindow.h"
#include "platform/Loop.h"
#include "platform/win32/Wide.h"
#include "support/Fixtures.h"
#include "support/Win32Processes.h"
#include "ui/AboutDialog.h"
#include "ui/MainWindow.h"
#include "ui/Resources.h"
#include "ui/SplashScreen.h"

namespace ravo {
namespace {

using test::WaitFor;

const char kAccounts[] =
    "account face pw\n"
    "hosts face team,alpha|team,be-.ta|#,gamma|delta|\n";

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
  void Open(bool splash = false) {
    if (!splash) globals->Registry.WriteBool("DisplaySplash", false);
    EngineSetup setup;
    setup.logFolder = WideToCp950(scratch.Path().wstring());
    engine = std::make_unique<TRavoGlobals>(*globals, std::move(setup));
    window = std::make_unique<MainWindow>(*globals, *engine);
    ASSERT_TRUE(window->Create());
    ASSERT_TRUE(Pump([&] { return window->Controller().CheckTriggersUpdate && Rows() == 5; }))
        << Rows() << "\n" << server.Record() << "\n" << Log();
    list = window->ListHandle();
    // The update of the checked rows has ended.
    ASSERT_TRUE(Pump([&] { return server.Record().find("g[]=team") != std::string::npos; })) << server.Record();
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

TEST_F(DesktopFace, ListMenuFollowsTheBusyState) {
  ASSERT_NO_FATAL_FAILURE(Open());
  // The menu opened from another thread's point of view: read, then dismissed.
  auto readMenu = [&](std::vector<UINT>& states) {
    Answerer answer([&] {
      HWND popup = FindWindowW(L"#32768", nullptr);
      if (!popup) return false;
      auto menu = reinterpret_cast<HMENU>(SendMessageW(popup, MN_GETHMENU, 0, 0));
      if (!menu) return false;
      for (UINT id : {IDM_UPDATE_NOW, IDM_REFRESH_HOSTS, IDM_CHECK_ALL, IDM_UNCHECK_ALL, IDM_EXIT}) {
        states.push_back(GetMenuState(menu, id, MF_BYCOMMAND) & MF_GRAYED);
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
  std::vector<UINT> idle, busy;
  ASSERT_TRUE(readMenu(idle));
  EXPECT_EQ(idle, (std::vector<UINT>{0, 0, 0, 0, 0}));
  window->Controller().SetEditButtonsEnabled(false);
  ASSERT_TRUE(readMenu(busy));
  EXPECT_EQ(busy, (std::vector<UINT>{MF_GRAYED, MF_GRAYED, MF_GRAYED, MF_GRAYED, 0}));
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
  EXPECT_EQ(entries, (std::vector<std::wstring>{Cp950ToWide(text::kMenuShow), Cp950ToWide(text::kMenuHide), L"",
                                                Cp950ToWide(text::kMenuAbout), L"", Cp950ToWide(text::kMenuExit)}));
  EXPECT_EQ(defaultEntry, static_cast<UINT>(IDM_SHOW));

  // Minimised: off the screen, no taskbar button, remembered.
  SendMessageW(window->Handle(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_FALSE(IsWindowVisible(window->Handle()));
  EXPECT_TRUE(GetWindowLongPtrW(window->Handle(), GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
  EXPECT_TRUE(globals->Registry.ReadBool("Hidden").value_or(false));
  // A double click on the icon brings it back without a password.
  SendMessageW(window->Handle(), MainWindow::kTrayMessage, 1, WM_LBUTTONDBLCLK);
  EXPECT_TRUE(IsWindowVisible(window->Handle()));
  EXPECT_TRUE(GetWindowLongPtrW(window->Handle(), GWL_EXSTYLE) & WS_EX_APPWINDOW);
  EXPECT_FALSE(globals->Registry.ReadBool("Hidden").value_or(true));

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
  std::vector<std::string> opened;
  RECT client{}, lastLabel{}, thanks{};
  Answerer answer([&] {
    const std::wstring caption = Cp950ToWide(std::string(kAboutCaptionPrefix) + std::string(kVersion));
    HWND about = FindWindowW(L"#32770", caption.c_str());
    if (!about || !IsWindowVisible(about)) return false;
    GetClientRect(about, &client);
    test::Photograph("about-box");
    // The bottom line ends with the last piece of the notice; the thank-you
    // text is the tallest label.
    for (HWND child = GetWindow(about, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
      wchar_t text[600] = {};
      GetWindowTextW(child, text, 600);
      RECT bounds{};
      GetWindowRect(child, &bounds);
      MapWindowPoints(nullptr, about, reinterpret_cast<POINT*>(&bounds), 2);
      if (text == Cp950ToWide(std::string(kAboutOwnership3))) lastLabel = bounds;
      if (text == Cp950ToWide(std::string(kAboutThanks))) thanks = bounds;
      if (text == Cp950ToWide(std::string(kAboutMakerName))) {
        SendMessageW(about, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(child), STN_CLICKED), reinterpret_cast<LPARAM>(child));
      }
    }
    PostMessageW(about, WM_COMMAND, IDCANCEL, 0);
    return true;
  });
  RunAboutDialog(nullptr, 96, [&](const std::string& address) { opened.push_back(address); });
  ASSERT_TRUE(answer.Done());
  EXPECT_EQ(client.right, lastLabel.right + 5);
  EXPECT_EQ(client.bottom, thanks.bottom + 30);
  EXPECT_GT(thanks.bottom - thanks.top, 30);  // wrapped over several lines
  EXPECT_EQ(opened, (std::vector<std::string>{std::string(kMakerWebSite)}));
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
  Sleep(1000);
  test::Photograph("main-window-144");
  SendMessageTimeoutW(window, kWmRemoteQuit, 0, 0, SMTO_ABORTIFHUNG, 10000, nullptr);
  EXPECT_TRUE(ravo.Wait(20000));
  test::ClearSettings();
}

}  // namespace
}  // namespace ravo
