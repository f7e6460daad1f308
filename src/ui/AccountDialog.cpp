/*
 * Builds and runs the modal account dialog, with every control placed in code from 96-dpi design
 * pixels. RunAccountDialog keeps a DialogState on its stack that points at the caller's
 * AccountDialogRun and passes it to the procedure. At WM_INITDIALOG the procedure stores that
 * state, publishes the dialog's handle through run->open until WM_DESTROY, and builds the
 * controls. Each edit re-runs InputRule, so OK is enabled only while both fields hold text; OK
 * copies the fields back into run, and the two links hand page addresses under the service's web
 * site to run->openUrl.
 */
#include "ui/AccountDialog.h"

#include <commctrl.h>

#include <algorithm>
#include <vector>

#include "core/Constants.h"
#include "core/Texts.h"
#include "platform/win32/Wide.h"
#include "ui/PixelDialog.h"

namespace ravo {

namespace {

// Ids of the two edit fields and the two link labels.
constexpr int kEdit1 = 1001, kEdit2 = 1002, kLabel4 = 1003, kLabel6 = 1004;

// The fonts are raw handles; RunAccountDialog deletes them after the dialog has ended.
struct DialogState {
  AccountDialogRun* run;
  HFONT font = nullptr, linkFont = nullptr;
  HWND label4 = nullptr, label6 = nullptr;
  DialogLinks links;
  int Scale(int design) const { return MulDiv(design, run->dpi, 96); }
};

void Build(HWND dialog, DialogState& state) {
  const int fontHeight = state.Scale(12);
  state.font = CreatePixelFont(fontHeight);
  state.linkFont = CreatePixelFont(fontHeight, true);
  const auto s = [&](int design) { return state.Scale(design); };
  const int lineHeight = s(14);
  state.links.SetFonts(state.font, state.linkFont);
  // A row of labels, each after the one before; the right edge of the longest.
  int linesRight = 0;
  // Lays out one row of labels left to right from s(8), each as wide as its text plus one pixel,
  // and returns them in order so that a caller can pick a link out by index. An id of 0 means a
  // plain label with control id -1.
  auto line = [&](int y, const std::vector<std::pair<std::string, int>>& pieces) {
    int x = s(8);
    std::vector<HWND> made;
    for (const auto& [text, id] : pieces) {
      const int width = TextSize(dialog, state.font, Cp950ToWide(text)).cx + 1;
      made.push_back(AddControl(dialog, L"STATIC", text, SS_LEFT | SS_NOPREFIX | (id ? SS_NOTIFY : 0), id ? id : -1, x,
                           s(y), width, lineHeight, state.font));
      x += width;
    }
    // At 96 dpi, a row whose labels measure 120 and 90 pixels (121 and 91 with the extra pixel)
    // ends at 8 + 121 + 91 = 220.
    linesRight = std::max(linesRight, x);
    return made;
  };
  line(8, {{text::kUserLine1, 0}});
  line(22, {{text::kUserLine2, 0}});
  // Index 1 is the middle piece, the only one in this row with an id.
  state.label4 = line(36, {{text::kUserLine3, 0}, {text::kLabelBugsLink, kLabel4}, {text::kUserNewAccountTail, 0}})[1];
  line(50, {{text::kUserLine4, 0}});
  // Here the link is the first piece, index 0.
  state.label6 = line(64, {{text::kLabelBugsLink, kLabel6}, {text::kUserForgotTail, 0}})[0];
  state.links.Add(state.label4);
  state.links.Add(state.label6);
  line(93, {{text::kUserName, 0}});
  line(116, {{text::kUserPassword, 0}});
  AddControl(dialog, WC_EDITW, state.run->username, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, kEdit1, s(88), s(88),
        s(121), s(21), state.font);
  HWND edit2 = AddControl(dialog, WC_EDITW, state.run->password, ES_AUTOHSCROLL | ES_PASSWORD | WS_BORDER | WS_TABSTOP,
                     kEdit2, s(88), s(112), s(121), s(21), state.font);
  // The password field shows '*' for each character.
  SendMessageW(edit2, EM_SETPASSWORDCHAR, '*', 0);
  // OK starts disabled; InputRule enables it once both fields have text.
  AddControl(dialog, WC_BUTTONW, text::kButtonOk, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_DISABLED, IDOK, s(32), s(144),
        s(75), s(25), state.font);
  AddControl(dialog, WC_BUTTONW, text::kButtonCancel, BS_PUSHBUTTON | WS_TABSTOP, IDCANCEL, s(112), s(144), s(75),
        s(25), state.font);

  // Client area 219 x 172, wider when a line of text needs more (with the
  // font of this screen the third line does): the lines keep the margin of
  // their left edge on the right too.  Centred on the owner.
  RECT frame{0, 0, std::max(s(219), linesRight + s(8)), s(172)};
  // With linesRight at 220 on a 96-dpi screen, the client width is max(219, 228) = 228.
  AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(dialog, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongPtrW(dialog, GWL_EXSTYLE)));
  const int width = frame.right - frame.left, height = frame.bottom - frame.top;
  RECT owner{};
  // A missing, hidden or unreadable owner makes the dialog centre on the desktop work area
  // instead.
  if (!state.run->owner || !IsWindowVisible(state.run->owner) || !GetWindowRect(state.run->owner, &owner)) {
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &owner, 0);
  }
  SetWindowPos(dialog, nullptr, owner.left + (owner.right - owner.left - width) / 2,
               owner.top + (owner.bottom - owner.top - height) / 2, width, height, SWP_NOZORDER);
  SetWindowTextW(dialog, L"Varnel Ravo");
}

// OK only with both fields filled in.
void InputRule(HWND dialog) {
  const bool complete = GetWindowTextLengthW(GetDlgItem(dialog, kEdit1)) > 0 &&
                        GetWindowTextLengthW(GetDlgItem(dialog, kEdit2)) > 0;
  EnableWindow(GetDlgItem(dialog, IDOK), complete);
}

std::string TextOf(HWND dialog, int id) {
  // The buffer has one more character for the terminator GetDlgItemTextW writes, and is then cut
  // back to the text's length.
  const int length = GetWindowTextLengthW(GetDlgItem(dialog, id));
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  GetDlgItemTextW(dialog, id, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(length));
  return WideToCp950(text);
}

INT_PTR CALLBACK Procedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* state = reinterpret_cast<DialogState*>(GetWindowLongPtrW(dialog, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG:
      state = reinterpret_cast<DialogState*>(lParam);
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      // Publishing the handle lets code outside the modal loop reach the open dialog; WM_DESTROY
      // clears it again.
      if (state->run->open) *state->run->open = dialog;
      Build(dialog, *state);
      InputRule(dialog);
      SetFocus(GetDlgItem(dialog, kEdit1));
      // Returns FALSE because the focus was already set to the first field here; TRUE would let
      // the dialog manager move it.
      return FALSE;
    case WM_COMMAND:
      if (!state) return FALSE;
      switch (LOWORD(wParam)) {
        case kEdit1:
        case kEdit2:
          // Each change re-checks the rule, so OK follows the fields as they are typed or cleared.
          if (HIWORD(wParam) == EN_CHANGE) InputRule(dialog);
          return TRUE;
        case kLabel4:
        case kLabel6:
          if (HIWORD(wParam) == STN_CLICKED && state->run->openUrl) {
            // Both links open a page under the service's web site: the new-account page for the
            // first label, the forgotten-password page for the second.
            state->run->openUrl(std::string(kServiceWebSite) +
                                std::string(LOWORD(wParam) == kLabel4 ? kNewAccountPage : kForgottenPasswordPage));
          }
          return TRUE;
        case IDOK:
          // IDOK is ignored while the button is disabled, whatever sent the command, so empty
          // fields are never accepted.
          if (!IsWindowEnabled(GetDlgItem(dialog, IDOK))) return TRUE;
          state->run->username = TextOf(dialog, kEdit1);
          state->run->password = TextOf(dialog, kEdit2);
          // The entries are written to run only on OK; Cancel leaves username and password as they
          // were.
          EndDialog(dialog, IDOK);
          return TRUE;
        case IDCANCEL:
          EndDialog(dialog, IDCANCEL);
          return TRUE;
        default:
          return FALSE;
      }
    case WM_CTLCOLORSTATIC:
      if (!state) return FALSE;
      return state->links.Colour(reinterpret_cast<HWND>(lParam), reinterpret_cast<HDC>(wParam));
    case WM_DESTROY:
      if (state && state->run->open) *state->run->open = nullptr;
      return FALSE;
    default:
      return FALSE;
  }
}

}  // namespace

bool RunAccountDialog(AccountDialogRun& run) {
  DialogState state{};
  state.run = &run;
  const INT_PTR result = RunPixelDialog<&Procedure>(run.owner, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
                                                    WS_EX_TOOLWINDOW, reinterpret_cast<LPARAM>(&state));
  // The fonts Build created are deleted only after the dialog and its controls are gone.
  DeleteObject(state.font);
  DeleteObject(state.linkFont);
  // Cancel, closing the window, and a failure to create the dialog all give false.
  return result == IDOK;
}

}  // namespace ravo
