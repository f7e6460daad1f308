// Windows-build tests: the pixels of a window, as it paints its client area
// (WM_PRINTCLIENT) or as the screen shows it, and a BMP file of them to look at.
#pragma once

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "support/WinePaths.h"

namespace ravo::test {

class Capture {
 public:
  Capture(int width, int height) : width_(width), height_(height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    dc_ = CreateCompatibleDC(nullptr);
    void* bits = nullptr;
    bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    bits_ = static_cast<std::uint32_t*>(bits);
    old_ = SelectObject(dc_, bitmap_);
  }
  ~Capture() {
    if (!dc_) return;
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;
  Capture(Capture&& other) noexcept
      : width_(other.width_), height_(other.height_), dc_(std::exchange(other.dc_, nullptr)),
        bitmap_(std::exchange(other.bitmap_, nullptr)), old_(other.old_), bits_(std::exchange(other.bits_, nullptr)) {}
  Capture& operator=(Capture&&) = delete;

  // The client area as the window paints it.
  static Capture PrintClient(HWND window) {
    RECT client{};
    GetClientRect(window, &client);
    Capture capture(client.right, client.bottom);
    SendMessageW(window, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(capture.dc_), PRF_CLIENT | PRF_ERASEBKGND);
    GdiFlush();
    return capture;
  }
  // The window's rectangle of the screen, frame included; painted first when
  // it belongs to the calling thread (another thread's window paints itself).
  static Capture FromScreen(HWND window) {
    if (GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId()) {
      RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
    }
    RECT bounds{};
    GetWindowRect(window, &bounds);
    Capture capture(bounds.right - bounds.left, bounds.bottom - bounds.top);
    HDC screen = GetDC(nullptr);
    BitBlt(capture.dc_, 0, 0, capture.width_, capture.height_, screen, bounds.left, bounds.top, SRCCOPY);
    ReleaseDC(nullptr, screen);
    GdiFlush();
    return capture;
  }

  int Width() const { return width_; }
  int Height() const { return height_; }
  COLORREF At(int x, int y) const {
    const std::uint32_t pixel = bits_[y * width_ + x];
    return RGB((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
  }

  // A 32-bit BMP file.
  void Save(const std::filesystem::path& path) const {
    std::filesystem::create_directories(path.parent_path());
    const std::uint32_t imageSize = static_cast<std::uint32_t>(width_ * height_ * 4);
    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
    file.bfSize = file.bfOffBits + imageSize;
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = width_;
    header.biHeight = -height_;
    header.biPlanes = 1;
    header.biBitCount = 32;
    header.biCompression = BI_RGB;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(&file), sizeof file);
    out.write(reinterpret_cast<const char*>(&header), sizeof header);
    out.write(reinterpret_cast<const char*>(bits_), imageSize);
  }

 private:
  int width_, height_;
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_ = nullptr;
  std::uint32_t* bits_ = nullptr;
};

// Where the tests leave the pictures of the windows they drive.
inline std::filesystem::path ScreenshotPath(const std::string& name) {
  return FromLinux(std::string(RAVO_BINARY_DIR) + "/screenshots/" + name + ".bmp");
}

}  // namespace ravo::test
