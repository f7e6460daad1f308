#include "desktop/ScheduleGridModel.h"

#include <algorithm>

namespace ravo {

namespace {

bool InGrid(TGridCell cell) {
  return cell.column >= 0 && cell.column < TScheduleGridModel::kColumns && cell.row >= 0 &&
         cell.row < TScheduleGridModel::kRows;
}

std::string TwoDigits(int value) {
  return {static_cast<char>('0' + value / 10), static_cast<char>('0' + value % 10)};
}

}  // namespace

TScheduleGridModel::TScheduleGridModel() { cells_.fill(true); }

void TScheduleGridModel::Load(const std::string& stored) {
  for (std::size_t i = 0; i < kStoredSize; ++i) cells_[i] = i >= stored.size() || stored[i] != 0;
}

std::string TScheduleGridModel::Save() const {
  std::string stored(kStoredSize, '\0');
  for (std::size_t i = 0; i < kStoredSize; ++i) stored[i] = cells_[i] ? '\1' : '\0';
  return stored;
}

// A label decides by its own flag alone, not by the cells of its row or
// column: after single cells were toggled, the label still sets the whole
// line to the opposite of its own last state.
TGridChange TScheduleGridModel::LeftClick(TGridCell cell) {
  if (!InGrid(cell)) return TGridChange::None;
  const auto [column, row] = cell;
  if (column >= 1 && row >= 1) {
    SetAllowed(column, row, !Allowed(column, row));
    return TGridChange::Cell;
  }
  const bool allowed = !Allowed(column, row);
  if (column == 0 && row == 0) {
    cells_.fill(allowed);
    return TGridChange::All;
  }
  if (column == 0) {
    for (int c = 0; c < kColumns; ++c) SetAllowed(c, row, allowed);
    return TGridChange::Row;
  }
  for (int r = 0; r < kRows; ++r) SetAllowed(column, r, allowed);
  return TGridChange::Column;
}

std::string TScheduleGridModel::Label(int column, int row) {
  static constexpr const char* kDays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
  if (row == 0 && column >= 1 && column < kColumns) return kDays[column - 1];
  if (column == 0 && row >= 1 && row < kRows) return TwoDigits(row - 1) + ":00-" + TwoDigits(row) + ":00";
  return {};
}

// The width left for the day columns is what the grid's client area holds
// after the label column and the eight lines (the 11 covers the lines and the
// two-pixel border on each side, less one); a grid too narrow gets empty
// columns, never negative ones.
void TGridGeometry::SetColumnWidths(int labelWidth, int gridWidth, int scrollBarWidth) {
  columnWidths[0] = std::max(labelWidth, 0);
  const int rest = std::max(gridWidth - columnWidths[0] - scrollBarWidth - 11, 0);
  for (int c = 1; c <= 6; ++c) columnWidths[static_cast<std::size_t>(c)] = rest / 7;
  columnWidths[7] = std::max(rest / 7 + rest % 7 - 1, 0);
}

// A line belongs to the cell before it, so every point up to the last line
// falls in a cell.
TGridCell TGridGeometry::CellAt(int x, int y) const {
  if (x < 0 || y < 0) return {};
  TGridCell cell;
  int left = 0;
  for (int c = 0; c < TScheduleGridModel::kColumns; ++c) {
    const int right = left + columnWidths[static_cast<std::size_t>(c)] + kLine;
    if (x < right) {
      cell.column = c;
      break;
    }
    left = right;
  }
  const int pitch = rowHeight + kLine;
  const int row = y < pitch ? 0 : topRow + (y - pitch) / pitch;
  if (cell.column < 0 || row >= TScheduleGridModel::kRows) return {};
  cell.row = row;
  return cell;
}

TGridRect TGridGeometry::CellRect(TGridCell cell) const {
  if (!InGrid(cell) || (cell.row > 0 && cell.row < topRow)) return {};
  TGridRect rect;
  for (int c = 0; c < cell.column; ++c) rect.left += columnWidths[static_cast<std::size_t>(c)] + kLine;
  rect.right = rect.left + columnWidths[static_cast<std::size_t>(cell.column)];
  rect.top = cell.row == 0 ? 0 : (cell.row - topRow + 1) * (rowHeight + kLine);
  rect.bottom = rect.top + rowHeight;
  return rect;
}

int TGridGeometry::RowsInView(int clientHeight) const {
  return std::max((clientHeight - rowHeight) / (rowHeight + kLine), 1);
}

int TGridGeometry::MaxTopRow(int clientHeight) const {
  return std::max(TScheduleGridModel::kRows - RowsInView(clientHeight), 1);
}

int WheelTopRow(int topRow, int wheelDelta) {
  const int notch = wheelDelta > 0 ? 1 : wheelDelta < 0 ? -1 : 0;
  return std::clamp(topRow - 3 * notch, 1, TGridGeometry::kLastTopRow);
}

}  // namespace ravo
