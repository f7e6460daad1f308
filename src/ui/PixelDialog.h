// What the program's small dialogs share: a modal dialog from an empty
// template whose controls are placed in pixels when it opens, the child
// controls in the dialog's font, and the font of the design's pixel height.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "platform/win32/CrashGuard.h"

namespace ravo {

INT_PTR RunDialogFromEmptyTemplate(HWND owner, DWORD style, DWORD exStyle, DLGPROC procedure, LPARAM parameter);

// Runs the dialog modally, its procedure under the crash guard; `parameter`
// reaches WM_INITDIALOG.
template <DLGPROC procedure>
INT_PTR RunPixelDialog(HWND owner, DWORD style, DWORD exStyle, LPARAM parameter) {
  return RunDialogFromEmptyTemplate(owner, style, exStyle, &win32::Guarded<procedure>, parameter);
}

// A child control with the text (code page 950) in the font.
HWND AddControl(HWND dialog, const wchar_t* kind, const std::string& text, DWORD style, int id, int x, int y,
                int width, int height, HFONT font);

// The size of the text in the font, as the window's device draws it.
SIZE TextSize(HWND window, HFONT font, const std::wstring& text);

// The link labels of a dialog or window: blue, underlined while the pointer is
// over them, with the hand cursor.  Each label is watched for the pointer
// entering and leaving it and is given the underlined font meanwhile (a label
// draws in its own font, whatever its parent selects while colouring it).
// The owner hands the links its WM_CTLCOLORSTATIC.
class DialogLinks {
 public:
  DialogLinks() = default;
  ~DialogLinks();
  DialogLinks(const DialogLinks&) = delete;
  DialogLinks& operator=(const DialogLinks&) = delete;

  // The plain and the underlined font of the links (the owner keeps them).
  void SetFonts(HFONT font, HFONT linkFont);
  void Add(HWND label);
  bool Contains(HWND control) const;
  // Colours a link label blue (the rest keep the owner's colours): the brush.
  INT_PTR Colour(HWND control, HDC dc) const;
  // The link under the pointer, or none.
  HWND Hovered() const { return hovered_; }

 private:
  static LRESULT CALLBACK LinkProcedure(HWND label, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                        DWORD_PTR self);
  void SetHovered(HWND label);

  std::vector<HWND> links_;
  HWND hovered_ = nullptr;
  HFONT font_ = nullptr, linkFont_ = nullptr;
};

// 新細明體 (or another face) at a height in pixels.
HFONT CreatePixelFont(int pixels, bool underline = false, const wchar_t* face = L"\x65B0\x7D30\x660E\x9AD4");

}  // namespace ravo
