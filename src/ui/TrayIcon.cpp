/*
 * Keeps one notification-area icon in step with the shell. SetIcon, SetTip and Show only mark the
 * state changed, and Changed arms the owner's kSyncTimer once, so several changes reach the shell
 * in a single Sync. Sync sends NIM_ADD until the shell accepts the icon, then NIM_MODIFY. Readd
 * adds the icon again after a shell restart.
 */
#include "ui/TrayIcon.h"

#include <shellapi.h>

namespace ravo {

TrayIcon::TrayIcon(HWND owner, UINT id, UINT callbackMessage)
    : owner_(owner), id_(id), callback_(callbackMessage) {}

TrayIcon::~TrayIcon() {
  if (syncTimer_) KillTimer(owner_, kSyncTimer);
  if (added_) Notify(NIM_DELETE);
}

void TrayIcon::Show() {
  shown_ = true;
  Changed();
}

bool TrayIcon::Notify(DWORD action) {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = owner_;
  data.uID = id_;
  data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  data.uCallbackMessage = callback_;
  data.hIcon = icon_;
  // lstrcpynW cuts a longer tip to the size of szTip and always ends it with a terminator.
  lstrcpynW(data.szTip, tip_.c_str(), static_cast<int>(sizeof data.szTip / sizeof data.szTip[0]));
  return Shell_NotifyIconW(action, &data) != FALSE;
}

void TrayIcon::SetIcon(HICON icon) {
  icon_ = icon;
  Changed();
}

void TrayIcon::SetTip(const std::wstring& tip) {
  // An unchanged tip arms no timer.
  if (tip == tip_) return;
  tip_ = tip;
  Changed();
}

void TrayIcon::Changed() {
  changed_ = true;
  // While a timer is pending, later changes only set changed_, and the pending Sync sends them all
  // at once.
  if (!shown_ || syncTimer_) return;
  syncTimer_ = SetTimer(owner_, kSyncTimer, USER_TIMER_MINIMUM, nullptr) != 0;
  if (!syncTimer_) Sync();  // no timer to wait for
}

// An icon that the shell refused to add is tried again at the next change.
void TrayIcon::Sync() {
  if (syncTimer_) KillTimer(owner_, kSyncTimer);
  syncTimer_ = false;
  if (!changed_) return;
  changed_ = false;
  // A refused NIM_MODIFY keeps added_ true, so later changes still modify and never add the icon
  // twice.
  added_ = added_ ? Notify(NIM_MODIFY) || added_ : Notify(NIM_ADD);
}

void TrayIcon::Readd() {
  // Readd sends NIM_ADD at once, ignoring changed_ and any pending timer.
  if (shown_) added_ = Notify(NIM_ADD);
}

UINT TrayIcon::TaskbarCreatedMessage() { return RegisterWindowMessageW(L"TaskbarCreated"); }

}  // namespace ravo
