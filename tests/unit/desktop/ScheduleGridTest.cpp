// The schedule grid's cells, click rules, stored bytes and geometry.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "desktop/ScheduleGridModel.h"
#include "support/Fixtures.h"

namespace ravo {
namespace {

using test::EngineTest;
using Cells = std::set<std::pair<int, int>>;

// The refused cells, read from the stored bytes.
Cells Refused(const TScheduleGridModel& model) {
  const std::string stored = model.Save();
  EXPECT_EQ(stored.size(), 200u);
  Cells refused;
  for (int c = 0; c < 8; ++c) {
    for (int r = 0; r < 25; ++r) {
      const char byte = stored[static_cast<std::size_t>(c * 25 + r)];
      EXPECT_TRUE(byte == 0 || byte == 1);
      if (byte == 0) refused.insert({c, r});
    }
  }
  return refused;
}

Cells Column(int c) {
  Cells cells;
  for (int r = 0; r < 25; ++r) cells.insert({c, r});
  return cells;
}

Cells Row(int r) {
  Cells cells;
  for (int c = 0; c < 8; ++c) cells.insert({c, r});
  return cells;
}

TEST(ScheduleGrid, StoredOffsetOfEachCell) {
  const struct {
    int column, row;
    std::size_t offset;
  } cases[] = {{1, 1, 26}, {7, 24, 199}, {0, 0, 0}, {1, 0, 25}, {0, 24, 24}, {2, 14, 64}};
  for (const auto& c : cases) {
    TScheduleGridModel model;
    model.SetAllowed(c.column, c.row, false);
    const std::string stored = model.Save();
    EXPECT_EQ(stored.find('\0'), c.offset) << c.column << "," << c.row;
    EXPECT_EQ(stored.find('\0', c.offset + 1), std::string::npos);
  }
}

TEST(ScheduleGrid, LoadReadsAnyNonZeroByteAsAllowedAndMissingBytesAsAllowed) {
  std::string stored(200, '\7');
  stored[26] = 0;
  stored[199] = 0;
  TScheduleGridModel model;
  model.Load(stored);
  EXPECT_FALSE(model.Allowed(1, 1));
  EXPECT_FALSE(model.Allowed(7, 24));
  EXPECT_EQ(Refused(model), (Cells{{1, 1}, {7, 24}}));
  // A short block (or none): the cells it does not reach are allowed.
  model.Load(std::string(30, '\0'));
  EXPECT_FALSE(model.Allowed(1, 4));
  EXPECT_TRUE(model.Allowed(1, 5));
  model.Load("");
  EXPECT_TRUE(Refused(model).empty());
}

// A click sequence and the refused cells after each click.
struct ClickCase {
  const char* name;
  std::vector<TGridCell> clicks;
  std::vector<Cells> after;
  std::vector<TGridChange> changes;
};

TEST(ScheduleGrid, ClickRules) {
  Cells monday = Column(1);
  Cells allOf;
  for (int c = 0; c < 8; ++c) allOf.merge(Column(c));
  Cells mondayCellsOnly = monday;
  mondayCellsOnly.erase({1, 0});
  Cells row14 = Row(14);
  const ClickCase cases[] = {
      {"a data cell toggles", {{3, 5}, {3, 5}}, {{{3, 5}}, {}}, {TGridChange::Cell, TGridChange::Cell}},
      {"Mon turns Monday red, then green", {{1, 0}, {1, 0}}, {monday, {}}, {TGridChange::Column, TGridChange::Column}},
      {"an hour label after one of its cells: the whole row, label included",
       {{2, 14}, {0, 14}, {0, 14}},
       {{{2, 14}}, row14, {}},
       {TGridChange::Cell, TGridChange::Row, TGridChange::Row}},
      {"the corner switches everything, labels included", {{0, 0}, {0, 0}}, {allOf, {}},
       {TGridChange::All, TGridChange::All}},
      {"the corner after a label click: still by the corner's own flag", {{1, 0}, {0, 0}}, {monday, allOf},
       {TGridChange::Column, TGridChange::All}},
      {"no cell changes nothing", {{-1, -1}, {8, 0}, {0, 25}}, {{}, {}, {}},
       {TGridChange::None, TGridChange::None, TGridChange::None}},
  };
  for (const auto& c : cases) {
    TScheduleGridModel model;
    for (std::size_t i = 0; i < c.clicks.size(); ++i) {
      EXPECT_EQ(model.LeftClick(c.clicks[i]), c.changes[i]) << c.name << " click " << i;
      EXPECT_EQ(Refused(model), c.after[i]) << c.name << " click " << i;
    }
  }

  // A label looks only at its own flag: with every Monday hour already red by
  // single clicks, "Mon" (still allowed) turns the column red, not green.
  TScheduleGridModel model;
  for (int r = 1; r < 25; ++r) model.LeftClick({1, r});
  EXPECT_EQ(Refused(model), mondayCellsOnly);
  model.LeftClick({1, 0});
  EXPECT_EQ(Refused(model), monday);
}

TEST(ScheduleGrid, OnlyTheLeftButtonChangesCells) {
  TScheduleGridModel model;
  for (TGridCell cell : {TGridCell{3, 5}, TGridCell{0, 0}, TGridCell{1, 0}, TGridCell{0, 3}}) {
    EXPECT_EQ(model.MouseDown(false, cell), TGridChange::None);
  }
  EXPECT_TRUE(Refused(model).empty());
  EXPECT_EQ(model.MouseDown(true, {3, 5}), TGridChange::Cell);
  EXPECT_EQ(Refused(model), (Cells{{3, 5}}));
}

TEST(ScheduleGrid, Labels) {
  const struct {
    int column, row;
    std::string text;
  } cases[] = {{0, 0, ""},          {1, 0, "Mon"},          {7, 0, "Sun"},          {4, 0, "Thu"},
               {0, 1, "00:00-01:00"}, {0, 10, "09:00-10:00"}, {0, 24, "23:00-24:00"}, {3, 3, ""},
               {8, 0, ""},          {0, 25, ""}};
  for (const auto& c : cases) EXPECT_EQ(TScheduleGridModel::Label(c.column, c.row), c.text) << c.column << "," << c.row;
}

TEST(ScheduleGrid, ColumnWidthsFillTheClientArea) {
  TGridGeometry geometry;
  // Label 70 + 5 pixels, a grid 449 pixels wide, a 17-pixel scroll bar:
  // W = 449 - 75 - 17 - 11 = 346; six columns of 49, the last 49 + 3 - 1.
  geometry.SetColumnWidths(75, 449, 17);
  EXPECT_EQ(geometry.columnWidths, (std::array<int, 8>{75, 49, 49, 49, 49, 49, 49, 51}));
  // The cells and their eight lines end at the client width (less border and scroll bar).
  int total = 0;
  for (int width : geometry.columnWidths) total += width + 1;
  EXPECT_EQ(total, 449 - 4 - 17);
  geometry.SetColumnWidths(75, 50, 17);  // far too narrow
  for (int c = 1; c < 8; ++c) EXPECT_EQ(geometry.columnWidths[static_cast<std::size_t>(c)], 0);
}

TEST(ScheduleGrid, HitTestAndCellRectsFollowTheTopRow) {
  TGridGeometry geometry;
  geometry.columnWidths = {75, 49, 49, 49, 49, 49, 49, 51};
  geometry.rowHeight = 16;
  const struct {
    int topRow, x, y;
    TGridCell cell;
  } cases[] = {
      {1, 0, 0, {0, 0}},      {1, 75, 16, {0, 0}},    // the lines belong to the cell before
      {1, 76, 17, {1, 1}},    {1, 125, 33, {1, 1}},   {1, 126, 34, {2, 2}},
      {1, 427, 40, {7, 2}},   {1, 428, 40, {-1, -1}},  // beyond the last column
      {10, 80, 5, {1, 0}},    {10, 80, 20, {1, 10}},  {16, 80, 17 * 9 + 3, {1, 24}},
      {16, 80, 17 * 10 + 3, {-1, -1}},  // below the last row
      {1, -1, 5, {-1, -1}},
  };
  for (const auto& c : cases) {
    geometry.topRow = c.topRow;
    EXPECT_EQ(geometry.CellAt(c.x, c.y), c.cell) << c.topRow << ": " << c.x << "," << c.y;
  }
  geometry.topRow = 10;
  EXPECT_EQ(geometry.CellRect({2, 10}), (TGridRect{126, 17, 175, 33}));
  EXPECT_EQ(geometry.CellRect({2, 0}), (TGridRect{126, 0, 175, 16}));
  EXPECT_TRUE(geometry.CellRect({2, 9}).Empty());  // scrolled away
  // Nine hour rows fit in 170 pixels: the last top row is 16.
  EXPECT_EQ(geometry.RowsInView(170), 9);
  EXPECT_EQ(geometry.MaxTopRow(170), 16);
  EXPECT_EQ(geometry.MaxTopRow(17 * 25), 1);
}

TEST(ScheduleGrid, WheelMovesThreeRowsANotchWithinRowsOneToSixteen) {
  const struct {
    int topRow, delta, expected;
  } cases[] = {{1, -120, 4},   {4, -120, 7},  {7, -120, 10}, {10, -120, 13}, {13, -120, 16},
               {16, -120, 16}, {16, 120, 13}, {2, 120, 1},   {1, 120, 1},    {5, 0, 5},
               {1, -480, 4},   {15, -1, 16}};
  for (const auto& c : cases) EXPECT_EQ(WheelTopRow(c.topRow, c.delta), c.expected) << c.topRow << " " << c.delta;
}

// A fresh installation: nothing stored, every cell green, and saving stores
// 200 bytes of 1 that the schedule test reads back.
TEST_F(EngineTest, ScheduleGridRoundTripThroughTheSettings) {
  TScheduleGridModel model;
  model.Load(engine->ReadSchedule());
  EXPECT_EQ(model.Save(), std::string(200, '\1'));
  model.LeftClick({1, 1});
  model.LeftClick({7, 24});
  engine->WriteSchedule(model.Save());
  const std::string stored = engine->ReadSchedule();
  EXPECT_EQ(stored[26], 0);
  EXPECT_EQ(stored[199], 0);
  TScheduleGridModel again;
  again.Load(stored);
  EXPECT_EQ(again.Save(), model.Save());
}

}  // namespace
}  // namespace ravo
