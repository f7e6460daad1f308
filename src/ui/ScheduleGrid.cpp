/*
 * Implements the schedule grid's window. Create scales the design rectangle by the DPI, then
 * Layout sets the column widths from the font and window size, and Paint draws every cell from the
 * model into an off-screen bitmap. The scroll bar and the wheel both end in SetTopRow, which
 * clamps the top row and keeps the bar in step. Presses go to the model's MouseDown, which reports
 * how much changed; only that part is invalidated, and the parent is told by WM_COMMAND. Create
 * must come first, since every other method works on the window's handle.
 */
#include "ui/ScheduleGrid.h"

#include <windowsx.h>

#include <algorithm>

#include "platform/win32/Wide.h"
#include "ui/GdiObject.h"
#include "ui/PixelDialog.h"

namespace ravo {

namespace {

constexpr wchar_t kClassName[] = L"RavoScheduleGrid";
constexpr COLORREF kLineColour = RGB(192, 192, 192);

// The widest hour label sets the first column.
constexpr wchar_t kWidestLabel[] = L"23:00-24:00";

// TGridRect and RECT hold the same four edges in the same order; only the type changes.
RECT ToRect(const TGridRect& rect) { return {rect.left, rect.top, rect.right, rect.bottom}; }

// ExtTextOutW with ETO_OPAQUE and no text paints just the rectangle in the background colour, a
// fill that needs no brush; the device's background colour stays changed afterwards.
void Fill(HDC dc, const RECT& rect, COLORREF colour) {
  SetBkColor(dc, colour);
  ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &rect, nullptr, 0, nullptr);
}

}  // namespace

// Only the font the grid made itself is deleted; a font the caller passed stays with the caller.
ScheduleGrid::~ScheduleGrid() {
  if (Handle()) DestroyWindow(Handle());
  if (ownFont_) DeleteObject(ownFont_);
}

bool ScheduleGrid::Create(HWND parent, int id, RECT design, int dpi, HFONT font) {
  if (!RegisterClass(kClassName)) return false;
  // A zero or negative DPI falls back to 96, at which Scale leaves design pixels unchanged.
  dpi_ = dpi > 0 ? dpi : 96;
  font_ = font;
  // ownFont_ is kept apart from font_ so that WM_SETFONT can switch to another font and back, and
  // so that the destructor deletes only this one.
  if (!font_) font_ = ownFont_ = CreatePixelFont(Scale(12));
  // At 144 DPI a row is MulDiv(16, 144, 96) = 24 pixels high.
  geometry_.rowHeight = Scale(16);
  // A thin sunken border and the vertical scroll bar; no tab stop, since the
  // grid never keeps the focus.
  if (!Window::Create(kClassName, L"", WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_DISABLED, WS_EX_CLIENTEDGE,
                      Scale(design.left),
                      Scale(design.top), Scale(design.right - design.left), Scale(design.bottom - design.top),
                      parent)) {
    return false;
  }
  // Window::Create takes no id, so it is set afterwards; MouseDown reads it back for the
  // WM_COMMAND it sends.
  SetWindowLongPtrW(Handle(), GWLP_ID, id);
  // Layout needs the created window's size and the font before it can set the column widths and
  // the scroll bar.
  Layout();
  return true;
}

void ScheduleGrid::SetEnabled(bool enabled) {
  EnableWindow(Handle(), enabled);
  Refresh();
}

void ScheduleGrid::SetBackground(COLORREF colour) {
  background_ = colour;
  Refresh();
}

void ScheduleGrid::Refresh() {
  if (Handle()) InvalidateRect(Handle(), nullptr, FALSE);
}

bool ScheduleGrid::Wheel(int wheelDelta, POINT screenPoint) {
  RECT bounds{};
  // The screen point is tested against the window rectangle, which includes the border and scroll
  // bar, so a notch over the scroll bar also scrolls.
  if (!Handle() || !IsWindowEnabled(Handle()) || !GetWindowRect(Handle(), &bounds) ||
      !PtInRect(&bounds, screenPoint)) {
    return false;
  }
  SetTopRow(WheelTopRow(geometry_.topRow, wheelDelta));
  return true;
}

void ScheduleGrid::SetTopRow(int row) {
  // Row 0 is the label row and is painted whatever the top row, so scrolling starts at 1;
  // MaxTopRow depends on how many rows fit in the client height.
  const int top = std::clamp(row, 1, geometry_.MaxTopRow(ClientHeight()));
  // An unchanged row returns early, so repeated wheel or thumb messages cause no redraw.
  if (top == geometry_.topRow) return;
  geometry_.topRow = top;
  UpdateScrollBar();
  Refresh();
}

int ScheduleGrid::ClientHeight() const {
  RECT client{};
  GetClientRect(Handle(), &client);
  // The client rectangle starts at 0, so its bottom is the height.
  return client.bottom;
}

// The first column fits the widest hour label; the day columns share the
// window's width (the border and scroll bar taken off by the rule itself).
void ScheduleGrid::Layout() {
  HDC dc = GetDC(Handle());
  HGDIOBJ old = SelectObject(dc, font_);
  SIZE size{};
  // std::size counts the terminating null, hence the minus one.
  GetTextExtentPoint32W(dc, kWidestLabel, static_cast<int>(std::size(kWidestLabel)) - 1, &size);
  SelectObject(dc, old);
  ReleaseDC(Handle(), dc);
  RECT bounds{};
  GetWindowRect(Handle(), &bounds);
  // The label's width plus 5 scaled pixels: at 96 DPI a label 70 pixels wide gives a first column
  // of 75.
  geometry_.SetColumnWidths(size.cx + Scale(5), bounds.right - bounds.left, GetSystemMetrics(SM_CXVSCROLL));
  // A resize can leave the current top row too large for the new height, so it is clamped again
  // before the scroll bar is set.
  geometry_.topRow = std::clamp(geometry_.topRow, 1, geometry_.MaxTopRow(ClientHeight()));
  UpdateScrollBar();
  Refresh();
}

// Positions are top rows: 1 .. 24 with a page of the rows in view, so the
// thumb stops at the last top row.
void ScheduleGrid::UpdateScrollBar() {
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  // SIF_DISABLENOSCROLL shows the bar disabled instead of hiding it when every row fits, so the
  // client width, and with it the column layout, stays the same.
  info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
  info.nMin = 1;
  // With a page of nPage rows the thumb's highest position is nMax - nPage + 1: with nMax 24 and
  // 10 rows in view, 15.
  info.nMax = TScheduleGridModel::kRows - 1;
  info.nPage = static_cast<UINT>(geometry_.RowsInView(ClientHeight()));
  info.nPos = geometry_.topRow;
  SetScrollInfo(Handle(), SB_VERT, &info, TRUE);
}

void ScheduleGrid::Scroll(int code) {
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_ALL;
  // Of the scroll data, only nTrackPos is used, for the thumb cases.
  GetScrollInfo(Handle(), SB_VERT, &info);
  const int page = geometry_.RowsInView(ClientHeight());
  int top = geometry_.topRow;
  switch (code) {
    case SB_LINEUP: top -= 1; break;
    case SB_LINEDOWN: top += 1; break;
    case SB_PAGEUP: top -= page; break;
    case SB_PAGEDOWN: top += page; break;
    case SB_TOP: top = 1; break;
    // kRows is past every possible top row; SetTopRow clamps it to the highest row that still
    // fits.
    case SB_BOTTOM: top = TScheduleGridModel::kRows; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: top = info.nTrackPos; break;
    // Other codes, such as SB_ENDSCROLL, change nothing.
    default: return;
  }
  SetTopRow(top);
}

void ScheduleGrid::DrawLabel(HDC dc, TGridCell cell, const TGridRect& rect) {
  RECT area = ToRect(rect);
  // The button face with a raised edge makes each label cell look like a header.
  Fill(dc, area, GetSysColor(COLOR_BTNFACE));
  DrawEdge(dc, &area, BDR_RAISEDINNER, BF_RECT);
  const std::wstring text = Cp950ToWide(TScheduleGridModel::Label(cell.column, cell.row));
  // An empty label leaves just the face and the edge.
  if (text.empty()) return;
  area.left += Scale(2);
  SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  SetBkMode(dc, TRANSPARENT);
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &area, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  SetBkMode(dc, OPAQUE);
}

// Every cell with the line after it (right and below): dark lines around the
// labels, light ones between the hours.
void ScheduleGrid::Paint(HDC dc, const RECT& area) {
  // The whole area is filled first, so any room beyond the last column or row shows the
  // background.
  Fill(dc, area, Background());
  const bool enabled = IsWindowEnabled(Handle()) != FALSE;
  HGDIOBJ oldFont = SelectObject(dc, font_);
  for (int column = 0; column < TScheduleGridModel::kColumns; ++column) {
    for (int row = 0; row < TScheduleGridModel::kRows; ++row) {
      // Row 0 is still drawn at the top while rows 1 to topRow - 1 are skipped; this is what
      // scrolling does.
      if (row > 0 && row < geometry_.topRow) continue;  // scrolled away
      const TGridCell cell{column, row};
      const TGridRect rect = geometry_.CellRect(cell);
      // Rows go downward, so once a cell starts below the area, the rest of this column is out of
      // view too.
      if (rect.top >= area.bottom) break;
      const bool label = column == 0 || row == 0;
      if (label) {
        DrawLabel(dc, cell, rect);
      } else {
        // While disabled, the hour cells take the background colour and the grid shows only its
        // labels and lines.
        const COLORREF colour = !enabled                         ? Background()
                                : model_.Allowed(column, row) ? kAllowedColour
                                                                : kRefusedColour;
        Fill(dc, ToRect(rect), colour);
      }
      const COLORREF line = label ? GetSysColor(COLOR_3DDKSHADOW) : kLineColour;
      // Each cell draws its own right and bottom line, kLine pixels thick, including the corner
      // where they meet.
      Fill(dc, {rect.right, rect.top, rect.right + TGridGeometry::kLine, rect.bottom + TGridGeometry::kLine}, line);
      Fill(dc, {rect.left, rect.bottom, rect.right + TGridGeometry::kLine, rect.bottom + TGridGeometry::kLine}, line);
    }
  }
  SelectObject(dc, oldFont);
}

void ScheduleGrid::InvalidateChange(TGridChange change, TGridCell cell) {
  RECT client{};
  GetClientRect(Handle(), &client);
  RECT part = client;
  switch (change) {
    case TGridChange::None:
      return;
    case TGridChange::Cell:
      // Row and Column below take the cell's band across the whole client, which covers every cell
      // the model changed along it, labels included.
      part = ToRect(geometry_.CellRect(cell));
      break;
    case TGridChange::Row: {
      const TGridRect rect = geometry_.CellRect(cell);
      part.top = rect.top;
      part.bottom = rect.bottom;
      break;
    }
    case TGridChange::Column: {
      const TGridRect rect = geometry_.CellRect(cell);
      part.left = rect.left;
      part.right = rect.right;
      break;
    }
    case TGridChange::All:
      break;
  }
  InvalidateRect(Handle(), &part, FALSE);
}

// Any press ends with the focus on the group box, so the grid never shows a
// focus; only a left press changes cells.
void ScheduleGrid::MouseDown(bool left, int x, int y) {
  const TGridCell cell = geometry_.CellAt(x, y);
  // The model decides from the button and the cell what changes; the grid only redraws and reports
  // it.
  const TGridChange change = model_.MouseDown(left, cell);
  // The focus moves before the repaint and the notification, so the parent already sees it on the
  // target while handling the change.
  SetFocus(focusTarget_ ? focusTarget_ : GetParent(Handle()));
  InvalidateChange(change, cell);
  if (change != TGridChange::None) {
    // The id set in Create becomes the low word of WM_COMMAND, with kScheduleGridChanged as the
    // notification code.
    const int id = static_cast<int>(GetWindowLongPtrW(Handle(), GWLP_ID));
    SendMessageW(GetParent(Handle()), WM_COMMAND, MAKEWPARAM(id, kScheduleGridChanged),
                 reinterpret_cast<LPARAM>(Handle()));
  }
}

LRESULT ScheduleGrid::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(Handle(), &paint);
      RECT client{};
      GetClientRect(Handle(), &client);
      // Drawn off screen, then copied: nothing flickers.
      HDC memory = CreateCompatibleDC(dc);
      // An empty client would give a zero-sized bitmap, so each side is at least 1.
      Bitmap bitmap(CreateCompatibleBitmap(dc, std::max<int>(client.right, 1), std::max<int>(client.bottom, 1)));
      HGDIOBJ old = SelectObject(memory, bitmap.Get());
      Paint(memory, client);
      // The whole client was painted into the bitmap, but only the update rectangle is copied to
      // the screen.
      BitBlt(dc, paint.rcPaint.left, paint.rcPaint.top, paint.rcPaint.right - paint.rcPaint.left,
             paint.rcPaint.bottom - paint.rcPaint.top, memory, paint.rcPaint.left, paint.rcPaint.top, SRCCOPY);
      SelectObject(memory, old);
      DeleteDC(memory);
      EndPaint(Handle(), &paint);
      return 0;
    }
    case WM_PRINTCLIENT: {
      RECT client{};
      GetClientRect(Handle(), &client);
      // Drawn straight into the given device, with no bitmap in between.
      Paint(reinterpret_cast<HDC>(wParam), client);
      return 0;
    }
    case WM_ERASEBKGND:
      // Reporting the background as erased skips the erase; Paint fills every pixel itself.
      return 1;
    case WM_ENABLE:
      Refresh();
      return 0;
    case WM_SIZE:
      Layout();
      return 0;
    case WM_SETFONT:
      // A null font falls back to the grid's own font if it made one, and otherwise keeps the
      // current one.
      font_ = wParam ? reinterpret_cast<HFONT>(wParam) : (ownFont_ ? ownFont_ : font_);
      Layout();
      // The low word of lParam asks for a redraw.
      if (LOWORD(lParam)) Refresh();
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(font_);
    case WM_LBUTTONDOWN:
      MouseDown(true, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
      return 0;
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      MouseDown(false, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
      return 0;
    case WM_XBUTTONDOWN:
      MouseDown(false, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
      // Unlike the other button messages, WM_XBUTTONDOWN expects TRUE when it is handled.
      return TRUE;
    case WM_MOUSEWHEEL:
      // Only seen when the system sends the wheel to the window under the
      // pointer; the same rule as the page's.
      Wheel(GET_WHEEL_DELTA_WPARAM(wParam), {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      return 0;
    case WM_VSCROLL:
      // Scroll reads the thumb position from nTrackPos, which holds the full 32-bit value, instead
      // of the 16-bit HIWORD.
      Scroll(LOWORD(wParam));
      return 0;
    default:
      return Window::HandleMessage(message, wParam, lParam);
  }
}

}  // namespace ravo
