// The main window's geometry at the design size, its splitter limits, and
// the same at 144 DPI.
#include <gtest/gtest.h>

#include "desktop/WindowLayout.h"

namespace ravo {
namespace {

TEST(WindowLayout, DesignSizePlacesEveryBlock) {
  TWindowLayout layout;
  layout.SetRowHeight(-17);
  layout.Resize(377, 425);
  EXPECT_EQ(layout.Button1().left, 294);
  EXPECT_EQ(layout.Button2().left, 294);
  EXPECT_EQ(layout.HelpButton().left, 268);
  EXPECT_EQ(layout.Panel().top, 425 - 129);
  EXPECT_EQ(layout.Bar().top, 425 - 129 - 31);
  EXPECT_EQ(layout.Button2().top, layout.Bar().top + 3);
  EXPECT_EQ(layout.List().top, 71);
  EXPECT_EQ(layout.List().Bottom(), layout.Bar().top);
  EXPECT_EQ(layout.List().width, 361);
  EXPECT_EQ(layout.Console().width, 361);
  EXPECT_EQ(layout.Console().height, 120);
  EXPECT_EQ(layout.UpperLimit(), 3 * 17 + 71 + 2);
  EXPECT_EQ(layout.MinimumClientHeight(), 124 + 31 + 50);
}

TEST(WindowLayout, TheBarKeepsThreeRowsAndFiftyPixelsOfConsole) {
  TWindowLayout layout;
  layout.SetRowHeight(17);
  layout.Resize(377, 425);
  const struct {
    int drag;
    int barTop;
  } cases[] = {{0, 124}, {200, 200}, {425, 425 - 50 - 31}, {124, 124}};
  for (const auto& c : cases) {
    layout.Drag(c.drag);
    EXPECT_EQ(layout.Bar().top, c.barTop) << c.drag;
    EXPECT_GE(layout.Console().height + 9, 50) << c.drag;
  }
  // A window made smaller pushes the bar down to its upper limit.
  layout.Drag(124);
  layout.Resize(377, 600);
  EXPECT_EQ(layout.Bar().top, 600 - layout.PanelHeight() - 31);
  layout.SetPanelHeight(500);
  layout.Resize(377, 425);
  EXPECT_EQ(layout.Bar().top, layout.UpperLimit());
}

// A stored panel height ("RavoSplitter") is brought within the bar's limits
// when the window is laid out at start: a negative one would hide the bar and
// the console for good, a huge one the list.
TEST(WindowLayout, AStoredPanelHeightIsBroughtWithinTheLimits) {
  const struct {
    int stored;
    int barTop;
  } cases[] = {{-40, 425 - 50 - 31}, {-2147483647, 425 - 50 - 31}, {0, 425 - 50 - 31}, {49, 425 - 50 - 31},
               {50, 425 - 50 - 31}, {129, 425 - 129 - 31}, {5000, 124}, {2147483647, 124}};
  for (const auto& c : cases) {
    TWindowLayout layout;
    layout.SetRowHeight(17);
    layout.SetPanelHeight(c.stored);
    layout.Resize(377, 425);
    EXPECT_EQ(layout.Bar().top, c.barTop) << c.stored;
    EXPECT_GE(layout.Console().height, 50 - 9) << c.stored;
    EXPECT_EQ(layout.PanelHeight(), 425 - c.barTop - 31) << c.stored;  // what the next save stores
  }
}

TEST(WindowLayout, ScalesWithTheDpi) {
  TWindowLayout layout(144);
  layout.SetRowHeight(25);
  layout.SetPanelHeight(layout.Scale(129));
  layout.Resize(layout.Scale(377), layout.Scale(425));
  EXPECT_EQ(layout.Button1().left, 441);
  EXPECT_EQ(layout.Button1().width, 113);
  EXPECT_EQ(layout.List().top, 107);
  EXPECT_EQ(layout.BarHeight(), 47);
  EXPECT_EQ(layout.Console().height, layout.Scale(129) - layout.Scale(9));
}

}  // namespace
}  // namespace ravo
