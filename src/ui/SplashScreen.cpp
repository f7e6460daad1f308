/*
 * Shows the splash as a modal popup built in code. Build loads the picture and the font, places
 * the check box, its label and the notice, centres the window and starts the close timer. The
 * procedure paints the picture, colours the labels on a blue brush, and toggles the box when its
 * label is clicked. It closes on the timer, a click on the picture or Esc. SplashState lives on
 * RunSplashScreen's stack and reaches the procedure through WM_INITDIALOG and DWLP_USER, so
 * earlier messages see no state.
 */
#include "ui/SplashScreen.h"

#include <string>

#include "core/Constants.h"
#include "core/Texts.h"
#include "platform/win32/Wide.h"
#include "ui/GdiObject.h"
#include "ui/Pictures.h"
#include "ui/PixelDialog.h"

namespace ravo {

namespace {

constexpr int kCheckBox1 = 1001, kLabel2 = 1002;
constexpr UINT_PTR kCloseTimer = 1;
// Milliseconds: the 5 seconds before the splash closes by itself.
constexpr UINT kCloseAfter = 5000;

struct SplashState {
  int dpi;
  Bitmap picture;
  GdiObject<HFONT> font;
  GdiObject<HBRUSH> blue;
  HWND label1 = nullptr, label2 = nullptr, checkBox = nullptr;
  // At 120 DPI, 21 design pixels become MulDiv(21, 120, 96) = 26.
  int Scale(int design) const { return MulDiv(design, dpi, 96); }
};

HWND Child(HWND dialog, const wchar_t* kind, const std::wstring& text, DWORD style, int id, HFONT font) {
  // Created at zero size; Build sizes each control with MoveWindow once its text has been
  // measured.
  HWND child = CreateWindowExW(0, kind, text.c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, dialog,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
  // FALSE asks for no redraw while the dialog is still being built.
  SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  return child;
}

void Build(HWND dialog, SplashState& state, HWND owner) {
  const auto s = [&](int design) { return state.Scale(design); };
  state.picture = LoadSplash(GetModuleHandleW(nullptr), MulDiv(100, state.dpi, 96));
  // A negative height asks for the character height, so the text is 11 design pixels tall before
  // scaling.
  state.font = GdiObject<HFONT>(CreateFontW(-s(11), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                            OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH,
                                            L"MS Sans Serif"));
  state.blue = GdiObject<HBRUSH>(CreateSolidBrush(RGB(0, 45, 102)));
  const int width = s(kSplashSize.cx), height = s(kSplashSize.cy);
  // The box 21 pixels above the bottom, its text right of it; the notice
  // right-aligned 5 pixels from the edge, 2 pixels lower than the box.
  const int boxTop = height - s(21);
  // The box has no text of its own; the label beside it carries the text and is coloured
  // separately.
  state.checkBox = Child(dialog, L"BUTTON", L"", BS_AUTOCHECKBOX | WS_TABSTOP, kCheckBox1, state.font.Get());
  MoveWindow(state.checkBox, s(8), boxTop, s(13), s(13), FALSE);
  const std::wstring hide = Cp950ToWide(text::kSplashHide);
  const SIZE hideSize = TextSize(dialog, state.font.Get(), hide);
  state.label2 = Child(dialog, L"STATIC", hide, SS_LEFT | SS_NOTIFY | SS_NOPREFIX, kLabel2, state.font.Get());
  // The label starts right of the 13-pixel box after a 3-pixel gap: at 96 DPI, at x = 8 + 13 + 3 =
  // 24.
  MoveWindow(state.label2, s(8) + s(13) + s(3), boxTop, hideSize.cx, hideSize.cy, FALSE);
  const std::wstring notice = Cp950ToWide(std::string(kOwnershipNotice) + std::string(kVersion));
  const SIZE noticeSize = TextSize(dialog, state.font.Get(), notice);
  state.label1 = Child(dialog, L"STATIC", notice, SS_RIGHT | SS_NOPREFIX, -1, state.font.Get());
  // Its left edge is the width less 5 and less the text's width, so the text ends 5 pixels from
  // the right.
  MoveWindow(state.label1, width - s(5) - noticeSize.cx, boxTop + s(2), noticeSize.cx, noticeSize.cy, FALSE);

  RECT frame{0, 0, width, height};
  // The client size grows by whatever frame the dialog's styles add, giving the outer window size.
  AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(dialog, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongPtrW(dialog, GWL_EXSTYLE)));
  RECT around{};
  // Centred on a visible owner, otherwise on the work area: an owner 800 wide at x 100 and a
  // window 400 wide give x = 100 + (800 - 400) / 2 = 300.
  if (!owner || !IsWindowVisible(owner) || !GetWindowRect(owner, &around)) {
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &around, 0);
  }
  const int outerWidth = frame.right - frame.left, outerHeight = frame.bottom - frame.top;
  // HWND_TOPMOST keeps the splash above other windows.
  SetWindowPos(dialog, HWND_TOPMOST, around.left + (around.right - around.left - outerWidth) / 2,
               around.top + (around.bottom - around.top - outerHeight) / 2, outerWidth, outerHeight, 0);
  SetTimer(dialog, kCloseTimer, kCloseAfter, nullptr);
}

void Close(HWND dialog) {
  KillTimer(dialog, kCloseTimer);
  // IDOK means the box was ticked; RunSplashScreen turns that into true.
  EndDialog(dialog, IsDlgButtonChecked(dialog, kCheckBox1) == BST_CHECKED ? IDOK : IDCANCEL);
}

INT_PTR CALLBACK Procedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // Null until WM_INITDIALOG stores the pointer, hence the checks below.
  auto* state = reinterpret_cast<SplashState*>(GetWindowLongPtrW(dialog, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG:
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      Build(dialog, *reinterpret_cast<SplashState*>(lParam), GetWindow(dialog, GW_OWNER));
      return TRUE;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(dialog, &paint);
      if (state && state->picture) {
        HDC source = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(source, state->picture.Get());
        BITMAP info{};
        GetObjectW(state->picture.Get(), sizeof info, &info);
        // The bitmap is copied at its own size to the client's top-left corner.
        BitBlt(dc, 0, 0, info.bmWidth, info.bmHeight, source, 0, 0, SRCCOPY);
        SelectObject(source, old);
        DeleteDC(source);
      }
      EndPaint(dialog, &paint);
      // A dialog procedure returns its result through DWLP_MSGRESULT; TRUE says the message was
      // handled.
      SetWindowLongPtrW(dialog, DWLP_MSGRESULT, 0);
      return TRUE;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
      if (!state) return FALSE;
      HDC dc = reinterpret_cast<HDC>(wParam);
      const HWND control = reinterpret_cast<HWND>(lParam);
      SetBkMode(dc, TRANSPARENT);
      // The hide label is drawn in the button face colour and the other controls in white, each on
      // the blue brush returned below.
      SetTextColor(dc, control == state->label2 ? GetSysColor(COLOR_BTNFACE) : RGB(255, 255, 255));
      return reinterpret_cast<INT_PTR>(state->blue.Get());
    }
    // Clicks on a child control go to that control, so a left button release reaching the dialog
    // comes from the picture area.
    case WM_LBUTTONUP:  // a click on the picture
    case WM_TIMER:
      Close(dialog);
      return TRUE;
    case WM_COMMAND:
      // SS_NOTIFY makes the hide label send STN_CLICKED, so clicking its text toggles the box as a
      // caption would.
      if (LOWORD(wParam) == kLabel2 && HIWORD(wParam) == STN_CLICKED && state) {
        const bool checked = IsDlgButtonChecked(dialog, kCheckBox1) == BST_CHECKED;
        CheckDlgButton(dialog, kCheckBox1, checked ? BST_UNCHECKED : BST_CHECKED);
        return TRUE;
      }
      // Esc arrives as IDCANCEL and closes the splash as the timer does.
      if (LOWORD(wParam) == IDCANCEL) {
        Close(dialog);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

}  // namespace

bool RunSplashScreen(HWND owner, int dpi) {
  // Only the DPI is given; Build fills in the picture, the font and the brush.
  SplashState state{dpi, {}, {}, {}};
  return RunPixelDialog<&Procedure>(owner, WS_POPUP, WS_EX_TOPMOST, reinterpret_cast<LPARAM>(&state)) == IDOK;
}

}  // namespace ravo
