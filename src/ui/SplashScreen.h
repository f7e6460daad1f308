// The splash screen: the picture, the notice of ownership and the box that
// turns the splash off for good.  It closes after 5 seconds or on a click on
// the picture.
#pragma once

#include <windows.h>

namespace ravo {

// Modal; true when the user ticked the box.
bool RunSplashScreen(HWND owner, int dpi);

}  // namespace ravo
