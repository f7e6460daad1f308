// The about box: the logo, the program's name and version, the credits, a
// word from the makers and the notice of ownership with links to the makers'
// and the service's web sites.  It grows with its texts.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace ravo {

// Modal to the owner; the links hand their address to `openUrl`.
void RunAboutDialog(HWND owner, int dpi, const std::function<void(const std::string&)>& openUrl);

}  // namespace ravo
