/*
 * Builds dialogs in code: runs an empty template, creates child controls at pixel positions with a
 * given font, measures text and makes pixel-height fonts. DialogLinks turns static labels into
 * links. Add subclasses each label with LinkProcedure, which swaps between the plain and the
 * underlined font as the pointer enters and leaves, and shows the hand cursor. Colour paints link
 * text blue.
 */
#include "ui/PixelDialog.h"

#include <commctrl.h>

#include <algorithm>

#include "platform/win32/Wide.h"

namespace ravo {

INT_PTR RunDialogFromEmptyTemplate(HWND owner, DWORD style, DWORD exStyle, DLGPROC procedure, LPARAM parameter) {
  // Three zero words after the header mean no menu, the default dialog class and an empty title.
  // alignas(4) keeps the template on a DWORD boundary. With no items and a zero size, the
  // procedure must create and size everything itself.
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
  // WS_CHILD and WS_VISIBLE are always added, and the child's id travels in the menu argument.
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
  // The previous object goes back into the DC before the DC is released.
  SelectObject(dc, old);
  ReleaseDC(window, dc);
  return size;
}

namespace {

constexpr UINT_PTR kLinkSubclass = 0x4C4B;  // a link label watched for the pointer

}  // namespace

// Unsubclasses the labels that are still alive, so LinkProcedure never runs with a pointer to a
// destroyed DialogLinks. Labels already destroyed left the list in WM_NCDESTROY.
DialogLinks::~DialogLinks() {
  for (HWND label : links_) {
    if (IsWindow(label)) RemoveWindowSubclass(label, &win32::Guarded<&DialogLinks::LinkProcedure>, kLinkSubclass);
  }
}

void DialogLinks::SetFonts(HFONT font, HFONT linkFont) {
  font_ = font;
  linkFont_ = linkFont;
  for (HWND label : links_) {
    SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(label == hovered_ ? linkFont : font), TRUE);
  }
}

void DialogLinks::Add(HWND label) {
  if (!label) return;
  links_.push_back(label);
  SetWindowSubclass(label, &win32::Guarded<&DialogLinks::LinkProcedure>, kLinkSubclass,
                    reinterpret_cast<DWORD_PTR>(this));
}

bool DialogLinks::Contains(HWND control) const {
  return control && std::find(links_.begin(), links_.end(), control) != links_.end();
}

INT_PTR DialogLinks::Colour(HWND control, HDC dc) const {
  SetBkMode(dc, TRANSPARENT);
  // Only links turn blue, but every label gets a transparent background over the button-face
  // system brush.
  if (Contains(control)) SetTextColor(dc, RGB(0, 0, 255));
  return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_BTNFACE));
}

// The label under the pointer takes the underlined font, the one it left the
// plain one; each repaints.
void DialogLinks::SetHovered(HWND label) {
  if (label == hovered_) return;
  const HWND left = hovered_;
  hovered_ = label;
  if (left && font_) SendMessageW(left, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
  if (label && linkFont_) SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(linkFont_), TRUE);
  for (HWND changed : {left, label}) {
    if (changed) InvalidateRect(changed, nullptr, TRUE);
  }
}

LRESULT CALLBACK DialogLinks::LinkProcedure(HWND label, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                            DWORD_PTR self) {
  auto& links = *reinterpret_cast<DialogLinks*>(self);
  switch (message) {
    case WM_MOUSEMOVE:
      // Leave tracking is requested once on entering the label; the system ends it after posting
      // WM_MOUSELEAVE, and the next entry requests it again.
      if (links.hovered_ != label) {
        links.SetHovered(label);
        // Told when the pointer leaves the label.
        TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, label, 0};
        TrackMouseEvent(&track);
      }
      break;
    case WM_MOUSELEAVE:
      if (links.hovered_ == label) links.SetHovered(nullptr);
      break;
    case WM_SETCURSOR:
      SetCursor(LoadCursorW(nullptr, IDC_HAND));
      // Returning TRUE keeps the default handling from resetting the cursor.
      return TRUE;
    case WM_NCDESTROY:
      if (links.hovered_ == label) links.hovered_ = nullptr;
      // This is the last message the label gets, so it leaves the list and its subclass, and
      // neither the destructor nor SetFonts touches a dead window.
      links.links_.erase(std::remove(links.links_.begin(), links.links_.end(), label), links.links_.end());
      RemoveWindowSubclass(label, &win32::Guarded<&DialogLinks::LinkProcedure>, kLinkSubclass);
      break;
    default:
      break;
  }
  return DefSubclassProc(label, message, wParam, lParam);
}

HFONT CreatePixelFont(int pixels, bool underline, const wchar_t* face) {
  // A negative height asks for a character height of `pixels` rather than a cell height.
  return CreateFontW(-pixels, 0, 0, 0, FW_NORMAL, FALSE, underline, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                     CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, face);
}

}  // namespace ravo
