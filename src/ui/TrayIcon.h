// The program's icon in the notification area: its picture, its tool tip,
// and the mouse on it reported to the owner window.  It comes back when the
// shell restarts ("TaskbarCreated") and goes when the owner ends.
#pragma once

#include <windows.h>

#include <string>

namespace ravo {

class TrayIcon {
 public:
  // The owner receives `callbackMessage` with the mouse message in lParam.
  TrayIcon(HWND owner, UINT id, UINT callbackMessage);
  ~TrayIcon();
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;

  void SetIcon(HICON icon);
  void SetTip(const std::wstring& tip);
  // After the shell restarted: the icon again, as it was.
  void Readd();
  // The message the shell broadcasts when it starts.
  static UINT TaskbarCreatedMessage();
  const std::wstring& Tip() const { return tip_; }
  HICON Icon() const { return icon_; }
  bool Added() const { return added_; }

 private:
  bool Notify(DWORD action);

  HWND owner_;
  UINT id_;
  UINT callback_;
  HICON icon_ = nullptr;
  std::wstring tip_;
  bool added_ = false;
};

}  // namespace ravo
