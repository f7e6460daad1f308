// The pictures inside the built ravo.exe, through the loader: every state
// image at every rendered size, the icons, the logo and the splash at the
// usual scales. Images are drawn once on white and once on black: a pixel
// that comes out the same on both is opaque, one that shows the background
// on both is transparent.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>

#include "support/WinePaths.h"
#include "ui/Pictures.h"

namespace ravo {
namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);

// ravo.exe's resources, mapped as data.
class ExeResources {
 public:
  ExeResources()
      : module_(LoadLibraryExW(test::FromLinux(RAVO_EXE_PATH).c_str(), nullptr,
                               LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)) {}
  ~ExeResources() {
    if (module_) FreeLibrary(module_);
  }
  ExeResources(const ExeResources&) = delete;
  ExeResources& operator=(const ExeResources&) = delete;
  HINSTANCE Get() const { return module_; }

 private:
  HMODULE module_;
};

// A 32-bit top-down DIB in a memory DC, filled with one colour.
class Canvas {
 public:
  Canvas(int width, int height, COLORREF fill) : width_(width), dc_(CreateCompatibleDC(nullptr)) {
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    bitmap_ = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits_), nullptr, 0);
    old_ = SelectObject(dc_, bitmap_);
    HBRUSH brush = CreateSolidBrush(fill);
    RECT all{0, 0, width, height};
    FillRect(dc_, &all, brush);
    DeleteObject(brush);
  }
  ~Canvas() {
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  HDC Dc() const { return dc_; }
  COLORREF Pixel(int x, int y) const {
    GdiFlush();
    const std::uint32_t bgra = bits_[y * width_ + x];
    return RGB((bgra >> 16) & 0xff, (bgra >> 8) & 0xff, bgra & 0xff);
  }

 private:
  int width_;
  HDC dc_;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_ = nullptr;
  std::uint32_t* bits_ = nullptr;
};

enum class Hue { Yellow, Tan, Red, Green, Blue, Purple, Pale };

const char* Name(Hue hue) {
  static const char* const names[] = {"yellow", "tan", "red", "green", "blue", "purple", "pale"};
  return names[static_cast<int>(hue)];
}

// The colour family of the average of the opaque pixels.
Hue Classify(double r, double g, double b) {
  const double high = std::max({r, g, b});
  const double low = std::min({r, g, b});
  if (high <= 0 || (high - low) / high < 0.3) return Hue::Pale;
  double hue = high == r ? 60 * (g - b) / (high - low) : high == g ? 120 + 60 * (b - r) / (high - low)
                                                                     : 240 + 60 * (r - g) / (high - low);
  if (hue < 0) hue += 360;
  if (hue < 20 || hue >= 330) return Hue::Red;
  if (hue < 35) return Hue::Tan;
  if (hue < 65) return Hue::Yellow;
  if (hue < 160) return Hue::Green;
  if (hue < 250) return Hue::Blue;
  return Hue::Purple;
}

struct Look {
  bool cornerTransparent;  // the bottom left corner
  bool centreOpaque;
  Hue hue;
};

// Draws a square picture on white and on black and reads what a person sees.
Look LookAt(int size, const std::function<void(HDC)>& draw) {
  Canvas white(size, size, kWhite);
  Canvas black(size, size, kBlack);
  draw(white.Dc());
  draw(black.Dc());
  double sum[3] = {0, 0, 0};
  int opaque = 0;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const COLORREF pixel = white.Pixel(x, y);
      if (pixel != black.Pixel(x, y)) continue;
      sum[0] += GetRValue(pixel);
      sum[1] += GetGValue(pixel);
      sum[2] += GetBValue(pixel);
      ++opaque;
    }
  }
  const int c = size / 2;
  return {white.Pixel(0, size - 1) == kWhite && black.Pixel(0, size - 1) == kBlack,
          white.Pixel(c, c) == black.Pixel(c, c),
          opaque ? Classify(sum[0] / opaque, sum[1] / opaque, sum[2] / opaque) : Hue::Pale};
}

SIZE IconSize(HICON icon) {
  ICONINFO info{};
  if (!GetIconInfo(icon, &info)) return {0, 0};
  BITMAP bitmap{};
  GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof(bitmap), &bitmap);
  if (info.hbmColor) DeleteObject(info.hbmColor);
  if (info.hbmMask) DeleteObject(info.hbmMask);
  return {bitmap.bmWidth, info.hbmColor ? bitmap.bmHeight : bitmap.bmHeight / 2};
}

TEST(PicturesWin32, StateImageSizeIsTheNearestRendering) {
  // 16 pixels at 100 % ... 300 %; ties (18, 22, 28) go to the larger size.
  const int cases[][2] = {{16, 16}, {17, 16}, {18, 20}, {20, 20}, {22, 24}, {24, 24},
                          {27, 24}, {28, 32}, {32, 32}, {48, 32}, {0, 16}};
  for (const auto& c : cases) EXPECT_EQ(StateImageSize(c[0]), c[1]) << c[0] << " pixels";
}

TEST(PicturesWin32, StateImageListDrawsEveryFaceTransparentInItsColour) {
  // The table of state images: 17 is the envelope, 18 the prohibition sign.
  const Hue hues[kStateImageCount] = {Hue::Yellow, Hue::Tan,    Hue::Red,    Hue::Yellow, Hue::Yellow,
                                      Hue::Red,    Hue::Yellow, Hue::Green,  Hue::Purple, Hue::Yellow,
                                      Hue::Blue,   Hue::Yellow, Hue::Blue,   Hue::Yellow, Hue::Green,
                                      Hue::Yellow, Hue::Yellow, Hue::Pale,   Hue::Red};
  ExeResources exe;
  for (int pixels : {16, 20, 24, 28, 32}) {
    SCOPED_TRACE(std::to_string(pixels) + " pixels asked");
    ImageList list = CreateStateImageList(exe.Get(), pixels);
    ASSERT_TRUE(list);
    int width = 0;
    int height = 0;
    ImageList_GetIconSize(list.Get(), &width, &height);
    const int size = StateImageSize(pixels);
    EXPECT_EQ(width, size);
    EXPECT_EQ(height, size);
    ASSERT_EQ(ImageList_GetImageCount(list.Get()), kStateImageCount);
    for (int index = 0; index < kStateImageCount; ++index) {
      SCOPED_TRACE("image " + std::to_string(index));
      const Look look = LookAt(size, [&](HDC dc) { ImageList_Draw(list.Get(), index, dc, 0, 0, ILD_NORMAL); });
      EXPECT_TRUE(look.cornerTransparent);
      EXPECT_TRUE(look.centreOpaque);
      EXPECT_STREQ(Name(look.hue), Name(hues[index]));
    }
  }
}

// The list is filled from one strip of the icons' own bits at every rendered
// size; it must draw every image exactly as a list filled icon by icon
// through the system does, on white and on black (colour, edges and alpha).
TEST(PicturesWin32, StateImageListDrawsExactlyAsTheIconsDo) {
  ExeResources exe;
  for (int size : {16, 20, 24, 32}) {
    SCOPED_TRACE(std::to_string(size) + " pixels");
    ImageList list = StateImageStrip(exe.Get(), size);
    ImageList reference(ImageList_Create(size, size, ILC_COLOR32 | ILC_MASK, kStateImageCount, 0));
    ASSERT_TRUE(list && reference);
    for (int index = 0; index < kStateImageCount; ++index) {
      IconHandle icon = StateIcon(exe.Get(), index, size);
      ASSERT_EQ(ImageList_ReplaceIcon(reference.Get(), -1, icon.Get()), index);
    }
    for (int index = 0; index < kStateImageCount; ++index) {
      for (COLORREF background : {kWhite, kBlack}) {
        Canvas drawn(size, size, background);
        Canvas expected(size, size, background);
        ImageList_Draw(list.Get(), index, drawn.Dc(), 0, 0, ILD_NORMAL);
        ImageList_Draw(reference.Get(), index, expected.Dc(), 0, 0, ILD_NORMAL);
        int differing = 0;
        for (int y = 0; y < size; ++y) {
          for (int x = 0; x < size; ++x) differing += drawn.Pixel(x, y) != expected.Pixel(x, y);
        }
        EXPECT_EQ(differing, 0) << "image " << index << " on " << (background == kWhite ? "white" : "black");
      }
    }
  }
}

TEST(PicturesWin32, IconsComeAtTheAskedSize) {
  ExeResources exe;
  for (int pixels : {16, 32}) {
    for (int index = 0; index < kStateImageCount; ++index) {
      SCOPED_TRACE("state image " + std::to_string(index) + " at " + std::to_string(pixels));
      IconHandle icon = StateIcon(exe.Get(), index, pixels);
      ASSERT_TRUE(icon);
      const SIZE size = IconSize(icon.Get());
      EXPECT_EQ(size.cx, pixels);
      EXPECT_EQ(size.cy, pixels);
    }
  }
  EXPECT_FALSE(StateIcon(exe.Get(), -1, 16));
  EXPECT_FALSE(StateIcon(exe.Get(), kStateImageCount, 16));

  // The tray at 125 % asks for 20 pixels; Explorer's large views for 48 and 256.
  for (int pixels : {16, 20, 32, 48, 256}) {
    SCOPED_TRACE("program icon at " + std::to_string(pixels));
    IconHandle icon = LoadProgramIcon(exe.Get(), pixels);
    ASSERT_TRUE(icon);
    const SIZE size = IconSize(icon.Get());
    EXPECT_EQ(size.cx, pixels);
    EXPECT_EQ(size.cy, pixels);
    const Look look = LookAt(pixels, [&](HDC dc) { DrawIconEx(dc, 0, 0, icon.Get(), pixels, pixels, 0, nullptr, DI_NORMAL); });
    EXPECT_TRUE(look.cornerTransparent);
    EXPECT_TRUE(look.centreOpaque);
    EXPECT_STREQ(Name(look.hue), Name(Hue::Blue));
  }
}

TEST(PicturesWin32, LogoAndSplashAtEachScale) {
  struct Case {
    const char* name;
    Bitmap (*load)(HINSTANCE, int);
    int scale;
    int width;
    int height;
  };
  const Case cases[] = {
      {"logo", LoadLogo, 100, 56, 55},      {"logo", LoadLogo, 125, 70, 69},
      {"logo", LoadLogo, 150, 84, 83},      {"logo", LoadLogo, 200, 112, 110},
      {"splash", LoadSplash, 100, 400, 206}, {"splash", LoadSplash, 150, 600, 309},
      {"splash", LoadSplash, 200, 800, 412}, {"splash", LoadSplash, 250, 1000, 515},
  };
  ExeResources exe;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.scale) + " %");
    Bitmap bitmap = c.load(exe.Get(), c.scale);
    ASSERT_TRUE(bitmap);
    DIBSECTION dib{};
    ASSERT_EQ(GetObjectW(bitmap.Get(), sizeof(dib), &dib), static_cast<int>(sizeof(dib)));
    EXPECT_EQ(dib.dsBm.bmWidth, c.width);
    EXPECT_EQ(dib.dsBm.bmHeight, c.height);
    ASSERT_EQ(dib.dsBm.bmBitsPixel, 32);
    const auto* pixels = static_cast<const std::uint8_t*>(dib.dsBm.bmBits);
    auto at = [&](int x, int y) { return pixels + (static_cast<std::size_t>(y) * c.width + x) * 4; };

    // Premultiplied: no colour brighter than its pixel's coverage.
    bool premultiplied = true;
    for (int i = 0; i < c.width * c.height; ++i) {
      const std::uint8_t* p = pixels + i * 4;
      premultiplied = premultiplied && p[0] <= p[3] && p[1] <= p[3] && p[2] <= p[3];
    }
    EXPECT_TRUE(premultiplied);
    if (std::string(c.name) == "logo") {
      EXPECT_EQ(at(0, 0)[3], 0) << "a corner shows the dialog through";
      EXPECT_EQ(at(c.width / 2, c.height / 2)[3], 255) << "the globe in the middle";
    } else {
      for (auto [x, y] : {std::pair{0, 0}, {c.width - 1, 0}, {0, c.height - 1}, {c.width - 1, c.height - 1}}) {
        EXPECT_EQ(at(x, y)[3], 255) << x << ", " << y;
      }
      // Top row first: the sky is lighter than the dark band at the bottom,
      // which has the check box's colour (0, 45, 102).
      EXPECT_GT(at(0, 0)[0], at(0, c.height - 1)[0] + 60);
      const std::uint8_t* band = at(0, c.height - 1);
      EXPECT_NEAR(band[2], 0, 2);
      EXPECT_NEAR(band[1], 45, 2);
      EXPECT_NEAR(band[0], 102, 2);
    }
  }
  EXPECT_FALSE(LoadLogo(exe.Get(), 0));
}

}  // namespace
}  // namespace ravo
