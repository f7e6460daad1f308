// The schedule grid's cells: 8 columns (the hour labels, then Monday to
// Sunday) by 25 rows (the weekday labels, then the hours 00:00 to 23:00), one
// allowed/refused flag per cell, labels included; the 200-byte stored form;
// the mouse rules; and the grid's geometry (column widths, hit test, rows in
// view).  The window draws and clicks through this model only.
#pragma once

#include <array>
#include <cstddef>
#include <string>

namespace ravo {

// A cell position; column -1 or row -1 is no cell.
struct TGridCell {
  int column = -1;
  int row = -1;
  bool operator==(const TGridCell&) const = default;
};

// A rectangle in the grid's client pixels; right and bottom are outside.
struct TGridRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool Empty() const { return right <= left || bottom <= top; }
  bool operator==(const TGridRect&) const = default;
};

// What a click changed, so that only that part is repainted.
enum class TGridChange { None, Cell, Row, Column, All };

class TScheduleGridModel {
 public:
  static constexpr int kColumns = 8;
  static constexpr int kRows = 25;
  static constexpr std::size_t kStoredSize = kColumns * kRows;  // 200

  TScheduleGridModel();  // every cell allowed, as when nothing is stored

  // Byte c * 25 + r is cell (c, r); any non-zero byte allows.  Bytes missing
  // from a shorter block count as allowed.
  void Load(const std::string& stored);
  // 200 bytes: 1 for allowed, 0 for refused.
  std::string Save() const;
  static std::size_t Offset(int column, int row) { return static_cast<std::size_t>(column * kRows + row); }

  bool Allowed(int column, int row) const { return cells_[Offset(column, row)]; }
  void SetAllowed(int column, int row, bool allowed) { cells_[Offset(column, row)] = allowed; }

  // A press of the left button on a cell (or on no cell).
  TGridChange LeftClick(TGridCell cell);
  // A press of any button: only the left one changes anything.
  TGridChange MouseDown(bool leftButton, TGridCell cell) { return leftButton ? LeftClick(cell) : TGridChange::None; }

  // "Mon" .. "Sun" for columns 1 .. 7, "00:00-01:00" .. "23:00-24:00" for rows
  // 1 .. 24; the corner and anything else: empty.
  static std::string Label(int column, int row);

 private:
  std::array<bool, kStoredSize> cells_{};
};

// Where the cells stand in a grid window: the column widths, the row height and
// the one-pixel lines after each column and row, with the first row always on
// top and the hour rows from TopRow below it.
struct TGridGeometry {
  static constexpr int kLine = 1;
  // The highest top row of the wheel rule: nine hour rows stay in view.
  static constexpr int kLastTopRow = 16;

  std::array<int, TScheduleGridModel::kColumns> columnWidths{};
  int rowHeight = 16;
  int topRow = 1;

  // Column 0 fits the widest hour label plus the margin; the seven day columns
  // share what is left of the grid's width after the scroll bar, the lines and
  // the border, the last one taking the remainder but one pixel.
  void SetColumnWidths(int labelWidth, int gridWidth, int scrollBarWidth);
  // The cell under a client point; no cell beyond the last column or row.
  TGridCell CellAt(int x, int y) const;
  // A cell's rectangle without its lines; empty when its row is scrolled away.
  TGridRect CellRect(TGridCell cell) const;
  // The hour rows that fit below the label row in a client height (at least 1).
  int RowsInView(int clientHeight) const;
  // The top row that shows the last hour row at the bottom of that height.
  int MaxTopRow(int clientHeight) const;
};

// The wheel on the schedule page: three hour rows a notch, up (positive delta)
// towards 00:00, limited to rows 1 .. 16.
int WheelTopRow(int topRow, int wheelDelta);

}  // namespace ravo
