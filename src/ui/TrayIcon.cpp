#include "ui/TrayIcon.h"

#include <shellapi.h>

namespace ravo {

TrayIcon::TrayIcon(HWND owner, UINT id, UINT callbackMessage) : owner_(owner), id_(id), callback_(callbackMessage) {
  added_ = Notify(NIM_ADD);
}

TrayIcon::~TrayIcon() {
  if (added_) Notify(NIM_DELETE);
}

bool TrayIcon::Notify(DWORD action) {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = owner_;
  data.uID = id_;
  data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  data.uCallbackMessage = callback_;
  data.hIcon = icon_;
  lstrcpynW(data.szTip, tip_.c_str(), static_cast<int>(sizeof data.szTip / sizeof data.szTip[0]));
  return Shell_NotifyIconW(action, &data) != FALSE;
}

void TrayIcon::SetIcon(HICON icon) {
  icon_ = icon;
  added_ = added_ ? Notify(NIM_MODIFY) || added_ : Notify(NIM_ADD);
}

void TrayIcon::SetTip(const std::wstring& tip) {
  tip_ = tip;
  added_ = added_ ? Notify(NIM_MODIFY) || added_ : Notify(NIM_ADD);
}

void TrayIcon::Readd() { added_ = Notify(NIM_ADD); }

UINT TrayIcon::TaskbarCreatedMessage() { return RegisterWindowMessageW(L"TaskbarCreated"); }

}  // namespace ravo
