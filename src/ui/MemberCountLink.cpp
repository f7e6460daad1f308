/*
 * Makes the member count in group rows of a list view act as a link, by subclassing the list. Each
 * mouse move hit-tests the row and measures the label up to and through the count.
 * TRavo::OverMemberCount then decides whether the pointer is on the count; if so, the pointer
 * becomes a hand and the row is redrawn with the new underlined row. A click while the hand shows
 * lists the members in a MemberHintWindow centred on the pointer and hides the pointer until it
 * moves away. Attach must run first, because it sets the list, font and row lookup that everything
 * else reads.
 */
#include "ui/MemberCountLink.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>

#include "engine/UpdateItem.h"
#include "network/Ravo.h"
#include "platform/win32/CrashGuard.h"
#include "platform/win32/Wide.h"

namespace ravo {

namespace {

// The destructor passes the same id to RemoveWindowSubclass, so it removes exactly the subclass
// that Attach installed.
constexpr UINT_PTR kSubclassId = 0x4D43;  // the list's subclass for the member count

// Measures in whatever font is selected into dc, so callers select the list's font first.
SIZE TextSize(HDC dc, const std::wstring& text) {
  SIZE size{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  return size;
}

}  // namespace

// The window itself is made the first time it shows: most sessions never
// open it, and each window made costs the start a few milliseconds.
void MemberHintWindow::Prepare(HWND owner, HFONT font) {
  owner_ = owner;
  font_ = font;
}

// Returns at once once the handle exists; otherwise it registers the class and makes a hidden
// popup owned by owner_, so Prepare must run before this.
bool MemberHintWindow::Create() {
  if (Handle()) return true;
  if (!RegisterClass(L"RavoMemberHint")) return false;
  return Window::Create(L"RavoMemberHint", L"", WS_POPUP | WS_BORDER,
                        WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, 0, 0, 0, 0, owner_);
}

// Moves, sizes and shows in one SetWindowPos call; the invalidate repaints the new text even when
// the rectangle has not changed.
void MemberHintWindow::Show(const std::wstring& text, const RECT& bounds) {
  if (!Create()) return;
  text_ = text;
  SetWindowPos(Handle(), HWND_TOPMOST, bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top,
               SWP_NOACTIVATE | SWP_SHOWWINDOW);
  InvalidateRect(Handle(), nullptr, TRUE);
}

void MemberHintWindow::Hide() {
  if (Visible()) ShowWindow(Handle(), SW_HIDE);
}

LRESULT MemberHintWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    // Returns nonzero so the background counts as erased; WM_PAINT then draws only the text,
    // transparently.
    case WM_ERASEBKGND: {
      RECT client{};
      GetClientRect(Handle(), &client);
      FillRect(reinterpret_cast<HDC>(wParam), &client, GetSysColorBrush(COLOR_INFOBK));
      return 1;
    }
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(Handle(), &paint);
      HGDIOBJ old = SelectObject(dc, font_);
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
      RECT client{};
      GetClientRect(Handle(), &client);
      client.left += 4;
      // Lines are separated by the CRLF pairs that Click builds; DT_NOPREFIX shows '&' in names
      // literally.
      DrawTextW(dc, text_.c_str(), static_cast<int>(text_.size()), &client, DT_LEFT | DT_NOPREFIX);
      SelectObject(dc, old);
      EndPaint(Handle(), &paint);
      return 0;
    }
    case WM_MOUSEACTIVATE:
      return MA_NOACTIVATE;
    case WM_NCHITTEST:
      // Opened under the pointer: the pointer stays the list's, so moving
      // it is seen by the list and leaving the list closes this.
      return HTTRANSPARENT;
    default:
      return Window::HandleMessage(message, wParam, lParam);
  }
}

// Nothing is removed when Attach never ran, because list_ is still null.
MemberCountLink::~MemberCountLink() {
  if (list_) RemoveWindowSubclass(list_, &win32::Guarded<&MemberCountLink::ListProcedure>, kSubclassId);
}

// The fields the subclass procedure reads are set before the subclass is installed, and this
// pointer is the reference data, so the object must stay at its address while attached.
bool MemberCountLink::Attach(HWND list, HWND owner, HFONT font, RowAt rowAt) {
  list_ = list;
  font_ = font;
  rowAt_ = std::move(rowAt);
  hint_.Prepare(owner, font);
  return SetWindowSubclass(list, &win32::Guarded<&MemberCountLink::ListProcedure>, kSubclassId,
                           reinterpret_cast<DWORD_PTR>(this));
}

// Example: if "Name (" measures 40 pixels and "Name (12)" measures 58, then before is 40 and
// through is 58, both counted from the start of the label text; a row without an item counts as 0.
void MemberCountLink::CountWidths(const THostRow& row, int& before, int& through) const {
  const std::wstring start = Cp950ToWide(row.Caption) + L" (";
  const std::wstring count = std::to_wstring(row.Item ? row.Item->Members.size() : 0);
  HDC dc = GetDC(list_);
  HGDIOBJ old = SelectObject(dc, font_);
  before = TextSize(dc, start).cx;
  through = TextSize(dc, start + count + L")").cx;
  SelectObject(dc, old);
  ReleaseDC(list_, dc);
}

void MemberCountLink::SetUnderlined(int row) {
  // Skipping an unchanged row avoids invalidating on every move; -1 means no row and is skipped in
  // the loop below.
  if (row == underlined_) return;
  // The count is redrawn plain where it was underlined, underlined where it is now.
  for (int index : {underlined_, row}) {
    RECT bounds{};
    if (index >= 0 && ListView_GetItemRect(list_, index, &bounds, LVIR_BOUNDS)) InvalidateRect(list_, &bounds, FALSE);
  }
  underlined_ = row;
}

void MemberCountLink::ApplyPointer() const {
  switch (pointer_) {
    case Pointer::Hand:
      SetCursor(LoadCursorW(nullptr, IDC_HAND));
      break;
    case Pointer::Hidden:
      SetCursor(nullptr);
      break;
    case Pointer::Default:
      SetCursor(LoadCursorW(nullptr, IDC_ARROW));
      break;
  }
}

void MemberCountLink::Close() {
  hint_.Hide();
  SetUnderlined(-1);
  pointer_ = Pointer::Default;
}

void MemberCountLink::MouseMove(POINT point) {
  if (!tracking_) {
    // Told when the pointer leaves the list.
    TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, list_, 0};
    // Each request yields a single WM_MOUSELEAVE, which clears tracking_, so the next move asks
    // again.
    tracking_ = TrackMouseEvent(&track) != FALSE;
  }
  if (pointer_ != Pointer::Hidden) pointer_ = Pointer::Default;
  int underlined = -1;
  // Example: with the anchor at (100,50), a point at (103,50) closes the hint, while (102,52)
  // keeps it open.
  if (point.x > anchor_.x + 2 || point.x < anchor_.x - 2 || point.y > anchor_.y + 2 || point.y < anchor_.y - 2) {
    hint_.Hide();
    pointer_ = Pointer::Default;
  }
  LVHITTESTINFO hit{};
  hit.pt = point;
  const int index = ListView_HitTest(list_, &hit);
  const THostRow* row = index >= 0 ? rowAt_(index) : nullptr;
  // Only group rows with an item can be links, and none is while the pointer is hidden.
  if (row && row->Item && row->Item->IsGroup && pointer_ != Pointer::Hidden) {
    RECT label{};
    ListView_GetItemRect(list_, index, &label, LVIR_LABEL);
    label.left += 5;
    if (PtInRect(&label, point)) {
      int before = 0, through = 0;
      CountWidths(*row, before, through);
      // Subtracting 5 again gives the label's original left edge, which is where the measured
      // widths start.
      if (TRavo::OverMemberCount(point.x, label.left - 5, before, through)) {
        pointer_ = Pointer::Hand;
        underlined = index;
      }
    }
  }
  SetUnderlined(underlined);
  ApplyPointer();
}

void MemberCountLink::Click(POINT point) {
  // Acts only when the last move put the pointer over a count.
  if (pointer_ != Pointer::Hand) return;
  LVHITTESTINFO hit{};
  hit.pt = point;
  const int index = ListView_HitTest(list_, &hit);
  const THostRow* row = index >= 0 ? rowAt_(index) : nullptr;
  if (!row || !row->Item) return;
  // One member per line; as wide as the widest and 10 pixels more.
  std::wstring text;
  int widest = 0, lineHeight = 0;
  {
    HDC dc = GetDC(list_);
    HGDIOBJ old = SelectObject(dc, font_);
    // The line height is the height of one character in the list's font.
    lineHeight = TextSize(dc, L"_").cy;
    for (const auto& member : row->Item->Members) {
      const std::wstring line = Cp950ToWide(member);
      widest = std::max<int>(widest, TextSize(dc, line).cx);
      text += line + L"\r\n";
    }
    SelectObject(dc, old);
    ReleaseDC(list_, dc);
  }
  const int width = widest + 10;
  // Example: 4 members at 16 pixels per line give a height of 67.
  const int height = static_cast<int>(row->Item->Members.size()) * lineHeight + 3;
  // Kept in list coordinates for the 2-pixel check in MouseMove.
  anchor_ = point;
  POINT screen = point;
  ClientToScreen(list_, &screen);
  // Example: a width of 90 at screen x 500 spans 455 to 545, with the top at the pointer.
  const RECT bounds{screen.x - width / 2, screen.y, screen.x - width / 2 + width, screen.y + height};
  hint_.Show(text, bounds);
  SetUnderlined(-1);
  pointer_ = Pointer::Hidden;
  ApplyPointer();
}

LRESULT CALLBACK MemberCountLink::ListProcedure(HWND list, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                                DWORD_PTR self) {
  auto& link = *reinterpret_cast<MemberCountLink*>(self);
  switch (message) {
    case WM_MOUSEMOVE:
      link.MouseMove({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      break;
    case WM_SETCURSOR:
      // Over the client area the shape chosen by MouseMove is set, and TRUE keeps the list from
      // setting its own.
      if (LOWORD(lParam) == HTCLIENT) {
        link.ApplyPointer();
        return TRUE;
      }
      break;
    case WM_MOUSELEAVE:
      link.tracking_ = false;
      link.Close();
      break;
    default:
      break;
  }
  // Every message, handled or not, still reaches the list.
  return DefSubclassProc(list, message, wParam, lParam);
}

}  // namespace ravo
