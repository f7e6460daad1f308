// The program's icon in the notification area: its picture, its tool tip,
// and the mouse on it reported to the owner window.  It comes back when the
// shell restarts ("TaskbarCreated") and goes when the owner ends.  Changes
// reach the shell together, on a timer of the owner's: each call to the shell
// is a round trip to another process, and a timer waits until the messages
// that are due (a request's socket events among them) have run.
#pragma once

#include <windows.h>

#include <string>

namespace ravo {

class TrayIcon {
 public:
  // The owner receives `callbackMessage` with the mouse message in lParam,
  // and WM_TIMER with kSyncTimer, which it hands to Sync().  Nothing reaches
  // the shell before Show().
  TrayIcon(HWND owner, UINT id, UINT callbackMessage);
  ~TrayIcon();
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;

  void SetIcon(HICON icon);
  void SetTip(const std::wstring& tip);
  // The icon may be shown from now on.
  void Show();
  // Tells the shell what changed since the last time (the first time: adds
  // the icon).
  void Sync();
  static constexpr UINT_PTR kSyncTimer = 0x7261;
  // After the shell restarted: the icon again, as it was.
  void Readd();
  // The message the shell broadcasts when it starts.
  static UINT TaskbarCreatedMessage();
  const std::wstring& Tip() const { return tip_; }
  HICON Icon() const { return icon_; }
  bool Added() const { return added_; }

 private:
  bool Notify(DWORD action);
  void Changed();

  HWND owner_;
  UINT id_;
  UINT callback_;
  HICON icon_ = nullptr;
  std::wstring tip_;
  bool added_ = false;
  bool shown_ = false;
  bool changed_ = true;  // the shell has not seen the icon and tip as they are
  bool syncTimer_ = false;
};

}  // namespace ravo
