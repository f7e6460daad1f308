// What the program's small dialogs share: a modal dialog from an empty
// template whose controls are placed in pixels when it opens, the child
// controls in the dialog's font, and the font of the design's pixel height.
#pragma once

#include <windows.h>

#include <string>

namespace ravo {

// Runs the dialog modally; `parameter` reaches WM_INITDIALOG.
INT_PTR RunPixelDialog(HWND owner, DWORD style, DWORD exStyle, DLGPROC procedure, LPARAM parameter);

// A child control with the text (code page 950) in the font.
HWND AddControl(HWND dialog, const wchar_t* kind, const std::string& text, DWORD style, int id, int x, int y,
                int width, int height, HFONT font);

// 新細明體 (or another face) at a height in pixels.
HFONT CreatePixelFont(int pixels, bool underline = false, const wchar_t* face = L"\x65B0\x7D30\x660E\x9AD4");

}  // namespace ravo
