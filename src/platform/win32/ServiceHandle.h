// A move-only owner of a control manager or service handle.
#pragma once

#include <windows.h>

#include <utility>

namespace ravo {

class ServiceHandle {
 public:
  ServiceHandle() = default;
  explicit ServiceHandle(SC_HANDLE handle) : handle_(handle) {}
  ~ServiceHandle() { Reset(); }
  ServiceHandle(const ServiceHandle&) = delete;
  ServiceHandle& operator=(const ServiceHandle&) = delete;
  // Moving takes the handle and leaves the source empty, so only one owner ever closes it.
  ServiceHandle(ServiceHandle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  ServiceHandle& operator=(ServiceHandle&& other) noexcept {
    if (this != &other) {
      // The handle held before is closed first; the self-assignment check keeps Reset from closing
      // the very handle about to be kept.
      Reset();
      handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
  }

  SC_HANDLE Get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }
  // Only a non-null handle is closed, and the owner is left empty, so a later Reset or the
  // destructor closes nothing twice.
  void Reset() {
    if (handle_) CloseServiceHandle(handle_);
    handle_ = nullptr;
  }

 private:
  SC_HANDLE handle_ = nullptr;
};

}  // namespace ravo
