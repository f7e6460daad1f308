// The account dialog: the e-mail address that names the account and its
// password, with links to the pages for a new account and a forgotten
// password.  OK is enabled only while both fields hold text.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace ravo {

struct AccountDialogRun {
  HWND owner = nullptr;
  int dpi = 96;
  std::string username, password;                   // shown at the start; the entries on OK
  std::function<void(const std::string&)> openUrl;  // the two links
  HWND* open = nullptr;                             // the dialog while it is open
};

// Modal; true on OK.
bool RunAccountDialog(AccountDialogRun& run);

}  // namespace ravo
