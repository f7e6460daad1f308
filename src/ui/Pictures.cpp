#include "ui/Pictures.h"

#include <objbase.h>
#include <wincodec.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/win32/ComPtr.h"
#include "ui/PictureIds.h"

namespace ravo {
namespace {

// Premultiplied BGRA pixels, top row first.
struct Pixels {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> bgra;
};

// COM on this thread while a picture is decoded. A thread that already has
// COM keeps it as it is.
class ComScope {
 public:
  ComScope() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  ~ComScope() {
    if (SUCCEEDED(result_)) CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

 private:
  HRESULT result_;
};

// The slot of a ComPtr for the WIC calls that hand out a typed pointer.
template <class Interface>
Interface** Out(ComPtr<Interface>& pointer) {
  return reinterpret_cast<Interface**>(pointer.Receive());
}

// Decodes a PNG resource (RCDATA) with the imaging component into
// premultiplied BGRA. Empty (width 0) when the resource is missing or broken.
Pixels DecodePng(HINSTANCE module, int id) {
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(10) /* RT_RCDATA */);
  if (!found) return {};
  HGLOBAL loaded = LoadResource(module, found);
  const DWORD size = SizeofResource(module, found);
  auto* data = static_cast<BYTE*>(loaded ? LockResource(loaded) : nullptr);
  if (!data || size == 0) return {};

  ComScope com;  // declared first: the interfaces below are released before it ends
  ComPtr<IWICImagingFactory> factory;
  ComPtr<IWICStream> stream;
  ComPtr<IWICBitmapDecoder> decoder;
  ComPtr<IWICBitmapFrameDecode> frame;
  ComPtr<IWICFormatConverter> converter;
  if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                              factory.Receive())) ||
      FAILED(factory->CreateStream(Out(stream))) || FAILED(stream->InitializeFromMemory(data, size)) ||
      FAILED(factory->CreateDecoderFromStream(stream.Get(), nullptr, WICDecodeMetadataCacheOnDemand,
                                              Out(decoder))) ||
      FAILED(decoder->GetFrame(0, Out(frame))) || FAILED(factory->CreateFormatConverter(Out(converter))) ||
      FAILED(converter->Initialize(frame.Get(), GUID_WICPixelFormat32bppPBGRA, WICBitmapDitherTypeNone, nullptr,
                                   0.0, WICBitmapPaletteTypeCustom))) {
    return {};
  }
  UINT width = 0;
  UINT height = 0;
  if (FAILED(converter->GetSize(&width, &height)) || width == 0 || height == 0) return {};
  Pixels pixels{static_cast<int>(width), static_cast<int>(height),
                std::vector<std::uint8_t>(std::size_t{width} * height * 4)};
  if (FAILED(converter->CopyPixels(nullptr, width * 4, static_cast<UINT>(pixels.bgra.size()), pixels.bgra.data()))) {
    return {};
  }
  return pixels;
}

// How much each source pixel counts in each target pixel when `from` pixels
// are spread over `to`: by the part of the target pixel it covers.
struct Share {
  int source;
  float weight;
};
std::vector<std::vector<Share>> Shares(int from, int to) {
  std::vector<std::vector<Share>> shares(to);
  const double step = static_cast<double>(from) / to;
  for (int target = 0; target < to; ++target) {
    const double begin = target * step;
    const double end = (target + 1) * step;
    for (int source = static_cast<int>(begin); source < from && source < end; ++source) {
      const double covered = std::min<double>(end, source + 1) - std::max<double>(begin, source);
      if (covered > 0) shares[target].push_back({source, static_cast<float>(covered / step)});
    }
  }
  return shares;
}

// Scales premultiplied pixels by area averaging, across then down: a scale
// that has no rendering of its own (125 %, 150 %, ...) is made from the
// nearest larger one. Averaging premultiplied values keeps edges clean.
Pixels Resample(const Pixels& source, int width, int height) {
  const auto across = Shares(source.width, width);
  const auto down = Shares(source.height, height);
  std::vector<float> rows(std::size_t(source.height) * width * 4);
  for (int y = 0; y < source.height; ++y) {
    for (int x = 0; x < width; ++x) {
      float* out = &rows[(std::size_t(y) * width + x) * 4];
      for (const Share& share : across[x]) {
        const std::uint8_t* in = &source.bgra[(std::size_t(y) * source.width + share.source) * 4];
        for (int c = 0; c < 4; ++c) out[c] += share.weight * in[c];
      }
    }
  }
  Pixels target{width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 4)};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < 4; ++c) {
        float sum = 0;
        for (const Share& share : down[y]) sum += share.weight * rows[(std::size_t(share.source) * width + x) * 4 + c];
        target.bgra[(std::size_t(y) * width + x) * 4 + c] = static_cast<std::uint8_t>(std::clamp(std::lround(sum), 0L, 255L));
      }
    }
  }
  return target;
}

Bitmap MakeDibSection(const Pixels& pixels) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = pixels.width;
  info.bmiHeader.biHeight = -pixels.height;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  Bitmap bitmap(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!bitmap || !bits) return {};
  std::memcpy(bits, pixels.bgra.data(), pixels.bgra.size());
  return bitmap;
}

// A picture rendered at 1x and 2x, at `scalePercent` of its design size: the
// 1x rendering up to 100 %, the 2x one above, scaled when the size differs.
Bitmap LoadScaledPicture(HINSTANCE module, int id100, int id200, SIZE design, int scalePercent) {
  if (scalePercent <= 0) return {};
  const int width = MulDiv(design.cx, scalePercent, 100);
  const int height = MulDiv(design.cy, scalePercent, 100);
  Pixels pixels = DecodePng(module, scalePercent <= 100 ? id100 : id200);
  if (pixels.width == 0 || width <= 0 || height <= 0) return {};
  if (pixels.width != width || pixels.height != height) pixels = Resample(pixels, width, height);
  return MakeDibSection(pixels);
}

IconHandle LoadIconResource(HINSTANCE module, int id, int pixels) {
  return IconHandle(static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(id), IMAGE_ICON, pixels, pixels, 0)));
}

// The bits of the icon resource `id` rendered at exactly `size` pixels, when
// they are a plain 32-bit bitmap: a BITMAPINFOHEADER of twice the height,
// the colour rows bottom-up, then the AND mask's rows (DWORD-aligned).
const BITMAPINFOHEADER* IconBitmapBits(HINSTANCE module, int id, int size) {
  auto lock = [module](HRSRC found, DWORD least) -> const BYTE* {
    if (!found || SizeofResource(module, found) < least) return nullptr;
    HGLOBAL loaded = LoadResource(module, found);
    return loaded ? static_cast<const BYTE*>(LockResource(loaded)) : nullptr;
  };
  const BYTE* group = lock(FindResourceW(module, MAKEINTRESOURCEW(id), RT_GROUP_ICON), 6);
  if (!group) return nullptr;
  const int entry = LookupIconIdFromDirectoryEx(const_cast<BYTE*>(group), TRUE, size, size, LR_DEFAULTCOLOR);
  const DWORD maskRow = (static_cast<DWORD>(size) + 31) / 32 * 4;
  const DWORD least = sizeof(BITMAPINFOHEADER) + static_cast<DWORD>(size) * size * 4 + maskRow * size;
  const BYTE* bits = entry ? lock(FindResourceW(module, MAKEINTRESOURCEW(entry), RT_ICON), least) : nullptr;
  const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(bits);
  if (!header || header->biSize != sizeof(BITMAPINFOHEADER) || header->biWidth != size ||
      header->biHeight != 2 * size || header->biBitCount != 32 || header->biCompression != BI_RGB) {
    return nullptr;
  }
  return header;
}

}  // namespace

// The state images side by side in one colour strip and one mask strip,
// handed to the list in one call.  Adding the icons one by one costs about
// 4 ms each under Wine; the list keeps the same pixels either way.
ImageList StateImageStrip(HINSTANCE module, int size) {
  std::vector<const BITMAPINFOHEADER*> images;
  for (int index = 0; index < kStateImageCount; ++index) {
    const BITMAPINFOHEADER* image = IconBitmapBits(module, IDI_STATE_FIRST + index, size);
    if (!image) return {};
    images.push_back(image);
  }
  const int width = size * kStateImageCount;
  struct {
    BITMAPINFOHEADER header;
    RGBQUAD colours[2];
  } info{};
  info.header.biSize = sizeof(info.header);
  info.header.biWidth = width;
  info.header.biHeight = size;  // bottom-up, as in the icons
  info.header.biPlanes = 1;
  info.header.biBitCount = 32;
  info.header.biCompression = BI_RGB;
  void* colourBits = nullptr;
  auto* stripInfo = reinterpret_cast<BITMAPINFO*>(&info);
  Bitmap colour(CreateDIBSection(nullptr, stripInfo, DIB_RGB_COLORS, &colourBits, nullptr, 0));
  info.header.biBitCount = 1;
  info.colours[1] = {0xFF, 0xFF, 0xFF, 0};
  void* maskBits = nullptr;
  Bitmap mask(CreateDIBSection(nullptr, stripInfo, DIB_RGB_COLORS, &maskBits, nullptr, 0));
  if (!colour || !mask || !colourBits || !maskBits) return {};
  GdiFlush();
  const std::size_t maskStripRow = (static_cast<std::size_t>(width) + 31) / 32 * 4;
  const std::size_t maskRow = (static_cast<std::size_t>(size) + 31) / 32 * 4;
  auto* colourOut = static_cast<std::uint8_t*>(colourBits);
  auto* maskOut = static_cast<std::uint8_t*>(maskBits);
  std::memset(maskOut, 0, maskStripRow * size);
  for (int index = 0; index < kStateImageCount; ++index) {
    const auto* colourIn = reinterpret_cast<const std::uint8_t*>(images[index] + 1);
    const std::uint8_t* maskIn = colourIn + std::size_t(size) * size * 4;
    for (int y = 0; y < size; ++y) {
      std::memcpy(colourOut + (std::size_t(y) * width + std::size_t(index) * size) * 4,
                  colourIn + std::size_t(y) * size * 4, std::size_t(size) * 4);
      for (int x = 0; x < size; ++x) {
        if (maskIn[y * maskRow + x / 8] & (0x80 >> (x % 8))) {
          const int to = index * size + x;
          maskOut[y * maskStripRow + to / 8] |= static_cast<std::uint8_t>(0x80 >> (to % 8));
        }
      }
    }
  }
  ImageList list(ImageList_Create(size, size, ILC_COLOR32 | ILC_MASK, kStateImageCount, 0));
  if (!list || ImageList_Add(list.Get(), colour.Get(), mask.Get()) != 0 ||
      ImageList_GetImageCount(list.Get()) != kStateImageCount) {
    return {};
  }
  return list;
}

// Ties go to the larger size: at 175 % a 32-pixel image scaled down by the
// list reads better than a 24-pixel one blown up.
int StateImageSize(int pixels) {
  int best = kStateImageSizes.front();
  for (int size : kStateImageSizes) {
    if (std::abs(size - pixels) <= std::abs(best - pixels)) best = size;
  }
  return best;
}

// Each state image is an icon holding every rendered size, so the list takes
// the exact rendering with its alpha channel. A list missing any image is
// not handed out: indices would shift.
ImageList CreateStateImageList(HINSTANCE module, int pixels) {
  const int size = StateImageSize(pixels);
  if (ImageList strip = StateImageStrip(module, size)) return strip;
  ImageList list(ImageList_Create(size, size, ILC_COLOR32 | ILC_MASK, kStateImageCount, 0));
  if (!list) return {};
  for (int index = 0; index < kStateImageCount; ++index) {
    IconHandle icon = LoadIconResource(module, IDI_STATE_FIRST + index, size);
    if (!icon || ImageList_ReplaceIcon(list.Get(), -1, icon.Get()) != index) return {};
  }
  return list;
}

// The system scales the nearest rendering when `pixels` is not one of
// kStateImageSizes (the tray asks for its own small-icon size).
IconHandle StateIcon(HINSTANCE module, int index, int pixels) {
  if (index < 0 || index >= kStateImageCount) return {};
  return LoadIconResource(module, IDI_STATE_FIRST + index, pixels);
}

IconHandle LoadProgramIcon(HINSTANCE module, int pixels) { return LoadIconResource(module, IDI_PROGRAM, pixels); }

HICON SharedProgramIcon(HINSTANCE module, int pixels) {
  return static_cast<HICON>(
      LoadImageW(module, MAKEINTRESOURCEW(IDI_PROGRAM), IMAGE_ICON, pixels, pixels, LR_SHARED));
}

IconHandle LoadHelpPicture(HINSTANCE module, int pixels) {
  return LoadIconResource(module, IDI_HELP, StateImageSize(pixels));
}

Bitmap LoadLogo(HINSTANCE module, int scalePercent) {
  return LoadScaledPicture(module, IDR_LOGO_100, IDR_LOGO_200, kLogoSize, scalePercent);
}

Bitmap LoadSplash(HINSTANCE module, int scalePercent) {
  return LoadScaledPicture(module, IDR_SPLASH_100, IDR_SPLASH_200, kSplashSize, scalePercent);
}

}  // namespace ravo
