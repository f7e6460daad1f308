// The program's pictures (pictures.rc), loaded at the size a screen scale needs.
// Every function takes the module that holds the resources: the program's own
// (GetModuleHandle(nullptr)), or ravo.exe loaded as a data file.
#pragma once

#include <windows.h>

#include <array>

#include "ui/GdiObject.h"
#include "ui/IconHandle.h"
#include "ui/ImageList.h"

namespace ravo {

// The state images of the host list, the console and the tray, by index.
inline constexpr int kStateImageCount = 19;
// The sizes the state images are rendered at: 16 pixels at 100, 125, 150 and 200 %.
inline constexpr std::array<int, 4> kStateImageSizes{16, 20, 24, 32};
// The logo's and the splash picture's size at 100 %.
inline constexpr SIZE kLogoSize{56, 55};
inline constexpr SIZE kSplashSize{400, 206};

// The rendered state image size nearest to `pixels` (16 scaled by the DPI).
int StateImageSize(int pixels);

// All state images at StateImageSize(pixels), 32-bit with alpha. A list view
// that shares it needs LVS_SHAREIMAGELISTS, or it destroys the list itself.
ImageList CreateStateImageList(HINSTANCE module, int pixels);

// The same list at exactly `size` pixels filled in one call from the icons'
// own bitmap bits (what CreateStateImageList tries first); empty when an
// image is not a plain 32-bit bitmap at that size.
ImageList StateImageStrip(HINSTANCE module, int size);

// One state image as an icon of exactly pixels x pixels (the tray's flashing
// image); empty for an index outside 0 .. kStateImageCount - 1.
IconHandle StateIcon(HINSTANCE module, int index, int pixels);

// The program icon at exactly pixels x pixels.
IconHandle LoadProgramIcon(HINSTANCE module, int pixels);
// The same, shared: loaded once per size and kept for the life of the module
// (window classes point at it).
HICON SharedProgramIcon(HINSTANCE module, int pixels);

// The help button's picture at the rendered size nearest to `pixels`.
IconHandle LoadHelpPicture(HINSTANCE module, int pixels);

// The about box logo and the splash picture at a scale given in percent, as
// top-down 32-bit DIB sections with premultiplied alpha (ready for AlphaBlend):
// kLogoSize or kSplashSize times scalePercent / 100.
Bitmap LoadLogo(HINSTANCE module, int scalePercent);
Bitmap LoadSplash(HINSTANCE module, int scalePercent);

}  // namespace ravo
