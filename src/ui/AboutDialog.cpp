/*
 * Builds and runs the modal about box, placing every control in code from design pixels at 96 dpi
 * scaled to the screen's dpi. RunAboutDialog keeps an AboutState on its stack and hands its
 * address to the dialog. The procedure stores that address in DWLP_USER at WM_INITDIALOG, and
 * Build then creates the fonts, logo and labels and sizes the window to its texts. Later messages
 * read the same state to draw the logo, to colour the links registered with DialogLinks, and to
 * pass a clicked link's address, chosen by AddressOf, to the caller's openUrl.
 */
#include "ui/AboutDialog.h"

#include <algorithm>
#include <array>
#include <vector>

#include "core/Constants.h"
#include "platform/win32/Wide.h"
#include "ui/GdiObject.h"
#include "ui/Pictures.h"
#include "ui/PixelDialog.h"

namespace ravo {

namespace {

// Control ids of the owner-drawn logo and of the three clickable names; WM_COMMAND and WM_DRAWITEM
// tell the controls apart by them.
constexpr int kImage1 = 1001, kCreditLink = 1002, kMakerLink = 1003, kServiceLink = 1004;
// The design: client area 351 x 230; the bottom line and its rule are
// anchored to the bottom edge.
constexpr int kDesignHeight = 230;

// Lives on RunAboutDialog's stack for the whole modal run, so the pointer to the caller's openUrl
// and the GDI objects stay valid while the dialog can use them.
struct AboutState {
  int dpi;
  const std::function<void(const std::string&)>* openUrl;
  GdiObject<HFONT> font, linkFont, titleFont;
  Bitmap logo;
  DialogLinks links;  // the logo, the credit name and the two names of the notice
  // Turns design pixels into screen pixels with MulDiv: at 144 dpi, 8 becomes 12 and 230 becomes
  // 345.
  int Scale(int design) const { return MulDiv(design, dpi, 96); }
};

// A label sized to its text; links notify their clicks.
HWND Label(HWND dialog, HFONT font, std::string_view text, int id, int x, int y) {
  // The control is made exactly as large as its text measured in that font, so the next piece can
  // start at its right edge; a positive id also adds SS_NOTIFY so that clicks arrive as
  // STN_CLICKED.
  const SIZE size = TextSize(dialog, font, Cp950ToWide(std::string(text)));
  return AddControl(dialog, L"STATIC", std::string(text), SS_LEFT | SS_NOPREFIX | (id > 0 ? SS_NOTIFY : 0), id, x, y,
                    size.cx, size.cy, font);
}

// MapWindowPoints converts the control's screen rectangle into the dialog's client coordinates,
// treating the RECT as its two corner points.
RECT BoundsIn(HWND dialog, HWND control) {
  RECT bounds{};
  GetWindowRect(control, &bounds);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&bounds), 2);
  return bounds;
}

void Build(HWND dialog, AboutState& state) {
  const auto s = [&](int design) { return state.Scale(design); };
  state.font = GdiObject<HFONT>(CreatePixelFont(s(11), false, L"MS Sans Serif"));
  state.linkFont = GdiObject<HFONT>(CreatePixelFont(s(11), true, L"MS Sans Serif"));
  state.titleFont = GdiObject<HFONT>(CreatePixelFont(s(27), false, L"Arial"));
  // The logo is loaded at 100 pixels scaled by dpi; DrawLogo paints it at the bitmap's own size.
  state.logo = LoadLogo(GetModuleHandleW(nullptr), MulDiv(100, state.dpi, 96));
  const HFONT font = state.font.Get();
  state.links.SetFonts(font, state.linkFont.Get());

  // 1. The version after the caption and the title.
  SetWindowTextW(dialog, Cp950ToWide(std::string(kAboutCaptionPrefix) + std::string(kVersion)).c_str());
  // Owner-drawn so that DrawLogo paints it; SS_NOTIFY makes the logo clickable like the links.
  AddControl(dialog, L"STATIC", "", SS_OWNERDRAW | SS_NOTIFY, kImage1, s(8), s(8), s(kLogoSize.cx), s(kLogoSize.cy),
             font);
  state.links.Add(GetDlgItem(dialog, kImage1));
  // The title ends above the rule under it, whatever the face's line height.
  const HWND title =
      Label(dialog, state.titleFont.Get(), std::string(kApplicationTitlePrefix) + std::string(kVersion), -1, s(88), s(8));
  // The title's height is capped at s(40) - s(8), the gap from its top down to the rule at s(40);
  // at 144 dpi that is 60 - 12 = 48 pixels.
  const RECT titleBounds = BoundsIn(dialog, title);
  MoveWindow(title, titleBounds.left, titleBounds.top, titleBounds.right - titleBounds.left,
             std::min<int>(titleBounds.bottom - titleBounds.top, s(40) - s(8)), FALSE);

  // 2. The credit names in one column after the second line's role.
  Label(dialog, font, kCreditRole1, -1, s(80), s(48));
  const HWND role2 = Label(dialog, font, kCreditRole2, -1, s(80), s(64));
  // Both names start where the second role label ends, so the column clears that role's text
  // whatever its width.
  const int namesLeft = BoundsIn(dialog, role2).right;
  state.links.Add(Label(dialog, font, kCreditName1, kCreditLink, namesLeft, s(48)));
  Label(dialog, font, kCreditName2, -1, namesLeft, s(64));

  // 3. The bottom line, piece after piece (placed at the design height first).
  const std::array<std::pair<std::string_view, int>, 5> pieces{{{kAboutOwnership1, -1},
                                                                {kAboutMakerName, kMakerLink},
                                                                {kAboutOwnership2, -1},
                                                                {kAboutServiceName, kServiceLink},
                                                                {kAboutOwnership3, -1}}};
  std::vector<HWND> bottomLine;
  int x = s(80);
  // Each piece starts at the right edge of the one before, so after the loop x is the right edge
  // of the last piece.
  for (const auto& [text, id] : pieces) {
    const HWND label = Label(dialog, font, text, id, x, s(214));
    if (id > 0) state.links.Add(label);
    bottomLine.push_back(label);
    x = BoundsIn(dialog, label).right;
  }
  // 4. As wide as the bottom line and 5 pixels more.
  const int clientWidth = x + s(5);

  // 5. The thank-you text wrapped at 267 pixels; the window ends 30 pixels below it.
  const std::wstring thanks = Cp950ToWide(std::string(kAboutThanks));
  // With DT_CALCRECT, DrawTextW draws nothing: with the width fixed at s(267), it sets
  // wrapped.bottom to the height the word-wrapped text needs.
  RECT wrapped{0, 0, s(267), 0};
  {
    HDC dc = GetDC(dialog);
    HGDIOBJ old = SelectObject(dc, font);
    DrawTextW(dc, thanks.c_str(), static_cast<int>(thanks.size()), &wrapped, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    SelectObject(dc, old);
    ReleaseDC(dialog, dc);
  }
  AddControl(dialog, L"STATIC", std::string(kAboutThanks), SS_LEFT | SS_NOPREFIX, -1, s(80), s(88), s(267),
             wrapped.bottom, font);
  // At 96 dpi, a thank-you text 100 pixels high gives 88 + 100 + 30 = 218.
  const int clientHeight = s(88) + wrapped.bottom + s(30);

  // The rules, and what hangs from the bottom edge moved with it.
  const int grown = clientHeight - s(kDesignHeight);
  // The vertical rule leaves s(8) free at the top and at the bottom, whatever height the client
  // area has.
  AddControl(dialog, L"STATIC", "", SS_ETCHEDVERT, -1, s(72), s(8), s(2), clientHeight - s(16), font);
  AddControl(dialog, L"STATIC", "", SS_ETCHEDHORZ, -1, s(76), s(40), s(273), s(2), font);
  // grown may be negative: with clientHeight 218 at 96 dpi it is -12, so this rule sits at 188 and
  // the bottom line at 202 instead of 200 and 214.
  AddControl(dialog, L"STATIC", "", SS_ETCHEDHORZ, -1, s(76), s(200) + grown, s(273), s(2), font);
  for (HWND label : bottomLine) {
    const RECT bounds = BoundsIn(dialog, label);
    MoveWindow(label, bounds.left, bounds.top + grown, bounds.right - bounds.left, bounds.bottom - bounds.top, FALSE);
  }

  // The window around that client area, centred on the main window.
  RECT frame{0, 0, clientWidth, clientHeight};
  // Turns the wanted client size into the outer window size for the dialog's own styles, caption
  // included.
  AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(dialog, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongPtrW(dialog, GWL_EXSTYLE)));
  const int width = frame.right - frame.left, height = frame.bottom - frame.top;
  const HWND owner = GetWindow(dialog, GW_OWNER);
  RECT around{};
  // Without a visible owner whose rectangle can be read, the dialog is centred in the desktop work
  // area instead.
  if (!owner || !IsWindowVisible(owner) || !GetWindowRect(owner, &around)) {
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &around, 0);
  }
  SetWindowPos(dialog, nullptr, around.left + (around.right - around.left - width) / 2,
               around.top + (around.bottom - around.top - height) / 2, width, height, SWP_NOZORDER);
}

void DrawLogo(const DRAWITEMSTRUCT& item, const AboutState& state) {
  FillRect(item.hDC, &item.rcItem, GetSysColorBrush(COLOR_BTNFACE));
  // With no logo loaded, only the background is filled.
  if (!state.logo) return;
  BITMAP info{};
  GetObjectW(state.logo.Get(), sizeof info, &info);
  HDC source = CreateCompatibleDC(item.hDC);
  HGDIOBJ old = SelectObject(source, state.logo.Get());
  // AC_SRC_ALPHA blends by the bitmap's own per-pixel alpha over the button-face fill.
  const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  AlphaBlend(item.hDC, item.rcItem.left, item.rcItem.top, info.bmWidth, info.bmHeight, source, 0, 0, info.bmWidth,
             info.bmHeight, blend);
  SelectObject(source, old);
  DeleteDC(source);
}

// Maps a link's control id to the address handed to openUrl; kImage1 and kServiceLink both fall to
// the default.
std::string AddressOf(int id) {
  switch (id) {
    case kCreditLink:
      return "mailto:" + std::string(kCreditMail1);
    case kMakerLink:
      return std::string(kMakerWebSite);
    default:  // the logo and the service's name
      return std::string(kServiceWebSite);
  }
}

INT_PTR CALLBACK Procedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // Null until WM_INITDIALOG stores the state, so messages that arrive earlier are turned away by
  // the checks below.
  auto* state = reinterpret_cast<AboutState*>(GetWindowLongPtrW(dialog, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG:
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      Build(dialog, *reinterpret_cast<AboutState*>(lParam));
      // TRUE lets the dialog manager give the focus to its default control.
      return TRUE;
    case WM_DRAWITEM:
      if (!state || wParam != kImage1) return FALSE;
      DrawLogo(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam), *state);
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case kImage1:
        case kCreditLink:
        case kMakerLink:
        case kServiceLink:
          // Only a click acts, and other notifications of these statics are consumed; an empty
          // openUrl is skipped.
          if (HIWORD(wParam) == STN_CLICKED && state && *state->openUrl) (*state->openUrl)(AddressOf(LOWORD(wParam)));
          return TRUE;
        case IDOK:
        case IDCANCEL:
          // The dialog's result is the id of the command that closed it.
          EndDialog(dialog, LOWORD(wParam));
          return TRUE;
        default:
          return FALSE;
      }
    case WM_CTLCOLORSTATIC:
      if (!state) return FALSE;
      // DialogLinks picks the colours of the statics it was given, and its return value becomes
      // the message's result.
      return state->links.Colour(reinterpret_cast<HWND>(lParam), reinterpret_cast<HDC>(wParam));
    default:
      return FALSE;
  }
}

}  // namespace

void RunAboutDialog(HWND owner, int dpi, const std::function<void(const std::string&)>& openUrl) {
  AboutState state{dpi, &openUrl, {}, {}, {}, {}, {}};
  RunPixelDialog<&Procedure>(owner, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, WS_EX_TOOLWINDOW,
                             reinterpret_cast<LPARAM>(&state));
}

}  // namespace ravo
