// A window with the desktop copy's identity (class TRavo, its title), made by a
// test on its own thread: it notes the service's notices it is sent.  Whether
// it answers depends on the thread: the test pumps (Pump, PumpUntil) or does
// not (a hung desktop window).
#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

#include "core/Constants.h"

namespace ravo::test {

class FakeDesktopWindow {
 public:
  FakeDesktopWindow() {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = Procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"TRavo";
    RegisterClassW(&windowClass);  // fails harmlessly when already registered
    window_ = CreateWindowExW(0, L"TRavo", L"Varnel Ravo v2.1.5", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  ~FakeDesktopWindow() {
    Pump();
    DestroyWindow(window_);
  }
  FakeDesktopWindow(const FakeDesktopWindow&) = delete;
  FakeDesktopWindow& operator=(const FakeDesktopWindow&) = delete;

  HWND Handle() const { return window_; }
  // The parameters of each WM_SERVICE_STATE handled, in order.
  const std::vector<std::pair<WPARAM, LPARAM>>& Notices() const { return notices_; }
  bool Heard(WPARAM first, LPARAM second) const {
    for (const auto& notice : notices_) {
      if (notice.first == first && notice.second == second) return true;
    }
    return false;
  }

  static void Pump() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  // Answers messages while waiting for the condition.
  static bool PumpUntil(const std::function<bool()>& condition, int milliseconds = 30000) {
    for (int waited = 0; waited < milliseconds; waited += 10) {
      Pump();
      if (condition()) return true;
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    Pump();
    return condition();
  }

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kWmServiceState) {
      if (auto* self = reinterpret_cast<FakeDesktopWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
        self->notices_.emplace_back(wParam, lParam);
      }
      return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
  }

  HWND window_ = nullptr;
  std::vector<std::pair<WPARAM, LPARAM>> notices_;
};

}  // namespace ravo::test
