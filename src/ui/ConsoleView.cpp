/*
 * Implements a scrolling child window of stamped markup entries laid out by model_, which measures
 * text through this view's TextWidth, LineHeight and BlankHeight. top_ is the view's pixel offset
 * into the laid-out text. A smooth scroll moves top_ towards target_ on a timer driven by motion_.
 * A new entry keeps the view on the newest one only if it was there already. Pointer moves track
 * the link under the pointer for the underline, the hand cursor and a lazily made tool tip. A drag
 * selects whole entries, which are copied on release, and a click on a link goes to OnLink.
 * Painting is double-buffered.
 */
#include "ui/ConsoleView.h"

#include <windowsx.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/Texts.h"
#include "platform/win32/Wide.h"

namespace ravo {

namespace {

constexpr UINT_PTR kScrollTimer = 1;
constexpr UINT kScrollStep = 15;  // ms between the steps of a smooth scroll
constexpr UINT kClearCommand = 1;

// At 144 dpi, 10 becomes 15.
int Scale(int pixels, int dpi) { return MulDiv(pixels, dpi, 96); }

// "[ddd hh:nn] ": the locale's short weekday name, hours 00 to 23, minutes.
std::string Stamp() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  wchar_t day[32] = {};
  GetDateFormatW(LOCALE_USER_DEFAULT, 0, &now, L"ddd", day, 32);
  wchar_t time[16] = {};
  wsprintfW(time, L"%02u:%02u", now.wHour, now.wMinute);
  // In an English locale, a Monday at 9:05 gives "[Mon 09:05] ".
  return "[" + WideToCp950(day) + " " + WideToCp950(time) + "] ";
}

// A negative colour stands for the system window-text colour; any other value is used as a
// COLORREF.
COLORREF ColorOf(long color) { return color < 0 ? GetSysColor(COLOR_WINDOWTEXT) : static_cast<COLORREF>(color); }

}  // namespace

ConsoleView::~ConsoleView() {
  if (tooltip_) DestroyWindow(tooltip_);
  // Only the underlined copy this view made is deleted; font_ as handed in is left alone.
  if (linkFont_) DeleteObject(linkFont_);
}

bool ConsoleView::Create(HWND parent, HFONT font, int dpi, const RECT& place) {
  static const wchar_t kClass[] = L"RavoConsole";
  // Fails before anything else is set up when the window class cannot be registered.
  if (!RegisterClass(kClass)) return false;
  font_ = font;
  dpi_ = dpi;
  LOGFONTW description{};
  GetObjectW(font_, sizeof description, &description);
  // The link font is the same font with only lfUnderline set, so a hovered link keeps the metrics
  // of plain text.
  description.lfUnderline = TRUE;
  linkFont_ = CreateFontIndirectW(&description);
  // Margin and indent are design pixels scaled to the dpi: at 144 dpi they are 3 and 15.
  model_.Margin = Scale(2, dpi_);
  model_.HangingIndent = Scale(10, dpi_);
  if (!Window::Create(kClass, nullptr, WS_CHILD | WS_VISIBLE | WS_VSCROLL, WS_EX_CLIENTEDGE, place.left, place.top,
                      place.right - place.left, place.bottom - place.top, parent)) {
    return false;
  }
  return true;
}

// The links' tool tip, made when the pointer first rests on a link: the
// move that found the link is handed to it, so that it starts counting.
void ConsoleView::CreateToolTip() {
  tooltip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, 0,
                             0, 0, 0, Handle(), nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!tooltip_) return;
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  // TTF_IDISHWND makes the whole view one tool whose text is swapped per link; TTF_SUBCLASS lets
  // the tool tip watch the view's mouse messages itself.
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = Handle();
  tool.uId = reinterpret_cast<UINT_PTR>(Handle());
  tool.lpszText = const_cast<wchar_t*>(L"");
  SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  SendMessageW(tooltip_, TTM_SETMAXTIPWIDTH, 0, Scale(400, dpi_));
  MSG move{};
  move.hwnd = Handle();
  move.message = WM_MOUSEMOVE;
  move.lParam = MAKELPARAM(pointer_.x, pointer_.y);
  move.time = GetMessageTime();
  GetCursorPos(&move.pt);
  // The current move is relayed by hand because the subclassing only sees moves that come after
  // this one.
  SendMessageW(tooltip_, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&move));
}

void ConsoleView::SetFont(HFONT font, int dpi) {
  font_ = font;
  dpi_ = dpi;
  LOGFONTW description{};
  GetObjectW(font_, sizeof description, &description);
  description.lfUnderline = TRUE;
  if (linkFont_) DeleteObject(linkFont_);
  linkFont_ = CreateFontIndirectW(&description);
  model_.Margin = Scale(2, dpi_);
  model_.HangingIndent = Scale(10, dpi_);
  if (tooltip_) SendMessageW(tooltip_, TTM_SETMAXTIPWIDTH, 0, Scale(400, dpi_));
  // Whether the view follows is decided before the relayout changes the total height.
  const bool follow = AtBottom();
  RECT client{};
  GetClientRect(Handle(), &client);
  model_.Relayout(client.right, *this);
  // SetTop clamps, so a top beyond the new end falls back to the new bottom.
  SetTop(follow ? BottomTop() : top_);
  UpdateScrollBar();
  RefreshHover();
  InvalidateRect(Handle(), nullptr, TRUE);
}

int ConsoleView::TextWidth(const std::string& text) {
  HDC dc = GetDC(Handle());
  HGDIOBJ old = SelectObject(dc, font_);
  const std::wstring wide = Cp950ToWide(text);
  SIZE size{};
  GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
  SelectObject(dc, old);
  ReleaseDC(Handle(), dc);
  return size.cx;
}

int ConsoleView::LineHeight() {
  HDC dc = GetDC(Handle());
  HGDIOBJ old = SelectObject(dc, font_);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  SelectObject(dc, old);
  ReleaseDC(Handle(), dc);
  return metrics.tmHeight;
}

int ConsoleView::ImageSize() {
  int width = Scale(16, dpi_), height = width;
  // Without an image list, a 16-pixel icon at this dpi is assumed; only the height is returned.
  if (images_) ImageList_GetIconSize(images_, &width, &height);
  return height;
}

// Each layout line is tall enough for a line of text or for an icon, whichever is taller.
int ConsoleView::BlankHeight() { return std::max(LineHeight(), ImageSize()); }

int ConsoleView::ClientHeight() const {
  RECT client{};
  GetClientRect(Handle(), &client);
  return client.bottom;
}

// The largest top the view can take; it is 0 while the text is shorter than the client area.
int ConsoleView::BottomTop() const { return std::max(0, model_.TotalHeight() - ClientHeight()); }

// "At the bottom" is where the view is heading: while a smooth scroll runs
// towards the newest entry the view is still following, although the text
// under it has not arrived there yet.
bool ConsoleView::AtBottom() const { return (scrolling_ ? target_ : top_) >= BottomTop(); }

// A new entry moves the view along only while the newest entry shows (or a
// scroll is on its way to it); a reader scrolled up keeps the text and hears
// a beep instead.
void ConsoleView::Add(const std::string& markup) {
  // Both values are taken before the entry goes in, since adding and dropping entries change the
  // total height.
  const bool follow = AtBottom();
  const int heightBefore = model_.TotalHeight();
  const std::size_t dropped = model_.Add(Stamp(), markup, *this);
  if (dropped > 0) {
    // The oldest entries went: everything moved up by their height, and the
    // view moves with it so that it keeps showing the same text.
    const int shift = heightBefore + model_.Entries().back().height - model_.TotalHeight();
    top_ = std::max(0, top_ - shift);
    target_ = std::max(0, target_ - shift);
    motion_.Shift(-shift);
    const int count = static_cast<int>(dropped);
    auto move = [count](int& index) { index = index < 0 ? -1 : std::max(0, index - count); };
    // A selection lying wholly in the dropped entries is cleared. Otherwise both ends move down by
    // the count and stop at 0, so a partly dropped selection starts at the new first entry.
    if (selectFirst_ >= 0 && std::max(selectFirst_, selectLast_) < count) {
      selectFirst_ = selectLast_ = -1;
    } else {
      move(selectFirst_);
      move(selectLast_);
    }
    // A hovered entry that was dropped clears the hover, the link included.
    hoverEntry_ = hoverEntry_ < count ? -1 : hoverEntry_ - count;
    if (hoverEntry_ < 0) hoverLink_ = -1;
  }
  if (follow) {
    const int bottom = BottomTop();
    if (!smooth_) {
      SetTop(bottom);
    } else if (bottom != top_) {
      // A scroll under way keeps its speed and goes on to the new end.
      if (scrolling_) {
        motion_.Retarget(bottom);
      } else {
        motion_.Start(top_, bottom);
        SetTimer(Handle(), kScrollTimer, kScrollStep, nullptr);
        scrolling_ = true;
      }
      target_ = bottom;
    }
  }
  UpdateScrollBar();
  InvalidateRect(Handle(), nullptr, FALSE);
  if (OnTextAdded) {
    // When OnTextAdded is set, it is told of one entry and of whether the reader is scrolled away,
    // and any beep is left to it.
    OnTextAdded(1, !follow);
  } else if (!follow) {
    MessageBeep(MB_OK);
  }
}

void ConsoleView::Clear() {
  // The smooth scroll stops first, so that its timer cannot move the view over the emptied model.
  StopScroll();
  model_.Clear();
  top_ = target_ = 0;
  selectFirst_ = selectLast_ = -1;
  SetHover(-1, -1);
  UpdateScrollBar();
  InvalidateRect(Handle(), nullptr, FALSE);
}

// Positive pixels move the view towards the top, as a wheel turned away from the user gives a
// positive delta.
void ConsoleView::ScrollBy(int pixels) { SetTop(top_ - pixels); }

void ConsoleView::StopScroll() {
  if (scrolling_) KillTimer(Handle(), kScrollTimer);
  scrolling_ = false;
  // With the timer gone, target_ equals top_, so AtBottom judges by where the view actually is.
  target_ = top_;
}

void ConsoleView::SetTop(int top) {
  // Any direct placing cancels a smooth scroll that is under way.
  StopScroll();
  MoveTo(top);
  target_ = top_;
}

void ConsoleView::MoveTo(int top) {
  // The top is clamped to 0..BottomTop, and an unchanged top costs no repaint.
  top = std::clamp(top, 0, BottomTop());
  if (top == top_) return;
  top_ = top;
  UpdateScrollBar();
  InvalidateRect(Handle(), nullptr, FALSE);
  // The text has moved under a still pointer, so the hover is found again.
  RefreshHover();
}

void ConsoleView::Animate() {
  // motion_.Next gives the next position from the current one, and MoveTo clamps it to the text.
  if (scrolling_) MoveTo(motion_.Next(top_));
  // At its end, or stopped short by the end of the text (a resize, a clear).
  if (!scrolling_ || top_ == target_ || top_ == BottomTop() || motion_.Next(top_) == top_) StopScroll();
}

void ConsoleView::MouseAt(POINT point) {
  pointerInside_ = true;
  pointer_ = point;
  int entry = -1, link = -1;
  LinkUnder(point, entry, link);
  SetHover(entry, link);
  // The leave notice is requested again on every move because a TrackMouseEvent request ends once
  // its WM_MOUSELEAVE is delivered.
  TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, Handle(), 0};
  TrackMouseEvent(&track);
}

// The pointer stands still while the text moves under it (the wheel, the
// scroll bar, a smooth scroll, a clear): what it is over now is found again,
// so that the underline, the tool tip and the cursor tell the truth.
void ConsoleView::RefreshHover() {
  if (!pointerInside_) return;
  int entry = -1, link = -1;
  LinkUnder(pointer_, entry, link);
  SetHover(entry, link);
}

void ConsoleView::SetHover(int entry, int link) {
  // No link means no entry either, so "nothing hovered" has a single form and the comparison below
  // sees a repeat of it as unchanged.
  if (link < 0) entry = -1;
  if (entry == hoverEntry_ && link == hoverLink_) return;
  hoverEntry_ = entry;
  hoverLink_ = link;
  tip_ = link >= 0 ? Cp950ToWide(model_.Entries()[static_cast<std::size_t>(entry)]
                                     .markup.links[static_cast<std::size_t>(link)]
                                     .hint)
                   : std::wstring();
  // The tool tip is made only when there is first a hint to show.
  if (!tooltip_ && !tip_.empty()) CreateToolTip();
  if (tooltip_) {
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = Handle();
    tool.uId = reinterpret_cast<UINT_PTR>(Handle());
    tool.lpszText = tip_.data();
    SendMessageW(tooltip_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
    // An empty hint hides any tip that is showing and deactivates the tool tip until a link with a
    // hint comes.
    if (tip_.empty()) SendMessageW(tooltip_, TTM_POP, 0, 0);
    SendMessageW(tooltip_, TTM_ACTIVATE, !tip_.empty(), 0);
  }
  // The cursor is set at once, since WM_SETCURSOR only comes with the next pointer move.
  if (pointerInside_) SetCursor(LoadCursorW(nullptr, hoverLink_ >= 0 ? IDC_HAND : IDC_ARROW));
  InvalidateRect(Handle(), nullptr, FALSE);
}

void ConsoleView::UpdateScrollBar() {
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  info.nMin = 0;
  // This range and page make the thumb's last position TotalHeight - ClientHeight, which equals
  // BottomTop: 500 pixels of text in a 200-pixel view scroll from 0 to 300.
  info.nMax = std::max(0, model_.TotalHeight() - 1);
  info.nPage = static_cast<UINT>(ClientHeight());
  info.nPos = top_;
  SetScrollInfo(Handle(), SB_VERT, &info, TRUE);
}

bool ConsoleView::LinkUnder(POINT point, int& entry, int& link) const {
  // The pointer's y in the client area plus top_ is its y in the laid-out text.
  return model_.LinkAt(point.x, point.y + top_, entry, link);
}

void ConsoleView::CopySelection() {
  const std::wstring text = Cp950ToWide(model_.SelectionText(selectFirst_, selectLast_));
  if (text.empty() || !OpenClipboard(Handle())) return;
  EmptyClipboard();
  // The byte count covers the UTF-16 text and its terminating null.
  const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes)) {
    std::memcpy(GlobalLock(memory), text.c_str(), bytes);
    GlobalUnlock(memory);
    // On success the clipboard owns the memory; it is freed here only when SetClipboardData fails.
    if (!SetClipboardData(CF_UNICODETEXT, memory)) GlobalFree(memory);
  }
  CloseClipboard();
}

// Everything into a memory bitmap first, then onto the screen at once.
void ConsoleView::Paint(HDC target, const RECT& area) {
  RECT client{};
  GetClientRect(Handle(), &client);
  HDC dc = CreateCompatibleDC(target);
  // The bitmap is at least 1 x 1, so a window of zero width or height still gets a valid bitmap.
  HBITMAP bitmap = CreateCompatibleBitmap(target, std::max<LONG>(1, client.right), std::max<LONG>(1, client.bottom));
  HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
  FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
  SetBkMode(dc, TRANSPARENT);
  const int lineHeight = BlankHeight();
  // Drawing starts at the entry under the top of the update area; a -1 from EntryAt becomes entry
  // 0.
  const int first = std::max(0, model_.EntryAt(top_ + area.top));
  const auto& entries = model_.Entries();
  const int selectLow = std::min(selectFirst_, selectLast_), selectHigh = std::max(selectFirst_, selectLast_);
  for (std::size_t e = static_cast<std::size_t>(first); e < entries.size(); ++e) {
    const TConsoleEntry& entry = entries[e];
    const int entryTop = entry.top - top_;
    // The loop stops at the first entry whose top lies below the update area.
    if (entryTop > area.bottom) break;
    const bool selected = selectFirst_ >= 0 && static_cast<int>(e) >= selectLow && static_cast<int>(e) <= selectHigh;
    if (selected) {
      RECT band{0, entryTop, client.right, entryTop + entry.height};
      FillRect(dc, &band, GetSysColorBrush(COLOR_HIGHLIGHT));
    }
    for (const TConsolePiece& piece : entry.pieces) {
      const int y = entryTop + piece.line * lineHeight;
      const TConsoleRun* run = piece.run >= 0 ? &entry.markup.runs[static_cast<std::size_t>(piece.run)] : nullptr;
      if (run && run->isImage) {
        if (images_ && run->image >= 0 && run->image < ImageList_GetImageCount(images_)) {
          // An image is drawn only for a valid index into the image list, and is centred
          // vertically in the line.
          ImageList_Draw(images_, run->image, dc, piece.x, y + (lineHeight - ImageSize()) / 2, ILD_TRANSPARENT);
        }
        continue;
      }
      const bool isLink = run && run->link >= 0;
      const bool hovered = isLink && static_cast<int>(e) == hoverEntry_ && run->link == hoverLink_;
      // A link is underlined only while it is the entry and link pair that SetHover recorded.
      SelectObject(dc, hovered ? linkFont_ : font_);
      COLORREF color = isLink ? RGB(0, 0, 255) : ColorOf(run ? run->color : -1);
      // In selected entries, all text, links included, is drawn in the highlight text colour on
      // the highlight band.
      if (selected) color = GetSysColor(COLOR_HIGHLIGHTTEXT);
      SetTextColor(dc, color);
      const std::wstring text = Cp950ToWide(piece.text);
      // Text is centred vertically in the line, which is taller than the font when icons are
      // taller.
      TextOutW(dc, piece.x, y + (lineHeight - LineHeight()) / 2, text.c_str(), static_cast<int>(text.size()));
    }
  }
  // Only the update area is copied to the screen, from the same place in the memory bitmap.
  BitBlt(target, area.left, area.top, area.right - area.left, area.bottom - area.top, dc, area.left, area.top,
         SRCCOPY);
  SelectObject(dc, oldBitmap);
  DeleteObject(bitmap);
  DeleteDC(dc);
}

LRESULT ConsoleView::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(Handle(), &paint);
      Paint(dc, paint.rcPaint);
      EndPaint(Handle(), &paint);
      return 0;
    }
    case WM_ERASEBKGND:
      // The background is left to Paint, which fills it in the memory bitmap, so erasing here
      // would only flicker.
      return 1;
    case WM_SIZE: {
      motion_.SetRanges(HIWORD(lParam), 2 * HIWORD(lParam));
      // Whether the view was following is judged at the height it had until
      // now: made lower, it would otherwise seem scrolled up.
      const bool follow = (scrolling_ ? target_ : top_) >= std::max(0, model_.TotalHeight() - shownHeight_);
      shownHeight_ = HIWORD(lParam);
      model_.Resize(LOWORD(lParam), *this);
      SetTop(follow ? BottomTop() : top_);
      UpdateScrollBar();
      RefreshHover();
      InvalidateRect(Handle(), nullptr, FALSE);
      return 0;
    }
    case WM_TIMER:
      if (wParam == kScrollTimer) Animate();
      return 0;
    case WM_VSCROLL: {
      SCROLLINFO info{};
      info.cbSize = sizeof info;
      info.fMask = SIF_ALL;
      GetScrollInfo(Handle(), SB_VERT, &info);
      const int line = BlankHeight();
      int top = top_;
      switch (LOWORD(wParam)) {
        case SB_LINEUP: top -= line; break;
        case SB_LINEDOWN: top += line; break;
        case SB_PAGEUP: top -= ClientHeight(); break;
        case SB_PAGEDOWN: top += ClientHeight(); break;
        case SB_THUMBTRACK:
        // nTrackPos carries the full 32-bit thumb position, unlike the 16-bit one in wParam.
        case SB_THUMBPOSITION: top = info.nTrackPos; break;
        case SB_TOP: top = 0; break;
        // TotalHeight lies past the end; SetTop clamps it to BottomTop.
        case SB_BOTTOM: top = model_.TotalHeight(); break;
        default: break;
      }
      SetTop(top);
      return 0;
    }
    case WM_MOUSEWHEEL:
      // OnWheel can take the wheel message first; a true result means it was handled.
      if (OnWheel && OnWheel(wParam, lParam)) return 0;
      ScrollBy(GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA * 3 * BlankHeight());
      return 0;
    case WM_MOUSEMOVE: {
      const POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      if (pressed_) {
        const int threshold = Scale(5, dpi_);
        // A drag starts selecting only after the pointer has moved more than 5 scaled pixels from
        // the press point, so a slightly shaky click still counts as a click.
        if (!selecting_ && (std::abs(point.x - pressPoint_.x) > threshold ||
                            std::abs(point.y - pressPoint_.y) > threshold)) {
          selecting_ = true;
          selectFirst_ = model_.EntryAt(pressPoint_.y + top_);
        }
        if (selecting_) {
          // The pointer is clamped into the client area (capture delivers moves from outside it),
          // so dragging past an edge selects up to the entry at that edge.
          const int entry = model_.EntryAt(std::clamp<int>(point.y, 0, ClientHeight() - 1) + top_);
          if (entry >= 0) selectLast_ = entry;
          // A press below the last entry left selectFirst_ at -1, so the selection then starts
          // where the drag is.
          if (selectFirst_ < 0) selectFirst_ = selectLast_;
          InvalidateRect(Handle(), nullptr, FALSE);
        }
      }
      MouseAt(point);
      return 0;
    }
    case WM_MOUSELEAVE:
      pointerInside_ = false;
      SetHover(-1, -1);
      return 0;
    case WM_SETCURSOR:
      if (LOWORD(lParam) == HTCLIENT) {
        // Only the client area gets the hand or the arrow; other hit areas fall through to the
        // default handling.
        SetCursor(LoadCursorW(nullptr, hoverLink_ >= 0 ? IDC_HAND : IDC_ARROW));
        return TRUE;
      }
      break;
    case WM_LBUTTONDOWN:
      SetFocus(Handle());
      // Capture keeps the moves and the release coming while the pointer is outside the view.
      SetCapture(Handle());
      pressed_ = true;
      selecting_ = false;
      pressPoint_ = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      // A new press clears any earlier selection.
      if (selectFirst_ >= 0) {
        selectFirst_ = selectLast_ = -1;
        InvalidateRect(Handle(), nullptr, FALSE);
      }
      return 0;
    case WM_LBUTTONUP: {
      ReleaseCapture();
      const bool wasSelecting = selecting_;
      pressed_ = selecting_ = false;
      if (wasSelecting) {
        CopySelection();  // the selection goes to the clipboard on release
        return 0;
      }
      int entry = -1, link = -1;
      // A press and release without a drag is a click: the link under the release point, if any,
      // is passed by name to OnLink.
      if (LinkUnder({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, entry, link) && OnLink) {
        OnLink(model_.Entries()[static_cast<std::size_t>(entry)].markup.links[static_cast<std::size_t>(link)].name);
      }
      return 0;
    }
    // What a screen reader reads: the entries as they show, without markup.
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(Cp950ToWide(model_.Text()).size());
    case WM_GETTEXT: {
      if (wParam == 0 || lParam == 0) return 0;
      const std::wstring text = Cp950ToWide(model_.Text());
      // wParam is the buffer's size in characters, terminator included, so the text is cut to
      // wParam - 1; the returned count leaves the terminator out.
      const std::size_t count = std::min<std::size_t>(text.size(), wParam - 1);
      auto* buffer = reinterpret_cast<wchar_t*>(lParam);
      std::copy_n(text.data(), count, buffer);
      buffer[count] = L'\0';
      return static_cast<LRESULT>(count);
    }
    case WM_CONTEXTMENU: {
      HMENU menu = CreatePopupMenu();
      AppendMenuW(menu, MF_STRING, kClearCommand, Cp950ToWide(text::kMenuClear).c_str());
      int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
      // The point -1, -1 means the menu was opened from the keyboard, so it opens at the cursor
      // instead.
      if (x == -1 && y == -1) {
        POINT cursor{};
        GetCursorPos(&cursor);
        x = cursor.x;
        y = cursor.y;
      }
      const UINT chosen = static_cast<UINT>(
          TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, x, y, 0, Handle(), nullptr));
      DestroyMenu(menu);
      if (chosen == kClearCommand) Clear();
      return 0;
    }
    default:
      break;
  }
  return Window::HandleMessage(message, wParam, lParam);
}

}  // namespace ravo
