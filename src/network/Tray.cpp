// The tray: showing the window from it (through the tray password), the
// flashing of a problem's image, and the tray password's store.
#include "network/Ravo.h"

namespace ravo {

namespace {

const std::string kTrayPassword = "TrayPassword";

}  // namespace

// Without a tray password the window comes back at once; with one, only for
// the right password (letter case counts), and there is no second try.
void TRavo::Show1Click() {
  if (view_.BringDialogToFront()) return;
  if (!StartsHidden()) {
    view_.BringToFront();
    return;
  }
  if (GetTrayPassword().empty()) {
    view_.RestoreApplication();
    return;
  }
  std::string entered;
  if (!view_.AskTrayPassword(entered)) return;
  if (entered == GetTrayPassword()) {
    view_.RestoreApplication();
  } else {
    view_.ShowWrongPassword();
  }
}

// While the window is off the screen the tray alternates between the
// problem's image and the program's icon; a window on screen ends it.
void TRavo::FlashTrayTimerTimer() {
  if (view_.MainWindowVisible()) {
    FlashTrayTimer.Stop();
    flashShowsImage_ = false;
  } else {
    flashShowsImage_ = !flashShowsImage_;
  }
  FlashShownIndex = flashShowsImage_ ? FlashTrayTimer.Tag : -1;
  view_.SetTrayIcon(flashShowsImage_ ? FlashTrayTimer.Tag : kTrayProgramIcon);
}

// An absent value marks settings that this version has not used yet: the
// account and the host list are erased then.
void TRavo::SetTrayPassword(const std::string& password) {
  // An empty password is stored as one zero byte, so the value still exists.
  const std::string stored = password.empty() ? std::string(1, '\0') : password;
  engine_.Globals.Registry.WriteString(kTrayPassword, engine_.Globals.Base64Encode(stored));
}

std::string TRavo::GetTrayPassword() {
  auto& registry = engine_.Globals.Registry;
  if (auto stored = registry.ReadString(kTrayPassword)) {
    std::string password = engine_.Globals.Base64Decode(*stored);
    const auto zero = password.find('\0');
    if (zero != std::string::npos) password.resize(zero);
    return password;
  }
  SetTrayPassword("");
  engine_.Globals.SetUsername("");
  engine_.Globals.SetPassword("");
  LoadHostList("");
  return {};
}

}  // namespace ravo
