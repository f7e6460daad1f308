// A move-only owner of a GDI object (bitmap, font, brush, pen, region).
#pragma once

#include <windows.h>

#include <utility>

namespace ravo {

// Holds one handle and deletes it with DeleteObject when destroyed, reset or overwritten by a
// move. A move hands the handle over and leaves the source null, so the source's destructor
// deletes nothing, and moving into itself changes nothing. Get lends the handle while keeping
// ownership.
template <class Handle>
class GdiObject {
 public:
  GdiObject() = default;
  explicit GdiObject(Handle handle) : handle_(handle) {}
  ~GdiObject() { Reset(); }
  GdiObject(const GdiObject&) = delete;
  GdiObject& operator=(const GdiObject&) = delete;
  GdiObject(GdiObject&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  GdiObject& operator=(GdiObject&& other) noexcept {
    if (this != &other) {
      Reset();
      handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
  }

  Handle Get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }
  void Reset() {
    if (handle_) DeleteObject(handle_);
    handle_ = nullptr;
  }

 private:
  Handle handle_ = nullptr;
};

using Bitmap = GdiObject<HBITMAP>;

}  // namespace ravo
