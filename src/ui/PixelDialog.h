// What the program's small dialogs share: a modal dialog from an empty
// template whose controls are placed in pixels when it opens, the child
// controls in the dialog's font, and the font of the design's pixel height.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace ravo {

// Runs the dialog modally; `parameter` reaches WM_INITDIALOG.
INT_PTR RunPixelDialog(HWND owner, DWORD style, DWORD exStyle, DLGPROC procedure, LPARAM parameter);

// A child control with the text (code page 950) in the font.
HWND AddControl(HWND dialog, const wchar_t* kind, const std::string& text, DWORD style, int id, int x, int y,
                int width, int height, HFONT font);

// The size of the text in the font, as the window's device draws it.
SIZE TextSize(HWND window, HFONT font, const std::wstring& text);

// The link labels of a dialog: blue, underlined while the pointer is over
// them, with the hand cursor.  The dialog procedure hands them its
// WM_CTLCOLORSTATIC and WM_SETCURSOR.
class DialogLinks {
 public:
  void Add(HWND label) { links_.push_back(label); }
  bool Contains(HWND control) const;
  // Colours a link label (the rest keep the dialog's colours): the brush.
  INT_PTR Colour(HWND control, HDC dc, HFONT font, HFONT linkFont) const;
  // True when the pointer is over a link (the hand is set and the result stored).
  bool SetCursor(HWND dialog, WPARAM wParam);

 private:
  std::vector<HWND> links_;
  HWND hovered_ = nullptr;
};

// 新細明體 (or another face) at a height in pixels.
HFONT CreatePixelFont(int pixels, bool underline = false, const wchar_t* face = L"\x65B0\x7D30\x660E\x9AD4");

}  // namespace ravo
