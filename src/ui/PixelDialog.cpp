#include "ui/PixelDialog.h"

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

HFONT CreatePixelFont(int pixels, bool underline, const wchar_t* face) {
  return CreateFontW(-pixels, 0, 0, 0, FW_NORMAL, FALSE, underline, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                     CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, face);
}

}  // namespace ravo
