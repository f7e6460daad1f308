#include "ui/PixelDialog.h"

#include <algorithm>

#include "platform/win32/Wide.h"

namespace ravo {

INT_PTR RunPixelDialog(HWND owner, DWORD style, DWORD exStyle, DLGPROC procedure, LPARAM parameter) {
  struct alignas(4) Template {
    DLGTEMPLATE header;
    WORD menu = 0, windowClass = 0, title = 0;
  } dialogTemplate{};
  dialogTemplate.header.style = style;
  dialogTemplate.header.dwExtendedStyle = exStyle;
  return DialogBoxIndirectParamW(GetModuleHandleW(nullptr), &dialogTemplate.header, owner, procedure, parameter);
}

HWND AddControl(HWND dialog, const wchar_t* kind, const std::string& text, DWORD style, int id, int x, int y,
                int width, int height, HFONT font) {
  HWND child = CreateWindowExW(0, kind, Cp950ToWide(text).c_str(), WS_CHILD | WS_VISIBLE | style, x, y, width,
                               height, dialog, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                               GetModuleHandleW(nullptr), nullptr);
  SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  return child;
}

SIZE TextSize(HWND window, HFONT font, const std::wstring& text) {
  HDC dc = GetDC(window);
  HGDIOBJ old = SelectObject(dc, font);
  SIZE size{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  SelectObject(dc, old);
  ReleaseDC(window, dc);
  return size;
}

bool DialogLinks::Contains(HWND control) const {
  return control && std::find(links_.begin(), links_.end(), control) != links_.end();
}

INT_PTR DialogLinks::Colour(HWND control, HDC dc, HFONT font, HFONT linkFont) const {
  SetBkMode(dc, TRANSPARENT);
  if (Contains(control)) {
    SetTextColor(dc, RGB(0, 0, 255));
    SelectObject(dc, control == hovered_ ? linkFont : font);
  }
  return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_BTNFACE));
}

bool DialogLinks::SetCursor(HWND dialog, WPARAM wParam) {
  const HWND under = reinterpret_cast<HWND>(wParam);
  const HWND link = Contains(under) ? under : nullptr;
  if (link != hovered_) {
    if (hovered_) InvalidateRect(hovered_, nullptr, TRUE);
    hovered_ = link;
    if (link) InvalidateRect(link, nullptr, TRUE);
  }
  if (!link) return false;
  ::SetCursor(LoadCursorW(nullptr, IDC_HAND));
  SetWindowLongPtrW(dialog, DWLP_MSGRESULT, TRUE);
  return true;
}

HFONT CreatePixelFont(int pixels, bool underline, const wchar_t* face) {
  return CreateFontW(-pixels, 0, 0, 0, FW_NORMAL, FALSE, underline, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                     CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, face);
}

}  // namespace ravo
