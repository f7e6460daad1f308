// The console control on a real window, driven by messages: entries follow
// the newest one, the wheel scrolls, a click on a link raises its name, and a
// drag copies the plain text of the entries it covers.
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/Text.h"
#include "platform/win32/Wide.h"
#include "ui/ConsoleView.h"

namespace ravo {
namespace {

class ConsoleViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    parent = CreateWindowExW(0, L"STATIC", L"console test", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr,
                             nullptr, GetModuleHandleW(nullptr), nullptr);
    font = CreateFontW(-12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"Arial");
    ASSERT_TRUE(console.Create(parent, font, 96));
    MoveWindow(console.Handle(), 0, 0, 300, 120, TRUE);
    console.SetSmoothScrolling(false);
    console.OnLink = [this](const std::string& name) { links.push_back(name); };
  }
  void TearDown() override {
    DestroyWindow(parent);
    DeleteObject(font);
  }
  LPARAM At(const TConsoleEntry& entry, const TConsolePiece& piece) {
    const int y = entry.top - console.ScrollTop() + piece.line * console.BlankHeight() + 2;
    return MAKELPARAM(piece.x + piece.width / 2, y);
  }

  HWND parent = nullptr;
  HFONT font = nullptr;
  ConsoleView console;
  std::vector<std::string> links;
};

TEST_F(ConsoleViewTest, FollowsTheNewestEntryAndKeepsAReaderInPlace) {
  for (int i = 0; i < 40; ++i) console.Add("entry " + std::to_string(i));
  EXPECT_TRUE(console.AtBottom());
  EXPECT_GT(console.ScrollTop(), 0);
  const std::string stamp = console.Model().Entries()[0].stamp;
  EXPECT_EQ(stamp.front(), '[');
  EXPECT_EQ(stamp.substr(stamp.size() - 2), "] ");
  // Three blank lines a notch, towards older entries.
  const int bottom = console.ScrollTop();
  SendMessageW(console.Handle(), WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0);
  EXPECT_EQ(console.ScrollTop(), bottom - 3 * console.BlankHeight());
  const int reading = console.ScrollTop();
  console.Add("one more");  // the reader keeps the text in view
  EXPECT_EQ(console.ScrollTop(), reading);
  EXPECT_FALSE(console.AtBottom());
}

TEST_F(ConsoleViewTest, LinkClickRaisesItsNameAndADragCopiesPlainText) {
  console.Add("first <a name=\"refreshhosts\" hint=\"hint\">here</a> line");
  console.Add("<img index=3> second");
  const TConsoleEntry& entry = console.Model().Entries()[0];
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

}  // namespace
}  // namespace ravo
