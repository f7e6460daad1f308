/*
 * Shows a modal prompt with one masked field and, on OK, hands the entry back in the run as CP950
 * bytes. RunPasswordDialog keeps a PromptState on its stack and passes its address to the dialog.
 * On WM_INITDIALOG, Procedure stores that address in the window and Build creates the controls,
 * sizes the window and centres it. While the prompt is open its handle sits in run.open.
 */
#include "ui/PasswordDialog.h"

#include <commctrl.h>

#include "core/Texts.h"
#include "platform/win32/Wide.h"
#include "ui/PixelDialog.h"

namespace ravo {

namespace {

constexpr int kEdit1 = 1001;

// Lives on RunPasswordDialog's stack for the whole dialog. Its font is deleted only after the
// dialog has ended, because the controls use it until then.
struct PromptState {
  PasswordDialogRun* run;
  HFONT font = nullptr;
  // Scales a size designed at 96 DPI: at 144 DPI, s(8) gives 12.
  int Scale(int design) const { return MulDiv(design, run->dpi, 96); }
};

// Client area 167 x 95: the request over two lines, the field, OK and Cancel.
void Build(HWND dialog, PromptState& state) {
  const auto s = [&](int design) { return state.Scale(design); };
  state.font = CreatePixelFont(s(12));
  AddControl(dialog, L"STATIC", text::kTrayPasswordPrompt, SS_LEFT | SS_NOPREFIX, -1, s(8), s(6), s(151), s(28),
        state.font);
  HWND edit = AddControl(dialog, WC_EDITW, "", ES_AUTOHSCROLL | ES_PASSWORD | WS_BORDER | WS_TABSTOP, kEdit1, s(8),
                    s(38), s(151), s(21), state.font);
  SendMessageW(edit, EM_SETPASSWORDCHAR, '*', 0);
  AddControl(dialog, WC_BUTTONW, text::kButtonOk, BS_DEFPUSHBUTTON | WS_TABSTOP, IDOK, s(8), s(65), s(73), s(25),
        state.font);
  AddControl(dialog, WC_BUTTONW, text::kButtonCancel, BS_PUSHBUTTON | WS_TABSTOP, IDCANCEL, s(86), s(65), s(73), s(25),
        state.font);
  RECT frame{0, 0, s(167), s(95)};
  // Grows the rectangle by the caption and frame that the dialog's styles add, so the client area
  // keeps its designed 167 x 95.
  AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(dialog, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongPtrW(dialog, GWL_EXSTYLE)));
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  const int width = frame.right - frame.left, height = frame.bottom - frame.top;
  // Centres on the work area: with a work area 1920 wide starting at 0 and a window 260 wide, the
  // left edge is (1920 - 260) / 2 = 830.
  SetWindowPos(dialog, HWND_TOP, work.left + (work.right - work.left - width) / 2,
               work.top + (work.bottom - work.top - height) / 2, width, height, 0);
  SetWindowTextW(dialog, L"Varnel Ravo");
  SetForegroundWindow(dialog);
}

INT_PTR CALLBACK Procedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* state = reinterpret_cast<PromptState*>(GetWindowLongPtrW(dialog, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG:
      state = reinterpret_cast<PromptState*>(lParam);
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      if (state->run->open) *state->run->open = dialog;
      Build(dialog, *state);
      SetFocus(GetDlgItem(dialog, kEdit1));
      // Returns FALSE because focus was already put on the field; TRUE would let the system choose
      // the focus itself.
      return FALSE;
    case WM_COMMAND:
      // Commands that arrive before WM_INITDIALOG find no state yet.
      if (!state) return FALSE;
      if (LOWORD(wParam) == IDOK) {
        HWND edit = GetDlgItem(dialog, kEdit1);
        const int length = GetWindowTextLengthW(edit);
        // The buffer leaves room for the terminator that GetWindowTextW writes, and resize then
        // drops it: for "abc" a 4-character buffer becomes a 3-character string.
        std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
        GetWindowTextW(edit, text.data(), length + 1);
        text.resize(static_cast<std::size_t>(length));
        state->run->password = WideToCp950(text);
        EndDialog(dialog, IDOK);
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
      }
      return FALSE;
    case WM_DESTROY:
      // Cleared so that the caller never holds the handle of a destroyed prompt.
      if (state && state->run->open) *state->run->open = nullptr;
      return FALSE;
    default:
      return FALSE;
  }
}

}  // namespace

bool RunPasswordDialog(PasswordDialogRun& run) {
  PromptState state{&run};
  const INT_PTR result = RunPixelDialog<&Procedure>(nullptr, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0,
                                                    reinterpret_cast<LPARAM>(&state));
  DeleteObject(state.font);
  return result == IDOK;
}

}  // namespace ravo
