// A move-only owner of a common-controls image list.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <utility>

namespace ravo {

// Frees its list with ImageList_Destroy on destruction, on Reset, or on move assignment, which
// frees the old list before taking the new one. A moved-from owner is left empty, and
// self-assignment is skipped so the held list survives. Get lends the handle, keeping ownership.
class ImageList {
 public:
  ImageList() = default;
  explicit ImageList(HIMAGELIST list) : list_(list) {}
  ~ImageList() { Reset(); }
  ImageList(const ImageList&) = delete;
  ImageList& operator=(const ImageList&) = delete;
  ImageList(ImageList&& other) noexcept : list_(std::exchange(other.list_, nullptr)) {}
  ImageList& operator=(ImageList&& other) noexcept {
    if (this != &other) {
      Reset();
      list_ = std::exchange(other.list_, nullptr);
    }
    return *this;
  }

  HIMAGELIST Get() const { return list_; }
  explicit operator bool() const { return list_ != nullptr; }
  void Reset() {
    if (list_) ImageList_Destroy(list_);
    list_ = nullptr;
  }

 private:
  HIMAGELIST list_ = nullptr;
};

}  // namespace ravo
