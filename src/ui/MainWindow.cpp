#include "ui/MainWindow.h"

#include <commctrl.h>

#include <cstring>

#include "app/Program.h"
#include "core/Constants.h"
#include "core/Texts.h"
#include "platform/Loop.h"
#include "platform/win32/Wide.h"
#include "ui/Resources.h"

namespace ravo {

namespace {

constexpr UINT kRefreshRowsMessage = WM_APP + 1;
constexpr int kMargin = 8;
constexpr int kLabelHeight = 18;

HWND CreateChild(const wchar_t* className, DWORD style, DWORD exStyle, HWND parent, HFONT font) {
  HWND child = CreateWindowExW(exStyle, className, nullptr, WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, parent,
                               nullptr, GetModuleHandleW(nullptr), nullptr);
  SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  return child;
}

struct AccountFields {
  MainWindow* window;
  std::string username, password;
};

std::string TextOf(HWND dialog, int id) {
  wchar_t text[512] = {};
  GetDlgItemTextW(dialog, id, text, 512);
  return WideToCp950(text);
}

INT_PTR CALLBACK SplashProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  constexpr UINT_PTR kCloseTimer = 1;
  switch (message) {
    case WM_INITDIALOG:
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      SetTimer(dialog, kCloseTimer, 5000, nullptr);
      return TRUE;
    case WM_TIMER:
    case WM_LBUTTONUP:
      EndDialog(dialog, IsDlgButtonChecked(dialog, IDC_SPLASH_HIDE) == BST_CHECKED ? IDOK : IDCANCEL);
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDCANCEL) EndDialog(dialog, IDCANCEL);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

INT_PTR CALLBACK AccountDialogProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* fields = reinterpret_cast<AccountFields*>(GetWindowLongPtrW(dialog, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG:
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      reinterpret_cast<AccountFields*>(lParam)->window->accountDialog_ = dialog;
      SetDlgItemTextW(dialog, IDC_ACCOUNT_USERNAME, Cp950ToWide(reinterpret_cast<AccountFields*>(lParam)->username).c_str());
      SetDlgItemTextW(dialog, IDC_ACCOUNT_PASSWORD, Cp950ToWide(reinterpret_cast<AccountFields*>(lParam)->password).c_str());
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK && fields) {
        fields->username = TextOf(dialog, IDC_ACCOUNT_USERNAME);
        fields->password = TextOf(dialog, IDC_ACCOUNT_PASSWORD);
        EndDialog(dialog, IDOK);
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
      }
      return FALSE;
    case WM_DESTROY:
      if (fields) fields->window->accountDialog_ = nullptr;
      return FALSE;
    default:
      return FALSE;
  }
}

MainWindow::MainWindow(TGlobals& globals, TRavoGlobals& engine) : globals_(globals), engine_(engine) {}

MainWindow::~MainWindow() {
  controller_.reset();
  if (Handle()) DestroyWindow(Handle());
  if (application_) DestroyWindow(application_);
  if (font_) DeleteObject(font_);
}

bool MainWindow::Create() {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES};
  InitCommonControlsEx(&controls);
  const std::wstring className = Cp950ToWide(std::string(kWindowClass));
  if (!RegisterClass(className.c_str())) return false;
  // The application's own window carries the application title, as the form
  // library's application window does; the main window is owned by it.
  const std::wstring applicationTitle = Cp950ToWide(std::string(kApplicationTitlePrefix) + std::string(kVersion));
  application_ = CreateWindowExW(0, L"STATIC", applicationTitle.c_str(), WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
  const std::wstring title = Cp950ToWide(DesktopWindowTitle());
  if (!Window::Create(className.c_str(), title.c_str(), WS_OVERLAPPEDWINDOW, WS_EX_APPWINDOW, CW_USEDEFAULT,
                      CW_USEDEFAULT, 560, 460, application_)) {
    return false;
  }
  font_ = CreateFontW(-12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                      CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"\x65B0\x7D30\x660E\x9AD4");
  label1_ = CreateChild(L"STATIC", SS_LEFT | SS_NOPREFIX, 0, Handle(), font_);
  label3_ = CreateChild(L"STATIC", SS_LEFT | SS_NOPREFIX | SS_NOTIFY, 0, Handle(), font_);
  list_ = CreateChild(WC_LISTVIEWW,
                      LVS_REPORT | LVS_NOCOLUMNHEADER | LVS_SINGLESEL | LVS_OWNERDATA | LVS_SHOWSELALWAYS |
                          WS_VSCROLL,
                      WS_EX_CLIENTEDGE, Handle(), font_);
  ListView_SetExtendedListViewStyle(list_, LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER);
  ListView_SetCallbackMask(list_, LVIS_STATEIMAGEMASK);
  LVCOLUMNW column{};
  column.mask = LVCF_WIDTH;
  column.cx = 400;
  ListView_InsertColumn(list_, 0, &column);
  {
    HDC screen = GetDC(Handle());
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(Handle(), screen);
    if (!console_.Create(Handle(), font_, dpi)) return false;
  }
  console_.OnLink = [this](const std::string& name) {
    if (controller_) controller_->ConsoleLink(name);
  };
  tooltip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0, 0,
                             Handle(), nullptr, GetModuleHandleW(nullptr), nullptr);
  SendMessageW(tooltip_, TTM_SETMAXTIPWIDTH, 0, 600);
  Layout();

  controller_ = std::make_unique<TRavo>(engine_, *this);
  return controller_->FormCreate();
}

void MainWindow::Layout() {
  RECT client{};
  GetClientRect(Handle(), &client);
  const int width = client.right - kMargin * 2;
  MoveWindow(label1_, kMargin, kMargin, width, kLabelHeight, TRUE);
  MoveWindow(label3_, kMargin, kMargin + kLabelHeight, width, kLabelHeight, TRUE);
  const int top = kMargin + kLabelHeight * 2 + 4;
  const int listHeight = (client.bottom - top - kMargin) * 55 / 100;
  MoveWindow(list_, kMargin, top, width, listHeight, TRUE);
  ListView_SetColumnWidth(list_, 0, width - GetSystemMetrics(SM_CXVSCROLL) - 4);
  MoveWindow(console_.Handle(), kMargin, top + listHeight + 4, width,
             client.bottom - top - listHeight - 4 - kMargin, TRUE);
}

void MainWindow::ConsoleAdd(const std::string& message) {
  if (console_.Handle()) console_.Add(message);
}

// Rows change often (every state image); the list view is told once per
// round of the loop, and reads the rows when it draws them.
void MainWindow::RowsChanged() {
  rowsDirty_ = true;
  if (refreshPosted_ || !Handle()) return;
  refreshPosted_ = PostMessageW(Handle(), kRefreshRowsMessage, 0, 0) != FALSE;
}

void MainWindow::RefreshRows() {
  refreshPosted_ = false;
  if (!controller_) return;
  rowsDirty_ = false;
  shownRows_.clear();
  for (const auto& row : controller_->Rows()) shownRows_.push_back(&row);
  ListView_SetItemCountEx(list_, static_cast<int>(shownRows_.size()), LVSICF_NOSCROLL);
  InvalidateRect(list_, nullptr, FALSE);
}

const THostRow* MainWindow::RowAt(int index) {
  if (rowsDirty_) RefreshRows();
  if (index < 0 || static_cast<std::size_t>(index) >= shownRows_.size()) return nullptr;
  return shownRows_[static_cast<std::size_t>(index)];
}

void MainWindow::ToggleRow(int index) {
  const THostRow* row = RowAt(index);
  if (!row || !row->Item || !controller_) return;
  controller_->SetRowChecked(*const_cast<THostRow*>(row), !row->Checked);
}

LRESULT MainWindow::OnNotify(const NMHDR& header) {
  if (header.hwndFrom != list_) return 0;
  switch (header.code) {
    case LVN_GETDISPINFOW: {
      auto& info = reinterpret_cast<NMLVDISPINFOW&>(const_cast<NMHDR&>(header));
      const THostRow* row = RowAt(info.item.iItem);
      if (!row) return 0;
      if (info.item.mask & LVIF_TEXT) {
        std::string text = row->Caption;
        if (row->Item && row->Item->IsGroup) text += " (" + std::to_string(row->Item->Members.size()) + ")";
        if (row->Item) text += "    [" + std::to_string(row->StateImage) + "]";
        const std::wstring wide = Cp950ToWide(text);
        lstrcpynW(info.item.pszText, wide.c_str(), info.item.cchTextMax);
      }
      if (info.item.mask & LVIF_STATE) {
        // No box on the header rows; 1 unchecked, 2 checked.
        const UINT image = row->Item ? (row->Checked ? 2 : 1) : 0;
        info.item.state = INDEXTOSTATEIMAGEMASK(image);
        info.item.stateMask = LVIS_STATEIMAGEMASK;
      }
      return 0;
    }
    case NM_CLICK:
    case NM_DBLCLK: {
      LVHITTESTINFO hit{};
      GetCursorPos(&hit.pt);
      ScreenToClient(list_, &hit.pt);
      if (ListView_HitTest(list_, &hit) >= 0 && (hit.flags & LVHT_ONITEMSTATEICON)) ToggleRow(hit.iItem);
      return 0;
    }
    case LVN_KEYDOWN: {
      const auto& key = reinterpret_cast<const NMLVKEYDOWN&>(header);
      if (key.wVKey == VK_SPACE) ToggleRow(ListView_GetNextItem(list_, -1, LVNI_FOCUSED));
      return 0;
    }
    default:
      return 0;
  }
}

void MainWindow::ShowListMenu(int x, int y) {
  const TRavo::TListMenu state = controller_->PopupMenu1Popup();
  auto enabled = [](bool on) { return static_cast<UINT>(MF_STRING | (on ? MF_ENABLED : MF_GRAYED)); };
  HMENU menu = CreatePopupMenu();
  AppendMenuW(menu, enabled(state.updateNow), IDM_UPDATE_NOW, Cp950ToWide(text::kMenuUpdateNow).c_str());
  AppendMenuW(menu, enabled(state.refreshHosts), IDM_REFRESH_HOSTS, Cp950ToWide(text::kMenuRefreshHosts).c_str());
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, enabled(state.checkAll), IDM_CHECK_ALL, Cp950ToWide(text::kMenuCheckAll).c_str());
  AppendMenuW(menu, enabled(state.uncheckAll), IDM_UNCHECK_ALL, Cp950ToWide(text::kMenuUncheckAll).c_str());
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, MF_STRING, IDM_EXIT, Cp950ToWide(text::kMenuExit).c_str());
  SetForegroundWindow(Handle());
  TrackPopupMenu(menu, TPM_RIGHTBUTTON, x, y, 0, Handle(), nullptr);
  DestroyMenu(menu);
}

void MainWindow::CloseWindow() { PostMessageW(Handle(), WM_CLOSE, 0, 0); }

void MainWindow::ShowRetirementMessage(const std::string& text) {
  const std::wstring caption = Cp950ToWide(std::string(kWindowTitlePrefix));
  MessageBoxW(nullptr, Cp950ToWide(text).c_str(), caption.c_str(), MB_OK | MB_ICONEXCLAMATION | MB_SYSTEMMODAL);
}

void MainWindow::SetAccountLabel(const std::string& text) { SetWindowTextW(label1_, Cp950ToWide(text).c_str()); }

void MainWindow::SetAddressLabel(const std::string& text) { SetWindowTextW(label3_, Cp950ToWide(text).c_str()); }

void MainWindow::SetAddressHint(const std::string& text) {
  addressHint_ = Cp950ToWide(text);
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = Handle();
  tool.uId = reinterpret_cast<UINT_PTR>(label3_);
  tool.lpszText = addressHint_.data();
  SendMessageW(tooltip_, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

void MainWindow::ShowSplash() {
  const INT_PTR result = DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_SPLASH), Handle(),
                                         SplashProcedure, 0);
  if (result == IDOK) globals_.Registry.WriteBool("DisplaySplash", false);
}

bool MainWindow::AskAccount(std::string& username, std::string& password) {
  AccountFields fields{this, username, password};
  const INT_PTR result = DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_ACCOUNT), Handle(),
                                         AccountDialogProcedure, reinterpret_cast<LPARAM>(&fields));
  accountDialog_ = nullptr;
  if (result != IDOK) return false;
  username = fields.username;
  password = fields.password;
  return true;
}

bool MainWindow::ConfirmAccountCancel() {
  return MessageBoxW(Handle(), Cp950ToWide(text::kAccountCancelQuestion).c_str(), L"Varnel Ravo",
                     MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

void MainWindow::CloseDialogs() {
  if (accountDialog_) EndDialog(accountDialog_, IDCANCEL);
}

void MainWindow::ShowAtStart(bool hidden, const TWindowGeometry* geometry) {
  if (geometry) MoveWindow(Handle(), geometry->left, geometry->top, geometry->width, geometry->height, TRUE);
  if (hidden) {
    // Never on screen: straight to the minimised state, without a button.
    ShowWindow(Handle(), SW_SHOWMINNOACTIVE);
  } else {
    ShowWindow(Handle(), SW_SHOWNORMAL);
    SetForegroundWindow(Handle());
  }
}

// The restored place, also while minimised: a minimised window's own place
// is far off screen and must never be stored.
TWindowGeometry MainWindow::Geometry() {
  WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  GetWindowPlacement(Handle(), &placement);
  const RECT& bounds = placement.rcNormalPosition;
  RECT console{};
  GetWindowRect(console_.Handle(), &console);
  return {bounds.top, bounds.left, bounds.right - bounds.left, bounds.bottom - bounds.top,
          static_cast<int>(console.bottom - console.top)};
}

void MainWindow::MinimizeApplication() { ShowWindow(Handle(), SW_MINIMIZE); }

// Hidden: a tool window, without a taskbar button; shown: an application
// window with one.  The shell notices the change when the window is shown.
void MainWindow::SetTaskbarButton(bool shown) {
  const bool visible = IsWindowVisible(Handle()) != FALSE;
  if (visible) ShowWindow(Handle(), SW_HIDE);
  LONG_PTR style = GetWindowLongPtrW(Handle(), GWL_EXSTYLE);
  style &= ~static_cast<LONG_PTR>(WS_EX_APPWINDOW | WS_EX_TOOLWINDOW);
  style |= shown ? WS_EX_APPWINDOW : WS_EX_TOOLWINDOW;
  SetWindowLongPtrW(Handle(), GWL_EXSTYLE, style);
  if (visible) ShowWindow(Handle(), shown ? SW_SHOW : SW_SHOWMINNOACTIVE);
}

LRESULT MainWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (controller_ && controller_->HandleMessage(message, wParam, lParam)) return 0;
  switch (message) {
    case WM_SIZE:
      if (wParam == SIZE_MINIMIZED) {
        if (!hidden_ && controller_) {
          hidden_ = true;
          controller_->SetHiddenState(true);
        }
      } else {
        if (hidden_ && controller_) {
          hidden_ = false;
          controller_->SetHiddenState(false);
        }
        Layout();
      }
      return 0;
    case WM_NOTIFY:
      return OnNotify(*reinterpret_cast<const NMHDR*>(lParam));
    case WM_CONTEXTMENU:
      if (reinterpret_cast<HWND>(wParam) == list_) {
        ShowListMenu(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
        return 0;
      }
      break;
    case WM_COMMAND:
      if (!controller_) break;
      switch (LOWORD(wParam)) {
        case IDM_UPDATE_NOW:
          controller_->UpdateNow1Click();
          return 0;
        case IDM_REFRESH_HOSTS:
          controller_->RefreshHostList1Click();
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
        default:
          break;
      }
      break;
    case kRefreshRowsMessage:
      RefreshRows();
      return 0;
    case WM_CLOSE:
      // A close request ends the program only after the exit command (or the
      // end of the session); otherwise it minimises the window.
      if (!controller_ || controller_->FormCloseQuery()) DestroyWindow(Handle());
      return 0;
    case WM_QUERYENDSESSION:
      return controller_ ? controller_->EndSessionQuery() : TRUE;
    case WM_DESTROY:
      Loop::Terminate();
      return 0;
    default:
      break;
  }
  return Window::HandleMessage(message, wParam, lParam);
}

void RunDesktop(TGlobals& globals, TRavoGlobals& engine) {
  MainWindow window(globals, engine);
  if (!window.Create()) return;
  Loop::Run();
}

}  // namespace ravo
