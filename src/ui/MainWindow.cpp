#include "ui/MainWindow.h"

#include <commctrl.h>

#include <windowsx.h>

#include <algorithm>
#include <cstring>

#include "app/Program.h"
#include "core/Constants.h"
#include "core/Texts.h"
#include "platform/Loop.h"
#include "platform/Shell.h"
#include "platform/win32/Wide.h"
#include "ui/AboutDialog.h"
#include "ui/AccountDialog.h"
#include "ui/OptionsDialog.h"
#include "ui/PasswordDialog.h"
#include "ui/Pictures.h"
#include "ui/Resources.h"
#include "ui/SplashScreen.h"

namespace ravo {

namespace {

RECT Rect(const TRect& rect) { return {rect.left, rect.top, rect.Right(), rect.Bottom()}; }  // as Windows has it

// A control made with its text, number and place in one step (each later
// message to set them costs the start a little).
HWND CreateChild(const wchar_t* className, const std::string& text, DWORD style, HWND parent, HFONT font, int id = 0,
                 const TRect& place = {}) {
  HWND child = CreateWindowExW(0, className, Cp950ToWide(text).c_str(), WS_CHILD | WS_VISIBLE | style, place.left,
                               place.top, place.width, place.height, parent,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
  SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  return child;
}

// The program's icon at the system's size for the big or the small icon.
HICON ProgramIcon(WPARAM which) {
  return SharedProgramIcon(GetModuleHandleW(nullptr), GetSystemMetrics(which == ICON_BIG ? SM_CXICON : SM_CXSMICON));
}

// The top left corner of a window of that size centred on the screen's work area.
POINT CentredOnWorkArea(int width, int height) {
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  return {work.left + (work.right - work.left - width) / 2, work.top + (work.bottom - work.top - height) / 2};
}

// A child moved only when its place changes: every move costs a round of
// window messages, and most layouts leave most controls where they stand.
void MoveChild(HWND parent, HWND control, int x, int y, int width, int height) {
  if (!control) return;
  RECT now{};
  GetWindowRect(control, &now);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&now), 2);
  if (now.left == x && now.top == y && now.right - now.left == width && now.bottom - now.top == height) return;
  MoveWindow(control, x, y, width, height, TRUE);
}

// Unicode text on the clipboard.
void CopyToClipboard(const std::string& text) {
  const std::wstring wide = Cp950ToWide(text);
  if (!OpenClipboard(nullptr)) return;
  EmptyClipboard();
  const std::size_t bytes = (wide.size() + 1) * sizeof(wchar_t);
  if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes)) {
    std::memcpy(GlobalLock(memory), wide.c_str(), bytes);
    GlobalUnlock(memory);
    if (!SetClipboardData(CF_UNICODETEXT, memory)) GlobalFree(memory);
  }
  CloseClipboard();
}

}  // namespace

MainWindow::MainWindow(TGlobals& globals, TRavoGlobals& engine) : globals_(globals), engine_(engine) {}

MainWindow::~MainWindow() {
  controller_.reset();
  if (Handle()) DestroyWindow(Handle());
  if (font_) DeleteObject(font_);
  if (linkFont_) DeleteObject(linkFont_);
}

bool MainWindow::Create() {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  const std::wstring className = Cp950ToWide(std::string(kWindowClass));
  // The program's icon comes with the classes: given by message, each icon
  // would be converted for the window system once more.
  if (!RegisterClass(className.c_str(), ProgramIcon(ICON_BIG), ProgramIcon(ICON_SMALL))) return false;
  // The application's own window carries the application title, as the form
  // library's application window does; the main window is owned by it.
  const std::wstring applicationTitle = Cp950ToWide(std::string(kApplicationTitlePrefix) + std::string(kVersion));
  if (!application_.Create(applicationTitle)) return false;
  {
    HDC screen = GetDC(nullptr);
    dpi_ = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
  }
  layout_ = TWindowLayout(dpi_);
  // The controller exists before the window can be found by other processes,
  // so a message from them (a quit request) is never lost.
  controller_ = std::make_unique<TRavo>(engine_, *this);
  controller_->OpenUrl = [](const std::string& address) { OpenUrl(address); };
  // A sizeable tool window (small caption, close box only): the design
  // client area, 377 x 425 pixels, with a frame around it.
  constexpr DWORD kStyle = WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_CLIPCHILDREN;
  constexpr DWORD kExStyle = WS_EX_TOOLWINDOW;
  RECT outer{0, 0, layout_.Scale(TWindowLayout::kDesignClientWidth), layout_.Scale(TWindowLayout::kDesignClientHeight)};
  AdjustWindowRectEx(&outer, kStyle, FALSE, kExStyle);
  const std::wstring title = Cp950ToWide(DesktopWindowTitle());
  // Made where it first shows, unless a stored place moves it there: a move
  // costs the start more than working out the place.
  const int width = outer.right - outer.left, height = outer.bottom - outer.top;
  const POINT centre = CentredOnWorkArea(width, height);
  if (!Window::Create(className.c_str(), title.c_str(), kStyle, kExStyle, centre.x, centre.y, width, height,
                      application_.Handle())) {
    return false;
  }
  application_.SetMainWindow(Handle());
  // The shell's "TaskbarCreated", and a second start by the same user without
  // raised rights, reach a copy that runs elevated too.
  ChangeWindowMessageFilterEx(Handle(), TrayIcon::TaskbarCreatedMessage(), MSGFLT_ALLOW, nullptr);
  ChangeWindowMessageFilterEx(Handle(), kWmSecondInstance, MSGFLT_ALLOW, nullptr);
  // The controls are made in their places, worked out with the stored panel
  // height and a row of the usual height; once the list has measured its
  // row, the layout is made again and moves only what that changed.
  const int panelHeight = engine_.GetSplitter(layout_.Scale(TWindowLayout::kDesignPanelHeight));
  RECT client{};
  GetClientRect(Handle(), &client);
  auto arrange = [&](int rowHeight) {
    layout_.SetRowHeight(rowHeight);
    layout_.SetPanelHeight(panelHeight);
    layout_.Resize(client.right, client.bottom);
  };
  arrange(layout_.Scale(16));
  CreateControls();
  if (!console_.Create(Handle(), font_, dpi_, Rect(layout_.Console()))) return false;
  console_.SetImages(stateImages_.Get());
  console_.OnLink = [this](const std::string& name) {
    if (controller_) controller_->ConsoleLink(name);
  };
  console_.OnWheel = [this](WPARAM wParam, LPARAM lParam) {
    RouteWheel(wParam, lParam);
    return true;
  };

  // The layout at creation: the list keeps three rows, the console panel its
  // stored height.
  arrange(hostList_.MeasureRowHeight(layout_.Scale(16)));
  Layout();

  if (!controller_->FormCreate()) return false;
  PlaceAfter(label1_, label4_);
  return true;
}

// The window font (12 design pixels) and its underlined twin at the window's scale.
void MainWindow::CreateFonts() {
  const int fontHeight = -layout_.Scale(12);
  font_ = CreateFontW(fontHeight, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                      CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"\x65B0\x7D30\x660E\x9AD4");
  linkFont_ = CreateFontW(fontHeight, 0, 0, 0, FW_NORMAL, FALSE, TRUE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                          CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"\x65B0\x7D30\x660E\x9AD4");
}

// Moved to a screen of another scale: fonts, pictures and places made again
// for it, in the rectangle the system suggests.
void MainWindow::ChangeDpi(int dpi, const RECT& suggested) {
  const int panelHeight = MulDiv(layout_.PanelHeight(), dpi, dpi_);
  dpi_ = dpi;
  HFONT oldFont = font_, oldLinkFont = linkFont_;
  layout_ = TWindowLayout(dpi_);
  CreateFonts();
  for (HWND child = GetWindow(Handle(), GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  }
  stateImages_ = CreateStateImageList(GetModuleHandleW(nullptr), layout_.Scale(16));
  hostList_.SetImages(stateImages_.Get());
  console_.SetImages(stateImages_.Get());
  helpPicture_ = LoadHelpPicture(GetModuleHandleW(nullptr), layout_.Scale(16));
  SendMessageW(speedButton3_, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(helpPicture_.Get()));
  console_.SetFont(font_, dpi_);
  hostList_.SetFonts(font_, linkFont_);
  links_.SetFonts(font_, linkFont_);
  if (tooltip_) SendMessageW(tooltip_, TTM_SETMAXTIPWIDTH, 0, layout_.Scale(600));
  DeleteObject(oldFont);
  DeleteObject(oldLinkFont);
  layout_.SetRowHeight(hostList_.RowHeight(layout_.Scale(16)));
  layout_.SetPanelHeight(panelHeight);
  SetWindowPos(Handle(), nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
               suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
  RECT client{};
  GetClientRect(Handle(), &client);
  layout_.Resize(client.right, client.bottom);
  Layout();
}

void MainWindow::CreateControls() {
  CreateFonts();
  auto label = [&](const std::string& text, DWORD style = 0, int id = 0) {
    return CreateChild(L"STATIC", text, SS_LEFT | SS_NOPREFIX | style, Handle(), font_, id);
  };
  auto button = [&](const std::string& text, int id, const TRect& place) {
    return CreateChild(L"BUTTON", text, BS_PUSHBUTTON | WS_TABSTOP, Handle(), font_, id, place);
  };
  label4_ = label(text::kLabelAccount);
  label1_ = label("");
  button1_ = button(text::kButtonEdit, IDC_BUTTON1, layout_.Button1());
  label5_ = label(text::kLabelBugs);
  label6_ = label(text::kLabelBugsLink, SS_NOTIFY, IDC_LABEL6);
  links_.SetFonts(font_, linkFont_);
  links_.Add(label6_);
  label7_ = label(text::kLabelBugsTail);
  bevel1_ = CreateChild(L"STATIC", "", SS_ETCHEDHORZ, Handle(), font_, 0, layout_.Bevel());
  label8_ = label(text::kLabelCheck);
  label9_ = label(text::kLabelCheckRed);
  label10_ = label(".");
  // The state images at the size nearest to 16 pixels scaled.
  stateImages_ = CreateStateImageList(GetModuleHandleW(nullptr), layout_.Scale(16));
  hostList_.Create(Handle(), *controller_, font_, linkFont_, stateImages_.Get(), Rect(layout_.List()));
  hostList_.OnFocus = [this] { SetFocus(console_.Handle()); };
  tray_ = std::make_unique<TrayIcon>(Handle(), 1, kTrayMessage);
  tray_->SetIcon(ProgramIcon(ICON_SMALL));
  label2_ = label(text::kLabelAddress, SS_NOTIFY);
  label3_ = label("", SS_NOTIFY);
  // A flat button with the help picture.
  speedButton3_ = CreateChild(L"BUTTON", "", BS_PUSHBUTTON | BS_FLAT | BS_ICON, Handle(), font_, IDC_SPEEDBUTTON3,
                              layout_.HelpButton());
  helpPicture_ = LoadHelpPicture(GetModuleHandleW(nullptr), layout_.Scale(16));
  SendMessageW(speedButton3_, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(helpPicture_.Get()));
  button2_ = button(text::kButtonOptions, IDC_BUTTON2, layout_.Button2());

  AddHint(button1_, Cp950ToWide(text::kButtonEditHint));
  AddHint(label6_, Cp950ToWide(text::kBugsHint + std::string(kServiceWebSite) + std::string(kBugReportPage)));
  AddHint(speedButton3_, Cp950ToWide(text::kHelpHint));
  // The labels find their places in the first layout.
}

// A control's hint, kept until the tool tip is made and handed to it then.
void MainWindow::AddHint(HWND control, const std::wstring& text) {
  auto kept = std::find_if(hints_.begin(), hints_.end(), [&](const Hint& hint) { return hint.control == control; });
  if (kept == hints_.end()) kept = hints_.insert(hints_.end(), Hint{control, {}});
  kept->text = text;
  if (tooltip_) GiveHint(*kept);
}

void MainWindow::GiveHint(Hint& hint) {
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = Handle();
  tool.uId = reinterpret_cast<UINT_PTR>(hint.control);
  tool.lpszText = hint.text.data();
  SendMessageW(tooltip_, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

// The controls' tool tip is made once the start's first request has gone
// out (a message posted when the window first shows, so it comes before
// any input): nothing can point at a control before then, and each window
// made costs the start a few milliseconds.
void MainWindow::CreateHints() {
  if (tooltip_) return;
  tooltip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, 0, 0,
                             0, 0, Handle(), nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!tooltip_) return;
  SendMessageW(tooltip_, TTM_SETMAXTIPWIDTH, 0, layout_.Scale(600));
  for (Hint& hint : hints_) GiveHint(hint);
}

// The size of a control's text in the window font, measured off screen (a
// control's own device context costs a trip to the window system).
SIZE MainWindow::TextSize(HWND control) const {
  wchar_t text[512] = {};
  const int length = GetWindowTextW(control, text, 512);
  SIZE size{};
  if (HDC dc = CreateCompatibleDC(nullptr)) {
    HGDIOBJ old = SelectObject(dc, font_);
    GetTextExtentPoint32W(dc, text, length, &size);
    SelectObject(dc, old);
    DeleteDC(dc);
  }
  return size;
}

// A label sized to its text at the right edge of the label before it.
void MainWindow::PlaceAfter(HWND label, HWND previous) {
  RECT bounds{};
  GetWindowRect(previous, &bounds);
  MapWindowPoints(nullptr, Handle(), reinterpret_cast<POINT*>(&bounds), 2);
  const SIZE previousSize = TextSize(previous);
  const SIZE size = TextSize(label);
  MoveChild(Handle(), previous, bounds.left, bounds.top, previousSize.cx, size.cy > 0 ? size.cy : previousSize.cy);
  MoveChild(Handle(), label, bounds.left + previousSize.cx, bounds.top, std::max<LONG>(size.cx, layout_.Scale(40)),
            previousSize.cy);
}

void MainWindow::Layout() {
  auto place = [&](HWND control, const TRect& rect) {
    MoveChild(Handle(), control, rect.left, rect.top, rect.width, rect.height);
  };
  auto at = [&](HWND control, int x, int y) {
    RECT bounds{};
    GetWindowRect(control, &bounds);
    MoveChild(Handle(), control, x, y, std::max<LONG>(bounds.right - bounds.left, 1),
              std::max<LONG>(bounds.bottom - bounds.top, layout_.Scale(14)));
  };
  const int scale8 = layout_.Scale(8);
  at(label4_, scale8, layout_.Scale(9));
  at(label5_, scale8, layout_.Scale(32));
  at(label8_, scale8, layout_.Scale(56));
  place(bevel1_, layout_.Bevel());
  place(button1_, layout_.Button1());
  place(hostList_.Handle(), layout_.List());
  const TRect bar = layout_.Bar();
  place(speedButton3_, layout_.HelpButton());
  place(button2_, layout_.Button2());
  RECT labelBounds{};
  GetWindowRect(label2_, &labelBounds);
  const int labelHeight = std::max<LONG>(labelBounds.bottom - labelBounds.top, layout_.Scale(14));
  const int labelTop = bar.top + bar.height / 2 - labelHeight / 2;
  at(label2_, scale8, labelTop);
  PlaceAfter(label1_, label4_);
  PlaceAfter(label6_, label5_);
  PlaceAfter(label7_, label6_);
  PlaceAfter(label9_, label8_);
  PlaceAfter(label10_, label9_);
  PlaceAfter(label3_, label2_);
  if (console_.Handle()) place(console_.Handle(), layout_.Console());
  hostList_.FitColumn();
  InvalidateRect(Handle(), nullptr, TRUE);
}

bool MainWindow::OverBar(POINT client) const {
  const TRect bar = layout_.Bar();
  return client.y >= bar.top && client.y < bar.Bottom();
}

// The wheel scrolls whatever is under the pointer, whichever control has the
// focus: the console by three blank lines, the list by three rows.
void MainWindow::RouteWheel(WPARAM wParam, LPARAM lParam) {
  const int delta = GET_WHEEL_DELTA_WPARAM(wParam);
  if (delta == 0) return;
  const int sign = delta > 0 ? 1 : -1;
  POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  ScreenToClient(Handle(), &point);
  auto inside = [&](const TRect& rect) {
    return point.x >= rect.left && point.x < rect.Right() && point.y >= rect.top && point.y < rect.Bottom();
  };
  if (inside(layout_.Console())) {
    console_.ScrollBy(sign * 3 * console_.BlankHeight());
  } else if (inside(layout_.List())) {
    ListView_Scroll(hostList_.Handle(), 0, -sign * 3 * hostList_.RowHeight(layout_.Scale(16)));
  }
}

void MainWindow::ConsoleAdd(const std::string& message) {
  if (console_.Handle()) console_.Add(message);
}

void MainWindow::RowsChanged() { hostList_.RowsChanged(); }

void MainWindow::CloseWindow() { PostMessageW(Handle(), WM_CLOSE, 0, 0); }

void MainWindow::ShowRetirementMessage(const std::string& text) {
  const std::wstring caption = Cp950ToWide(std::string(kWindowTitlePrefix));
  MessageBoxW(nullptr, Cp950ToWide(text).c_str(), caption.c_str(), MB_OK | MB_ICONEXCLAMATION | MB_SYSTEMMODAL);
}

void MainWindow::SetAccountLabel(const std::string& text) {
  SetWindowTextW(label1_, Cp950ToWide(text).c_str());
  PlaceAfter(label1_, label4_);
}

void MainWindow::SetAddressLabel(const std::string& text) {
  SetWindowTextW(label3_, Cp950ToWide(text).c_str());
  PlaceAfter(label3_, label2_);
}

void MainWindow::SetAddressHint(const std::string& text) { AddHint(label3_, Cp950ToWide(text)); }

void MainWindow::ShowSplash() {
  if (RunSplashScreen(Handle(), dpi_)) globals_.Registry.WriteBool("DisplaySplash", false);
}

bool MainWindow::AskAccount(std::string& username, std::string& password) {
  AccountDialogRun run;
  run.owner = Handle();
  run.dpi = dpi_;
  run.username = username;
  run.password = password;
  run.openUrl = [this](const std::string& address) {
    if (controller_) controller_->OpenUrl(address);
  };
  run.open = &accountDialog_;
  if (!RunAccountDialog(run)) return false;
  username = run.username;
  password = run.password;
  return true;
}

bool MainWindow::ConfirmAccountCancel() {
  return MessageBoxW(Handle(), Cp950ToWide(text::kAccountCancelQuestion).c_str(), L"Varnel Ravo",
                     MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

bool MainWindow::ShowOptions(TOptions& options) {
  OptionsDialogRun run;
  run.owner = Handle();
  run.dpi = dpi_;
  run.options = &options;
  run.editor.currentAddress = [this] { return engine_.CurrentAddress; };
  run.editor.serviceAllowed = options.IsWinNT && options.UserIsAdmin;
  run.editor.dpi = dpi_;
  run.open = &optionsDialog_;
  return RunOptionsDialog(run);
}

// The options dialog too: an application that ends saves nothing of it.
void MainWindow::CloseDialogs() {
  if (accountDialog_) EndDialog(accountDialog_, IDCANCEL);
  if (passwordDialog_) EndDialog(passwordDialog_, IDCANCEL);
  if (optionsDialog_) EndDialog(optionsDialog_, IDCANCEL);
}

// --- The tray

void MainWindow::SetTrayHint(const std::string& text) {
  if (tray_) tray_->SetTip(Cp950ToWide(text));
}

void MainWindow::SetTrayIcon(int image) {
  if (!tray_) return;
  if (image == kTrayProgramIcon) {
    tray_->SetIcon(ProgramIcon(ICON_SMALL));
  } else if (image >= 0 && image < kStateImageCount) {
    if (!trayImages_[static_cast<std::size_t>(image)]) {
      trayImages_[static_cast<std::size_t>(image)] =
          StateIcon(GetModuleHandleW(nullptr), image, GetSystemMetrics(SM_CXSMICON));
    }
    tray_->SetIcon(trayImages_[static_cast<std::size_t>(image)].Get());
  } else {
    tray_->SetIcon(nullptr);  // the empty picture
  }
}

// Minimised to the tray, or hidden: not on screen.
bool MainWindow::MainWindowVisible() { return IsWindowVisible(Handle()) && !IsIconic(Handle()); }

bool MainWindow::BringDialogToFront() {
  HWND dialog = accountDialog_ ? accountDialog_ : passwordDialog_;
  if (!dialog) return false;
  SetForegroundWindow(dialog);
  return true;
}

void MainWindow::BringToFront() {
  if (!IsWindowVisible(Handle()) || IsIconic(Handle())) {
    RestoreApplication();
    return;
  }
  SetForegroundWindow(Handle());
}

void MainWindow::RestoreApplication() {
  ShowWindow(Handle(), IsIconic(Handle()) ? SW_RESTORE : SW_SHOW);
  if (hidden_ && controller_) {
    hidden_ = false;
    controller_->SetHiddenState(false);
  }
  SetForegroundWindow(Handle());
}

bool MainWindow::AskTrayPassword(std::string& password) {
  PasswordDialogRun run;
  run.dpi = dpi_;
  run.open = &passwordDialog_;
  if (!RunPasswordDialog(run)) return false;
  password = run.password;
  return true;
}

void MainWindow::ShowWrongPassword() {
  MessageBoxW(nullptr, Cp950ToWide(text::kTrayPasswordWrong).c_str(), L"Varnel Ravo", MB_OK | MB_ICONERROR);
}

void MainWindow::ShowTrayMenu() {
  HMENU menu = CreatePopupMenu();
  AppendMenuW(menu, MF_STRING, IDM_SHOW, Cp950ToWide(text::kMenuShow).c_str());
  AppendMenuW(menu, MF_STRING, IDM_HIDE, Cp950ToWide(text::kMenuHide).c_str());
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, MF_STRING, IDM_ABOUT, Cp950ToWide(text::kMenuAbout).c_str());
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, MF_STRING, IDM_EXIT, Cp950ToWide(text::kMenuExit).c_str());
  SetMenuDefaultItem(menu, IDM_SHOW, FALSE);  // drawn bold
  POINT pointer{};
  GetCursorPos(&pointer);
  SetForegroundWindow(Handle());
  TrackPopupMenu(menu, TPM_RIGHTBUTTON, pointer.x, pointer.y, 0, Handle(), nullptr);
  PostMessageW(Handle(), WM_NULL, 0, 0);
  DestroyMenu(menu);
}

void MainWindow::ShowAtStart(bool hidden, const TWindowGeometry* geometry) {
  if (geometry) {
    MoveWindow(Handle(), geometry->left, geometry->top, geometry->width, geometry->height, TRUE);
  } else {
    // Centred on the screen's work area (where it was made, unless the
    // screen changed since).
    RECT bounds{};
    GetWindowRect(Handle(), &bounds);
    const POINT centre = CentredOnWorkArea(bounds.right - bounds.left, bounds.bottom - bounds.top);
    if (centre.x != bounds.left || centre.y != bounds.top) {
      SetWindowPos(Handle(), nullptr, centre.x, centre.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    }
  }
  if (hidden) {
    // Never on screen: straight to the tray.
    MinimizeApplication();
  } else {
    ShowWindow(application_.Handle(), SW_SHOWNA);  // its taskbar button
    ShowWindow(Handle(), SW_SHOWNORMAL);
    SetForegroundWindow(Handle());
  }
  // The icon reaches the notification area once the start's own steps have
  // gone out: it waits for a timer, behind the address check's request.
  if (tray_) tray_->Show();
  PostMessageW(Handle(), kCreateHintsMessage, 0, 0);
}

// The restored place, also while minimised: a minimised window's own place
// is far off screen and must never be stored.
TWindowGeometry MainWindow::Geometry() {
  WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  GetWindowPlacement(Handle(), &placement);
  const RECT& bounds = placement.rcNormalPosition;
  return {bounds.top, bounds.left, bounds.right - bounds.left, bounds.bottom - bounds.top, layout_.PanelHeight()};
}

// To the tray: the window leaves the screen and the taskbar.
void MainWindow::MinimizeApplication() {
  hostList_.HideMemberList();
  ShowWindow(Handle(), SW_HIDE);
  if (!hidden_ && controller_) {
    hidden_ = true;
    controller_->SetHiddenState(true);
  }
}

// The taskbar button is the application window's: hidden, a tool window
// (no button); shown, an application window (a button).  The shell notices
// the change when the window is shown again.
void MainWindow::SetTaskbarButton(bool shown) {
  const HWND taskbar = application_.Handle();
  ShowWindow(taskbar, SW_HIDE);
  LONG_PTR style = GetWindowLongPtrW(taskbar, GWL_EXSTYLE);
  style &= ~static_cast<LONG_PTR>(WS_EX_APPWINDOW | WS_EX_TOOLWINDOW);
  style |= shown ? WS_EX_APPWINDOW : WS_EX_TOOLWINDOW;
  SetWindowLongPtrW(taskbar, GWL_EXSTYLE, style);
  ShowWindow(taskbar, SW_SHOWNA);
}

bool ApplicationWindow::Create(const std::wstring& title) {
  if (!RegisterClass(L"TApplication", ProgramIcon(ICON_BIG), ProgramIcon(ICON_SMALL))) return false;
  // Zero-sized, so that only its taskbar button shows.
  return Window::Create(L"TApplication", title.c_str(), WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX, WS_EX_APPWINDOW, 0,
                        0, 0, 0, nullptr);
}

LRESULT ApplicationWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ACTIVATE:
      // The button was pressed: the main window comes forward.
      if (LOWORD(wParam) != WA_INACTIVE && main_ && IsWindowVisible(main_)) SetActiveWindow(main_);
      return 0;
    case WM_SYSCOMMAND:
      if (main_ && ((wParam & 0xFFF0) == SC_MINIMIZE || (wParam & 0xFFF0) == SC_CLOSE)) {
        PostMessageW(main_, (wParam & 0xFFF0) == SC_CLOSE ? WM_CLOSE : WM_SYSCOMMAND, wParam & 0xFFF0, 0);
        return 0;
      }
      break;
    case WM_CLOSE:
      if (main_) PostMessageW(main_, WM_CLOSE, 0, 0);
      return 0;
    default:
      break;
  }
  return Window::HandleMessage(message, wParam, lParam);
}

LRESULT MainWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (controller_ && controller_->HandleMessage(message, wParam, lParam)) return 0;
  switch (message) {
    case WM_SYSCOMMAND:
      // Every minimise goes to the tray.
      if ((wParam & 0xFFF0) == SC_MINIMIZE) {
        MinimizeApplication();
        return 0;
      }
      break;
    case kCreateHintsMessage:
      CreateHints();
      return 0;
    case kTrayMessage:
      if (!controller_) return 0;
      if (LOWORD(lParam) == WM_LBUTTONDBLCLK) controller_->Show1Click();
      if (LOWORD(lParam) == WM_RBUTTONUP) ShowTrayMenu();
      return 0;
    case WM_SIZE:
      if (wParam == SIZE_MINIMIZED) {
        MinimizeApplication();
      } else {
        if (hidden_ && controller_) {
          hidden_ = false;
          controller_->SetHiddenState(false);
        }
        // The first showing repeats the size the window was laid out at.
        const bool resized = LOWORD(lParam) != layout_.ClientWidth() || HIWORD(lParam) != layout_.ClientHeight();
        layout_.Resize(LOWORD(lParam), HIWORD(lParam));
        if (resized) Layout();
      }
      return 0;
    case WM_GETMINMAXINFO: {
      // Never narrower than the design width, never so low that the bar's
      // limits cross.
      auto& limits = *reinterpret_cast<MINMAXINFO*>(lParam);
      RECT frame{0, 0, layout_.Scale(TWindowLayout::kDesignClientWidth), layout_.MinimumClientHeight()};
      AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(Handle(), GWL_STYLE)), FALSE,
                         static_cast<DWORD>(GetWindowLongPtrW(Handle(), GWL_EXSTYLE)));
      limits.ptMinTrackSize = {frame.right - frame.left, frame.bottom - frame.top};
      return 0;
    }
    case WM_NOTIFY:
      if (reinterpret_cast<const NMHDR*>(lParam)->hwndFrom == hostList_.Handle()) {
        return hostList_.OnNotify(*reinterpret_cast<const NMHDR*>(lParam));
      }
      return 0;
    case WM_MOUSEWHEEL:
      RouteWheel(wParam, lParam);
      return 0;
    case WM_SHOWWINDOW:
      if (!wParam) hostList_.HideMemberList();
      break;
    case WM_MENUSELECT:
      hostList_.MenuSelect(reinterpret_cast<HMENU>(lParam), LOWORD(wParam), HIWORD(wParam));
      return 0;
    case WM_CTLCOLORSTATIC: {
      HDC dc = reinterpret_cast<HDC>(wParam);
      const HWND control = reinterpret_cast<HWND>(lParam);
      SetBkMode(dc, TRANSPARENT);
      if (links_.Contains(control)) return links_.Colour(control, dc);
      if (control == label9_) SetTextColor(dc, RGB(255, 0, 0));
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
    case WM_SETCURSOR: {
      const HWND under = reinterpret_cast<HWND>(wParam);
      POINT point{};
      GetCursorPos(&point);
      ScreenToClient(Handle(), &point);
      if (under == Handle() && LOWORD(lParam) == HTCLIENT && OverBar(point)) {
        SetCursor(LoadCursorW(nullptr, IDC_SIZENS));
        return TRUE;
      }
      break;
    }
    case WM_LBUTTONDOWN: {
      const POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      if (OverBar(point)) {
        dragOffset_ = point.y - layout_.Bar().top;
        SetCapture(Handle());
      }
      return 0;
    }
    case WM_MOUSEMOVE:
      if (dragOffset_ >= 0) {
        layout_.Drag(GET_Y_LPARAM(lParam) - dragOffset_);
        Layout();
      }
      return 0;
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
      dragOffset_ = -1;
      if (message == WM_LBUTTONUP) ReleaseCapture();
      return 0;
    case WM_CONTEXTMENU: {
      const HWND control = reinterpret_cast<HWND>(wParam);
      if (control == hostList_.Handle()) {
        hostList_.ShowMenu(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
        return 0;
      }
      if (control == label2_ || control == label3_) {
        HMENU menu = CreatePopupMenu();
        AppendMenuW(menu, MF_STRING, IDM_COPY_ADDRESS, Cp950ToWide(text::kMenuCopyAddress).c_str());
        SetForegroundWindow(Handle());
        TrackPopupMenu(menu, TPM_RIGHTBUTTON, static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)),
                       0, Handle(), nullptr);
        DestroyMenu(menu);
        return 0;
      }
      break;
    }
    case WM_COMMAND:
      if (!controller_) break;
      switch (LOWORD(wParam)) {
        case IDC_BUTTON1:
          controller_->Button1Click();
          return 0;
        case IDC_BUTTON2:
          controller_->Button2Click();
          return 0;
        case IDC_SPEEDBUTTON3:
          controller_->OpenUrl(std::string(kServiceWebSite) + std::string(kHelpPage));
          return 0;
        case IDC_LABEL6:
          if (HIWORD(wParam) == STN_CLICKED) {
            controller_->OpenUrl(std::string(kServiceWebSite) + std::string(kBugReportPage));
          }
          return 0;
        case IDM_COPY_ADDRESS:
          CopyToClipboard(engine_.CurrentAddress);
          return 0;
        case IDM_UPDATE_NOW:
          controller_->UpdateNow1Click();
          return 0;
        case IDM_REFRESH_HOSTS:
          controller_->RefreshHostList1Click();
          return 0;
        case IDM_MANAGE_HOSTS:
          controller_->ConsoleLink("edithosts");
          return 0;
        case IDM_CHECK_ALL:
          controller_->CheckAllItems1Click();
          return 0;
        case IDM_UNCHECK_ALL:
          controller_->UncheckAllItems1Click();
          return 0;
        case IDM_EXIT:
          controller_->LogExit1Click();
          return 0;
        case IDM_SHOW:
          controller_->Show1Click();
          return 0;
        case IDM_HIDE:
          CloseWindow();
          return 0;
        case IDM_ABOUT:
          RunAboutDialog(Handle(), dpi_, controller_->OpenUrl);
          return 0;
        default:
          break;
      }
      break;
    case WM_DPICHANGED:
      ChangeDpi(HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
      return 0;
    case WM_CLOSE:
      // A close request ends the program only after the exit command (or the
      // end of the session); otherwise it minimises the window.
      if (!controller_ || controller_->FormCloseQuery()) DestroyWindow(Handle());
      return 0;
    case WM_TIMER:
      if (wParam == TrayIcon::kSyncTimer && tray_) {
        tray_->Sync();
        return 0;
      }
      break;
    case WM_POWERBROADCAST:
      return TRUE;  // the controller has seen it; nothing here refuses a suspension
    case WM_QUERYENDSESSION:
      return controller_ ? controller_->EndSessionQuery() : TRUE;
    case WM_ENDSESSION:
      // The process may be ended as soon as this returns: the window closes
      // and the log ends here, not after the message loop.
      if (wParam && controller_) {
        controller_->EndSession();
        DestroyWindow(Handle());
        engine_.EndLog();
      }
      return 0;
    case WM_DESTROY:
      tray_.reset();
      Loop::Terminate();
      return 0;
    default:
      break;
  }
  if (message == TrayIcon::TaskbarCreatedMessage() && tray_) {
    tray_->Readd();  // the shell started again
    return 0;
  }
  return Window::HandleMessage(message, wParam, lParam);
}

void RunDesktop(TGlobals& globals, TRavoGlobals& engine) {
  MainWindow window(globals, engine);
  if (!window.Create()) return;
  Loop::Run();
}

}  // namespace ravo
