// The console control on a real window, driven by messages, with smooth
// scrolling on as it is by default: entries follow the newest one also in
// bursts, a reader who scrolled up stays in place, the wheel scrolls and the
// link under the pointer is found again, a click on a link raises its name, a
// drag copies the plain text of the entries it covers, and another process
// reads the entries as a screen reader does.  Then the real main window on the
// road, with the server's own names.
#include <windows.h>
#include <commctrl.h>
#include <windowsx.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>

#include "app/Program.h"
#include "core/Constants.h"
#include "core/Globals.h"
#include "core/Markup.h"
#include "engine/RavoGlobals.h"
#include "platform/DesktopWindow.h"
#include "platform/Loop.h"
#include "platform/Text.h"
#include "platform/win32/Wide.h"
#include "support/Fixtures.h"
#include "support/Win32Processes.h"
#include "ui/ConsoleView.h"
#include "ui/MainWindow.h"

namespace ravo {
namespace {

// Runs this thread's messages until the condition holds.
bool Pump(const std::function<bool()>& condition, int milliseconds = 30000) {
  for (int waited = 0; waited < milliseconds; waited += 5) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    if (condition()) return true;
    Sleep(5);
  }
  return condition();
}

// What another process reads of a window: WM_GETTEXTLENGTH and WM_GETTEXT,
// wide and ANSI, sent by the probe while this thread keeps its messages
// running.
struct ReadText {
  bool answered = false;
  std::size_t length = 0, copied = 0;
  std::wstring wide;
  std::string ansi;
};

ReadText ReadFromAnotherProcess(HWND window, const std::function<void()>& pump) {
  test::ScratchFolder folder("read-text");
  const auto output = folder.Path() / "text";
  const auto probe = test::FromLinux(RAVO_READ_TEXT_PATH);
  test::Process reader(probe, L"\"" + probe.wstring() + L"\" " +
                                  std::to_wstring(reinterpret_cast<ULONG_PTR>(window)) + L" \"" + output.wstring() +
                                  L"\"");
  ReadText result;
  if (!reader.Started()) return result;
  for (int waited = 0; waited < 30000 && !reader.Wait(0); waited += 10) {
    pump();
    Sleep(10);
  }
  if (!reader.Wait(0) || reader.ExitCode() != 0) return result;
  result.answered = true;
  std::istringstream numbers(test::ReadFile(output));
  numbers >> result.length >> result.copied;
  const std::string wide = test::ReadFile(output.wstring() + L".wide");
  result.wide.assign(reinterpret_cast<const wchar_t*>(wide.data()), wide.size() / sizeof(wchar_t));
  result.ansi = test::ReadFile(output.wstring() + L".ansi");
  return result;
}

class ConsoleViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    parent = CreateWindowExW(0, L"STATIC", L"console test", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr,
                             nullptr, GetModuleHandleW(nullptr), nullptr);
    font = CreateFontW(-12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"Arial");
    ASSERT_TRUE(console.Create(parent, font, 96));
    MoveWindow(console.Handle(), 0, 0, 300, 120, TRUE);
    console.OnLink = [this](const std::string& name) { links.push_back(name); };
    console.OnTextAdded = [this](int count, bool away) { (away ? beeps : quiet) += count; };
  }
  void TearDown() override {
    DestroyWindow(parent);
    DeleteObject(font);
  }
  LPARAM At(const TConsoleEntry& entry, const TConsolePiece& piece) {
    const int y = entry.top - console.ScrollTop() + piece.line * console.BlankHeight() + 2;
    return MAKELPARAM(piece.x + piece.width / 2, y);
  }
  // Lets a smooth scroll run to its end.
  bool Settle() { return Pump([&] { return !console.Scrolling(); }); }
  // The wheel, one notch (positive: towards older entries), at a point of the view.
  void Wheel(int notches, POINT client = {5, 5}) {
    ClientToScreen(console.Handle(), &client);
    SendMessageW(console.Handle(), WM_MOUSEWHEEL, MAKEWPARAM(0, notches * WHEEL_DELTA),
                 MAKELPARAM(client.x, client.y));
  }
  // The entry at the top of the view.
  std::string TopEntry() const {
    const int index = console.Model().EntryAt(console.ScrollTop());
    return index < 0 ? "" : console.Model().Entries()[static_cast<std::size_t>(index)].markup.PlainText();
  }
  std::string LastEntry() const { return console.Model().Entries().back().markup.PlainText(); }

  HWND parent = nullptr;
  HFONT font = nullptr;
  ConsoleView console;
  std::vector<std::string> links;
  int beeps = 0, quiet = 0;  // entries added out of sight, and in sight
};

// One answer of 38 lines and one of 520 hosts arrive in a single turn of the
// loop: the view keeps following while its smooth scroll is still on the way,
// ends at the newest entry and never beeps.  A second burst during the scroll
// goes on to the new end.
TEST_F(ConsoleViewTest, BurstsAreFollowedToTheNewestEntry) {
  for (const int burst : {38, 520}) {
    console.Clear();
    for (int i = 0; i < burst; ++i) {
      console.Add("<img index=3> x" + std::to_string(i) + Utf8ToCp950(": 網域名稱(DNS)更新成功."));
      ASSERT_TRUE(console.AtBottom()) << burst << " " << i;
    }
    EXPECT_TRUE(console.Scrolling());
    ASSERT_TRUE(Settle());
    EXPECT_EQ(console.ScrollTop(), console.BottomTop()) << burst;
    EXPECT_GT(console.ScrollTop(), 0);
    EXPECT_EQ(LastEntry(), " x" + std::to_string(burst - 1) + Utf8ToCp950(": 網域名稱(DNS)更新成功."));
    EXPECT_EQ(console.Model().Entries().size(), std::min<std::size_t>(burst, 500));
    EXPECT_EQ(beeps, 0) << burst;
  }
  EXPECT_EQ(console.Model().Entries().front().markup.PlainText(),
            " x20" + Utf8ToCp950(": 網域名稱(DNS)更新成功."));

  // Entries during a scroll under way.
  console.Clear();
  for (int i = 0; i < 60; ++i) console.Add("first " + std::to_string(i));
  ASSERT_TRUE(Pump([&] { return console.ScrollTop() > 0; }));  // on its way
  ASSERT_TRUE(console.Scrolling());
  for (int i = 0; i < 18; ++i) console.Add("second " + std::to_string(i));
  ASSERT_TRUE(Settle());
  EXPECT_EQ(console.ScrollTop(), console.BottomTop());
  EXPECT_EQ(LastEntry(), "second 17");
  EXPECT_EQ(beeps, 0);
}

// A reader who scrolled up keeps the text in view through a burst (one beep
// an entry), also when the reader turned the wheel while the view was still
// scrolling and when the oldest entries are dropped meanwhile.
TEST_F(ConsoleViewTest, AReaderWhoScrolledUpStaysInPlace) {
  for (int i = 0; i < 40; ++i) console.Add("entry " + std::to_string(i));
  ASSERT_TRUE(Settle());
  const int bottom = console.ScrollTop();
  Wheel(1);  // three blank lines a notch, towards older entries
  EXPECT_EQ(console.ScrollTop(), bottom - 3 * console.BlankHeight());
  EXPECT_FALSE(console.AtBottom());
  const int reading = console.ScrollTop();
  const std::string read = TopEntry();
  for (int i = 0; i < 38; ++i) console.Add("burst " + std::to_string(i));
  Pump([] { return false; }, 200);
  EXPECT_EQ(console.ScrollTop(), reading);
  EXPECT_EQ(TopEntry(), read);
  EXPECT_EQ(beeps, 38);

  // The wheel during the scroll that follows a burst: the reader stays.
  console.Clear();
  beeps = 0;
  for (int i = 0; i < 60; ++i) console.Add("entry " + std::to_string(i));
  ASSERT_TRUE(Pump([&] { return console.ScrollTop() > 0; }));  // on its way
  ASSERT_TRUE(console.Scrolling());
  Wheel(1);
  EXPECT_FALSE(console.Scrolling());
  const int stopped = console.ScrollTop();
  const std::string stoppedAt = TopEntry();
  for (int i = 0; i < 38; ++i) console.Add("burst " + std::to_string(i));
  Pump([] { return false; }, 200);
  EXPECT_EQ(console.ScrollTop(), stopped);
  EXPECT_EQ(TopEntry(), stoppedAt);
  EXPECT_EQ(beeps, 38);

  // Full: the oldest entries go, the reader's text stays where it was.
  console.Clear();
  for (int i = 0; i < 500; ++i) console.Add("full " + std::to_string(i));
  ASSERT_TRUE(Settle());
  Wheel(2);
  const std::string before = TopEntry();
  const int shownFrom = console.ScrollTop() - console.Model().Entries()[console.Model().EntryAt(console.ScrollTop())].top;
  for (int i = 0; i < 20; ++i) console.Add("more " + std::to_string(i));
  EXPECT_EQ(console.Model().Entries().size(), 500u);
  EXPECT_EQ(TopEntry(), before);
  EXPECT_EQ(console.ScrollTop() - console.Model().Entries()[console.Model().EntryAt(console.ScrollTop())].top,
            shownFrom);
  // Back at the bottom, new entries are followed again.
  console.ScrollBy(-1000000);
  EXPECT_TRUE(console.AtBottom());
  console.Add("followed");
  ASSERT_TRUE(Settle());
  EXPECT_EQ(console.ScrollTop(), console.BottomTop());
}

// A view at the newest entry made lower (the splitter dragged down, the window
// made smaller, a lower screen scale) still shows the newest entry and goes on
// following, also when it shrinks while its smooth scroll is under way; a
// reader who scrolled up stays where the text was.
TEST_F(ConsoleViewTest, AViewMadeLowerKeepsFollowing) {
  for (int i = 0; i < 40; ++i) console.Add("entry " + std::to_string(i));
  ASSERT_TRUE(Settle());
  MoveWindow(console.Handle(), 0, 0, 300, 60, TRUE);
  EXPECT_EQ(console.ScrollTop(), console.BottomTop());
  console.Add("after the resize");
  ASSERT_TRUE(Settle());
  EXPECT_EQ(console.ScrollTop(), console.BottomTop());
  EXPECT_EQ(beeps, 0);

  // Made lower while the scroll to the newest entry runs.
  MoveWindow(console.Handle(), 0, 0, 300, 120, TRUE);
  console.Clear();
  for (int i = 0; i < 60; ++i) console.Add("entry " + std::to_string(i));
  ASSERT_TRUE(Pump([&] { return console.ScrollTop() > 0; }));
  ASSERT_TRUE(console.Scrolling());
  MoveWindow(console.Handle(), 0, 0, 300, 60, TRUE);
  ASSERT_TRUE(Settle());
  EXPECT_EQ(console.ScrollTop(), console.BottomTop());
  console.Add("after the resize");
  ASSERT_TRUE(Settle());
  EXPECT_EQ(console.ScrollTop(), console.BottomTop());
  EXPECT_EQ(beeps, 0);

  // Scrolled up: no longer following after the resize either.
  Wheel(2);
  const int reading = console.ScrollTop();
  MoveWindow(console.Handle(), 0, 0, 300, 50, TRUE);
  EXPECT_EQ(console.ScrollTop(), reading);
  console.Add("out of sight");
  EXPECT_EQ(beeps, 1);
  MoveWindow(console.Handle(), 0, 0, 300, 120, TRUE);
}

// With the pointer on a link, the wheel moves other text under it: the
// underlined link, the tool tip and its text follow what is under the pointer
// now, without a mouse move.
TEST_F(ConsoleViewTest, TheWheelRefreshesTheLinkUnderThePointer) {
  for (int i = 0; i < 30; ++i) {
    console.Add("<a name=l" + std::to_string(i) + " hint=\"hint " + std::to_string(i) + "\">link " +
                std::to_string(i) + "</a>");
  }
  ASSERT_TRUE(Settle());
  auto hint = [&] {
    wchar_t text[128] = {};
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = console.Handle();
    tool.uId = reinterpret_cast<UINT_PTR>(console.Handle());
    tool.lpszText = text;
    SendMessageW(console.ToolTip(), TTM_GETTEXTW, 128, reinterpret_cast<LPARAM>(&tool));
    return WideToCp950(text);
  };
  // The pointer on the link of the last entry but one.
  const auto& entries = console.Model().Entries();
  const TConsoleEntry& entry = entries[entries.size() - 2];
  const TConsolePiece* piece = nullptr;
  for (const auto& each : entry.pieces) {
    if (each.run >= 0) piece = &each;
  }
  ASSERT_TRUE(piece);
  const LPARAM at = At(entry, *piece);
  POINT screen{GET_X_LPARAM(at), GET_Y_LPARAM(at)};
  ClientToScreen(console.Handle(), &screen);
  SetCursorPos(screen.x, screen.y);
  SendMessageW(console.Handle(), WM_MOUSEMOVE, 0, at);
  EXPECT_EQ(console.HoverEntry(), static_cast<int>(entries.size()) - 2);
  EXPECT_EQ(console.HoverLink(), 0);
  EXPECT_EQ(hint(), "hint 28");

  // One notch up: three entries of one line each slide down under the pointer.
  Wheel(1, {GET_X_LPARAM(at), GET_Y_LPARAM(at)});
  EXPECT_EQ(console.HoverEntry(), static_cast<int>(entries.size()) - 5);
  EXPECT_EQ(hint(), "hint 25");
  Wheel(-1, {GET_X_LPARAM(at), GET_Y_LPARAM(at)});
  EXPECT_EQ(hint(), "hint 28");
  // Cleared, the pointer is over nothing.
  console.Clear();
  EXPECT_EQ(console.HoverLink(), -1);
  EXPECT_EQ(hint(), "");
}

TEST_F(ConsoleViewTest, LinkClickRaisesItsNameAndADragCopiesPlainText) {
  console.Add("first <a name=\"refreshhosts\" hint=\"hint\">here</a> line");
  console.Add("<img index=3> second");
  ASSERT_TRUE(Settle());
  const TConsoleEntry& entry = console.Model().Entries()[0];
  const std::string stamp = entry.stamp;
  EXPECT_EQ(stamp.front(), '[');
  EXPECT_EQ(stamp.substr(stamp.size() - 2), "] ");
  const TConsolePiece* link = nullptr;
  for (const auto& piece : entry.pieces) {
    if (piece.run >= 0 && entry.markup.runs[static_cast<std::size_t>(piece.run)].link >= 0) link = &piece;
  }
  ASSERT_TRUE(link);
  const LPARAM point = At(entry, *link);
  SendMessageW(console.Handle(), WM_MOUSEMOVE, 0, point);
  SendMessageW(console.Handle(), WM_LBUTTONDOWN, MK_LBUTTON, point);
  SendMessageW(console.Handle(), WM_LBUTTONUP, 0, point);
  EXPECT_EQ(links, std::vector<std::string>{"refreshhosts"});

  // A drag of more than 5 pixels over both entries selects them; the release
  // copies their stamps and text, without markup.
  const TConsoleEntry& second = console.Model().Entries()[1];
  SendMessageW(console.Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, entry.top + 2));
  SendMessageW(console.Handle(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(60, second.top + 4));
  SendMessageW(console.Handle(), WM_LBUTTONUP, 0, MAKELPARAM(60, second.top + 4));
  EXPECT_EQ(links.size(), 1u);
  ASSERT_TRUE(OpenClipboard(nullptr));
  HANDLE data = GetClipboardData(CF_UNICODETEXT);
  ASSERT_TRUE(data);
  const std::wstring copied(static_cast<const wchar_t*>(GlobalLock(data)));
  GlobalUnlock(data);
  CloseClipboard();
  EXPECT_EQ(WideToCp950(copied), entry.stamp + "first here line\r\n" + second.stamp + " second");
}

// A screen reader in another process asks the console for its text: the
// entries as they show, one a line, newest last, without markup or pictures,
// names from the server as they were sent.
TEST_F(ConsoleViewTest, AnotherProcessReadsTheEntriesAsText) {
  const std::string name = "x<a name=\"altport\" hint=\"h\">y</a>z&w";
  console.Add(Utf8ToCp950("取回主機, 請等候."));
  console.Add("<img index=3> " + EscapeMarkupText(name) + Utf8ToCp950(": 網域名稱(DNS)更新成功."));
  console.Add(Utf8ToCp950("一旦您已經完成編輯您的主機, 請按 <a name=\"refreshhosts\" hint=\"按這裡可以重新整理您的主機清單, "
                          "並取回您最近的主機清單.\">這裡</a> 重新整理上方的主機清單."));
  console.Add("<img index=18> Access not allowed at this time due to scheduling, will retry at the top of the hour.  "
              "To change scheduling options, click <a name=schedulingoptions hint=\"Click here to edit your "
              "scheduling options.\">here</a>.");
  const auto& entries = console.Model().Entries();
  const std::string expected =
      entries[0].stamp + Utf8ToCp950("取回主機, 請等候.") + "\r\n" +
      entries[1].stamp + " " + name + Utf8ToCp950(": 網域名稱(DNS)更新成功.") + "\r\n" +
      entries[2].stamp + Utf8ToCp950("一旦您已經完成編輯您的主機, 請按 這裡 重新整理上方的主機清單.") + "\r\n" +
      entries[3].stamp +
      " Access not allowed at this time due to scheduling, will retry at the top of the hour. To change "
      "scheduling options, click here.";
  const ReadText read = ReadFromAnotherProcess(console.Handle(), [] { Pump([] { return true; }); });
  ASSERT_TRUE(read.answered);
  EXPECT_EQ(read.length, Cp950ToWide(expected).size());
  EXPECT_EQ(read.copied, read.length);
  EXPECT_EQ(WideToCp950(read.wide), expected);
  EXPECT_EQ(read.ansi, expected);  // through the ANSI code page, 950 here

  // A short buffer gets the beginning, terminated.
  wchar_t buffer[8] = {L'?', L'?', L'?', L'?', L'?', L'?', L'?', L'?'};
  EXPECT_EQ(SendMessageW(console.Handle(), WM_GETTEXT, 8, reinterpret_cast<LPARAM>(buffer)), 7);
  EXPECT_EQ(std::wstring(buffer), Cp950ToWide(expected).substr(0, 7));
  console.Clear();
  EXPECT_EQ(SendMessageW(console.Handle(), WM_GETTEXTLENGTH, 0, 0), 0);
}

// The real main window on the road, with the default settings (smooth
// scrolling on) and names as the server sends them: the update answers arrive
// as bursts of entries.  The console ends at the newest entry without a
// beep, shows the names as text (no link of theirs works), and a screen
// reader in another process reads them; the log file has them as sent.
const std::string kLinkName = "x<a name=\"altport\" hint=\"h\">y</a>z";

const std::string kOddNames = kLinkName + "|<img index=2>|p>q|\"quoted\" 'name'|";

// A group and hosts, `items` in all, four hosts with names that look like
// markup: an update answer of `items` lines.
std::string HostList(int items) {
  std::string list = "team,alpha|" + kOddNames;
  for (int i = 0; i < items - 5; ++i) list += "x" + std::to_string(i) + "|";
  return list;
}

class ConsoleOnTheRoad : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    test::ClearSettings();
    WriteSettings(GetParam());
  }
  void TearDown() override {
    window.reset();
    engine.reset();
    globals.reset();
    Loop::ResetTerminating();
    test::ClearSettings();
  }
  void WriteSettings(int items) {
    TGlobals settings;
    auto& registry = settings.Registry;
    registry.WriteString("UpdateServer", "127.0.0.86");
    registry.WriteString("Username", "road" + std::to_string(items));
    settings.SetPassword("pw");
    registry.WriteString("TrayPassword", "AA==");
    registry.WriteBool("DisplaySplash", false);
    registry.WriteBool("Hidden", false);
    std::string checked = "team|" + kOddNames;
    for (int i = 0; i < items - 5; ++i) checked += "x" + std::to_string(i) + "|";
    registry.WriteString("Checked", checked);
  }
  std::string Log() const {
    std::string all;
    for (const auto& entry : std::filesystem::directory_iterator(scratch.Path())) all += test::ReadFile(entry.path());
    return all;
  }

  test::ScratchFolder scratch{"console-road"};
  test::RefServer server{"console-road", "127.0.0.86",
                         "account road38 pw\nhosts road38 " + HostList(38) + "\naccount road520 pw\nhosts road520 " +
                             HostList(520) + "\n",
                         "--ip 198.51.100.60"};
  std::unique_ptr<TGlobals> globals;
  std::unique_ptr<TRavoGlobals> engine;
  std::unique_ptr<MainWindow> window;
};

TEST_P(ConsoleOnTheRoad, FollowsTheAnswersAndShowsTheNamesAsText) {
  const int items = GetParam();
  ASSERT_TRUE(server.Ready());
  globals = std::make_unique<TGlobals>();
  EngineSetup setup;
  setup.logFolder = WideToCp950((scratch.Path() / "").wstring());
  engine = std::make_unique<TRavoGlobals>(*globals, std::move(setup));
  window = std::make_unique<MainWindow>(*globals, *engine);
  ASSERT_TRUE(window->Create());
  ConsoleView& console = window->Console();
  int beeps = 0;
  console.OnTextAdded = [&](int count, bool away) { beeps += away ? count : 0; };
  // Every host's result and the group's, and the buttons back.
  const std::string updated = Utf8ToCp950(": 網域名稱(DNS)更新成功.");
  ASSERT_TRUE(Pump([&] {
    Loop::ProcessMessages();
    const std::string log = Log();
    return test::Occurrences(log, updated) == static_cast<std::size_t>(items - 1) &&
           log.find("] <img index=3> team" + Utf8ToCp950(": 群組 DNS 更新成功.")) != std::string::npos &&
           window->Controller().EditButtonsEnabled;
  }, 90000)) << server.Record() << "\n" << Log();
  ASSERT_TRUE(Pump([&] { return !console.Scrolling(); }));
  EXPECT_EQ(beeps, 0);
  EXPECT_EQ(console.ScrollTop(), console.BottomTop());
  EXPECT_GT(console.ScrollTop(), 0);
  // The newest entry shows.
  const auto& entries = console.Model().Entries();
  RECT client{};
  GetClientRect(console.Handle(), &client);
  EXPECT_LE(entries.back().top + entries.back().height - console.ScrollTop(), client.bottom);
  for (const auto& entry : entries) {
    for (const auto& link : entry.markup.links) EXPECT_NE(link.name, "altport") << entry.markup.PlainText();
  }
  test::Photograph("console-road-" + std::to_string(items), Loop::ProcessMessages);

  // As a screen reader reads it.
  if (items == 38) {
    const ReadText read = ReadFromAnotherProcess(console.Handle(), Loop::ProcessMessages);
    ASSERT_TRUE(read.answered);
    const std::string text = WideToCp950(read.wide);
    const std::string lines = text + "\r\n";
    for (const std::string& shown : {" " + kLinkName + Utf8ToCp950(": 網域名稱(DNS)更新成功."),
                                     std::string(" <img index=2>") + Utf8ToCp950(": 網域名稱(DNS)更新成功."),
                                     std::string(" p>q") + Utf8ToCp950(": 網域名稱(DNS)更新成功."),
                                     std::string(" \"quoted\" 'name'") + Utf8ToCp950(": 網域名稱(DNS)更新成功."),
                                     std::string(" team") + Utf8ToCp950(": 群組 DNS 更新成功. ")}) {
      EXPECT_NE(lines.find("] " + shown + "\r\n"), std::string::npos) << shown << "\n" << text;
    }
    const std::string newest = entries.back().markup.PlainText();
    EXPECT_EQ(text.substr(text.size() - newest.size()), newest);
  }
  // The log file keeps the names as they came.
  const std::string log = Log();
  EXPECT_NE(log.find("] <img index=3> " + kLinkName + updated + "\r\n"), std::string::npos);
  EXPECT_NE(log.find("] <img index=3> p>q" + updated + "\r\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Bursts, ConsoleOnTheRoad, ::testing::Values(38, 520),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return "Lines" + std::to_string(info.param);
                         });

// ravo.exe itself at 144 DPI on the same road: this test process is the
// screen reader, and finds the console in the program's window.
TEST(ConsoleOfTheProgram, IsReadFromOutsideAt144Dpi) {
  struct LogPixels {
    explicit LogPixels(DWORD dpi) { Set(dpi); }
    ~LogPixels() { Set(96); }
    static void Set(DWORD dpi) {
      RegSetKeyValueW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", L"LogPixels", REG_DWORD, &dpi, sizeof dpi);
    }
  } scale(144);
  test::ClearSettings();
  test::RefServer server("console-144", "127.0.0.87", "account road38 pw\nhosts road38 " + HostList(38) + "\n",
                         "--ip 198.51.100.61");
  ASSERT_TRUE(server.Ready());
  {
    TGlobals settings;
    auto& registry = settings.Registry;
    registry.WriteString("UpdateServer", "127.0.0.87");
    registry.WriteString("Username", "road38");
    settings.SetPassword("pw");
    registry.WriteString("TrayPassword", "AA==");
    registry.WriteBool("DisplaySplash", false);
    registry.WriteBool("Hidden", false);
    std::string checked = "team|" + kOddNames;
    for (int i = 0; i < 33; ++i) checked += "x" + std::to_string(i) + "|";
    registry.WriteString("Checked", checked);
  }
  test::ScratchFolder scratch{"console-144"};
  const auto exe = scratch.Path() / "ravo.exe";
  std::filesystem::copy_file(test::FromLinux(RAVO_EXE_PATH), exe, std::filesystem::copy_options::overwrite_existing);
  test::Process ravo(exe, test::RavoCommandLine(exe, L""));
  ASSERT_TRUE(ravo.Started());
  const std::string updated = Utf8ToCp950(": 網域名稱(DNS)更新成功.");
  auto log = [&] {
    std::string all;
    for (const auto& entry : std::filesystem::directory_iterator(scratch.Path())) {
      if (entry.path().extension() == ".log") all += test::ReadFile(entry.path());
    }
    return all;
  };
  ASSERT_TRUE(test::WaitFor([&] { return test::Occurrences(log(), updated) == 37u; })) << log();
  HWND window = FindWindowW(L"TRavo", Cp950ToWide(DesktopWindowTitle()).c_str());
  ASSERT_NE(window, nullptr);
  HWND console = FindWindowExW(window, nullptr, L"RavoConsole", nullptr);
  ASSERT_NE(console, nullptr);
  Sleep(1500);  // the last smooth scroll ends
  test::Photograph("console-road-144");
  const ReadText read = ReadFromAnotherProcess(console, [] {});
  ASSERT_TRUE(read.answered);
  const std::string text = WideToCp950(read.wide);
  // Each entry after its stamp: the blank that followed the picture, the name.
  EXPECT_NE(text.find("]  " + kLinkName + updated + "\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("]  p>q" + updated + "\r\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("<img"), text.find("]  <img index=2>" + updated) + 3) << text;  // only the name's
  wchar_t direct[64] = {};
  EXPECT_GT(SendMessageTimeoutW(console, WM_GETTEXT, 64, reinterpret_cast<LPARAM>(direct), SMTO_ABORTIFHUNG, 10000,
                                nullptr),
            0);
  EXPECT_EQ(std::wstring(direct), read.wide.substr(0, 63));
  SendMessageTimeoutW(window, kWmRemoteQuit, 0, 0, SMTO_ABORTIFHUNG, 10000, nullptr);
  EXPECT_TRUE(ravo.Wait(20000));
  test::ClearSettings();
}

}  // namespace
}  // namespace ravo
