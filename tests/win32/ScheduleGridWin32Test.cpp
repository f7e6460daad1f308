// The schedule grid on a real window, driven by mouse messages: the stored
// bytes after clicks, the parent's notification, the focus on the group box,
// the colours it paints enabled and disabled, the wheel rule and DPI scaling.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <vector>

#include "support/WindowCapture.h"
#include "ui/ScheduleGrid.h"

namespace ravo {
namespace {

using test::Capture;

constexpr int kGridId = 1234;

// A top-level window that records the WM_COMMAND messages it receives.
LRESULT CALLBACK ParentProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND) {
    auto* commands = reinterpret_cast<std::vector<WPARAM>*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (commands) commands->push_back(wParam);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

class ScheduleGridTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = ParentProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = L"RavoGridTestParent";
    RegisterClassExW(&windowClass);
  }
  void TearDown() override {
    grid.reset();
    if (parent) DestroyWindow(parent);
  }
  // The grid as the schedule page holds it, in a group box, at `dpi`.
  void Open(int dpi) {
    const int width = MulDiv(480, dpi, 96), height = MulDiv(230, dpi, 96);
    parent = CreateWindowExW(0, L"RavoGridTestParent", L"grid", WS_POPUP | WS_VISIBLE | WS_BORDER, 20, 20, width,
                             height, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    SetWindowLongPtrW(parent, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&commands));
    groupBox = CreateWindowExW(0, L"BUTTON", L"", WS_CHILD | WS_VISIBLE | BS_GROUPBOX, MulDiv(8, dpi, 96),
                               MulDiv(8, dpi, 96), MulDiv(462, dpi, 96), MulDiv(210, dpi, 96), parent, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
    grid = std::make_unique<ScheduleGrid>(model);
    ASSERT_TRUE(grid->Create(parent, kGridId, {18, 30, 459, 204}, dpi));
    // Disabled until the schedule box is checked.
    EXPECT_FALSE(IsWindowEnabled(grid->Handle()));
    grid->SetEnabled(true);
    grid->SetFocusTarget(groupBox);
    SetForegroundWindow(parent);
    UpdateWindow(parent);
  }
  LPARAM CentreOf(TGridCell cell) const {
    const TGridRect rect = grid->Geometry().CellRect(cell);
    EXPECT_FALSE(rect.Empty()) << cell.column << "," << cell.row;
    return MAKELPARAM((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
  }
  void Click(TGridCell cell, UINT button = WM_LBUTTONDOWN) {
    SendMessageW(grid->Handle(), button, button == WM_LBUTTONDOWN ? MK_LBUTTON : MK_RBUTTON, CentreOf(cell));
    SendMessageW(grid->Handle(), button + 1, 0, CentreOf(cell));
  }
  POINT ScreenCentre() const {
    RECT bounds{};
    GetWindowRect(grid->Handle(), &bounds);
    return {(bounds.left + bounds.right) / 2, (bounds.top + bounds.bottom) / 2};
  }
  std::set<std::size_t> RefusedOffsets() const {
    const std::string stored = model.Save();
    std::set<std::size_t> offsets;
    for (std::size_t i = 0; i < stored.size(); ++i) {
      if (stored[i] == 0) offsets.insert(i);
    }
    return offsets;
  }

  TScheduleGridModel model;
  std::unique_ptr<ScheduleGrid> grid;
  HWND parent = nullptr, groupBox = nullptr;
  std::vector<WPARAM> commands;
};

TEST_F(ScheduleGridTest, ClicksSetTheStoredBytesNotifyAndLeaveTheFocusOnTheGroupBox) {
  Open(96);
  // "Mon": the label and Monday's 24 hours, offsets 25 .. 49.
  Click({1, 0});
  std::set<std::size_t> expected;
  for (std::size_t i = 25; i < 50; ++i) expected.insert(i);
  EXPECT_EQ(RefusedOffsets(), expected);
  EXPECT_EQ(commands, (std::vector<WPARAM>{MAKEWPARAM(kGridId, kScheduleGridChanged)}));
  EXPECT_EQ(GetFocus(), groupBox);

  // The right button only moves the focus.
  SetFocus(parent);
  Click({3, 5}, WM_RBUTTONDOWN);
  EXPECT_EQ(RefusedOffsets(), expected);
  EXPECT_EQ(commands.size(), 1u);
  EXPECT_EQ(GetFocus(), groupBox);

  // Three notches down: rows from 09:00-10:00; Tuesday 13:00 then its hour label.
  for (int notch = 0; notch < 3; ++notch) EXPECT_TRUE(grid->Wheel(-WHEEL_DELTA, ScreenCentre()));
  EXPECT_EQ(grid->TopRow(), 10);
  Click({2, 14});
  EXPECT_TRUE(RefusedOffsets().count(2 * 25 + 14));
  Click({0, 14});  // the label was allowed: the whole row, label included, refused
  for (int c = 0; c < 8; ++c) expected.insert(static_cast<std::size_t>(c * 25 + 14));
  EXPECT_EQ(RefusedOffsets(), expected);

  // Further notches stop at top row 16, where Sunday 23:00 (offset 199) is in view.
  for (int notch = 0; notch < 4; ++notch) grid->Wheel(-WHEEL_DELTA, ScreenCentre());
  EXPECT_EQ(grid->TopRow(), 16);
  Click({7, 24});
  expected.insert(199);
  EXPECT_EQ(RefusedOffsets(), expected);
  EXPECT_EQ(commands.size(), 4u);
  // The wheel away from the grid does nothing.
  EXPECT_FALSE(grid->Wheel(WHEEL_DELTA, {0, 0}));
  EXPECT_EQ(grid->TopRow(), 16);

  Capture::FromScreen(parent).Save(test::ScreenshotPath("schedule-grid"));
}

TEST_F(ScheduleGridTest, PaintsGreenAndRedWhenEnabledAndTheBackgroundWhenDisabled) {
  model.SetAllowed(1, 1, false);
  Open(96);
  {
    const Capture picture = Capture::PrintClient(grid->Handle());
    const TGridRect red = grid->Geometry().CellRect({1, 1});
    const TGridRect green = grid->Geometry().CellRect({2, 1});
    EXPECT_EQ(picture.At(red.left, red.top), ScheduleGrid::kRefusedColour);
    EXPECT_EQ(picture.At(red.right - 1, red.bottom - 1), ScheduleGrid::kRefusedColour);
    EXPECT_EQ(picture.At((green.left + green.right) / 2, green.top + 1), ScheduleGrid::kAllowedColour);
  }
  grid->SetEnabled(false);
  EXPECT_FALSE(IsWindowEnabled(grid->Handle()));
  {
    const Capture picture = Capture::PrintClient(grid->Handle());
    for (TGridCell cell : {TGridCell{1, 1}, TGridCell{2, 1}, TGridCell{7, 9}}) {
      const TGridRect rect = grid->Geometry().CellRect(cell);
      EXPECT_EQ(picture.At((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2), GetSysColor(COLOR_BTNFACE));
    }
  }
  // Disabled: the wheel does not scroll it.
  EXPECT_FALSE(grid->Wheel(-WHEEL_DELTA, ScreenCentre()));
  EXPECT_EQ(grid->TopRow(), 1);
  Capture::FromScreen(parent).Save(test::ScreenshotPath("schedule-grid-disabled"));
  // On a page of another colour the hidden hours take the page's colour.
  grid->SetBackground(RGB(250, 250, 250));
  const Capture picture = Capture::PrintClient(grid->Handle());
  const TGridRect rect = grid->Geometry().CellRect({3, 3});
  EXPECT_EQ(picture.At(rect.left + 1, rect.top + 1), RGB(250, 250, 250));
}

// A real click through the system's input: it reaches the enabled grid and not
// the disabled one.
TEST_F(ScheduleGridTest, RealClicksReachOnlyTheEnabledGrid) {
  Open(96);
  const TGridRect rect = grid->Geometry().CellRect({4, 3});
  POINT point{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
  ClientToScreen(grid->Handle(), &point);
  // Clicks, then lets the input arrive until `done` or the time is up.
  const auto click = [&](const std::function<bool()>& done, int milliseconds) {
    SetCursorPos(point.x, point.y);
    INPUT inputs[2]{};
    inputs[0].type = inputs[1].type = INPUT_MOUSE;
    inputs[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    inputs[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(2, inputs, sizeof(INPUT));
    for (int waited = 0; waited < milliseconds && !done(); waited += 10) {
      MSG message;
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
      Sleep(10);
    }
  };
  click([&] { return !model.Allowed(4, 3); }, 10000);
  EXPECT_FALSE(model.Allowed(4, 3));
  grid->SetEnabled(false);
  click([] { return false; }, 500);
  EXPECT_FALSE(model.Allowed(4, 3));
  EXPECT_EQ(commands.size(), 1u);
}

TEST_F(ScheduleGridTest, ScalesByDpi) {
  Open(144);
  const TGridGeometry& geometry = grid->Geometry();
  EXPECT_EQ(geometry.rowHeight, 24);
  RECT client{};
  GetClientRect(grid->Handle(), &client);
  int total = 0;
  for (int width : geometry.columnWidths) total += width + 1;
  EXPECT_EQ(total, client.right);
  // Nine hour rows in view below the labels, as at 96 DPI.
  EXPECT_EQ(geometry.MaxTopRow(client.bottom), 16);
  Click({5, 2});
  EXPECT_FALSE(model.Allowed(5, 2));
  Capture::FromScreen(parent).Save(test::ScreenshotPath("schedule-grid-144dpi"));
}

}  // namespace
}  // namespace ravo
