// The tray password prompt: one field, its characters shown as "*".
#pragma once

#include <windows.h>

#include <string>

namespace ravo {

struct PasswordDialogRun {
  int dpi = 96;
  std::string password;  // the entry, on OK
  HWND* open = nullptr;  // the prompt while it is open
};

// Modal, centred on the screen, in the foreground; true on OK.
bool RunPasswordDialog(PasswordDialogRun& run);

}  // namespace ravo
