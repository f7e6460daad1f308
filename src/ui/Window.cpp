/*
 * Ties each HWND to its C++ object. Create passes `this` as the creation parameter, and Procedure
 * records it and forwards every later message to the virtual HandleMessage. The binding is cleared
 * at WM_NCDESTROY, or by the destructor first, so any message after that goes straight to
 * DefWindowProcW.
 */
#include "ui/Window.h"

#include "platform/win32/CrashGuard.h"

namespace ravo {

Window::~Window() {
  if (handle_) {
    // The pointer is cleared before DestroyWindow, so the messages sent during destruction no
    // longer reach this half-destroyed object.
    SetWindowLongPtrW(handle_, GWLP_USERDATA, 0);
    DestroyWindow(handle_);
  }
}

bool Window::RegisterClass(const wchar_t* className, HICON bigIcon, HICON smallIcon) {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  // An existing class is left as it is: a later call with other icons returns true and changes
  // nothing.
  if (GetClassInfoExW(GetModuleHandleW(nullptr), className, &windowClass)) return true;
  windowClass.lpfnWndProc = &win32::Guarded<&Window::Procedure>;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hIcon = bigIcon ? bigIcon : LoadIconW(nullptr, IDI_APPLICATION);
  windowClass.hIconSm = smallIcon;
  // System colour brushes are given as the colour index plus one.
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = className;
  return RegisterClassExW(&windowClass) != 0;
}

bool Window::Create(const wchar_t* className, const wchar_t* title, DWORD style, DWORD exStyle, int x,
                    int y, int width, int height, HWND parent) {
  return CreateWindowExW(exStyle, className, title, style, x, y, width, height, parent, nullptr,
                         GetModuleHandleW(nullptr), this) != nullptr;
}

LRESULT Window::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(handle_, message, wParam, lParam);
}

LRESULT CALLBACK Window::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* self = nullptr;
  if (message == WM_NCCREATE) {
    // `this` from Create arrives here as lpCreateParams.
    self = static_cast<Window*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    self->handle_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  } else {
    self = reinterpret_cast<Window*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  }
  // Messages that come before WM_NCCREATE, or after unbinding, have no object.
  if (!self) return DefWindowProcW(window, message, wParam, lParam);
  const LRESULT result = self->HandleMessage(message, wParam, lParam);
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    // Once WM_NCDESTROY is handled the window no longer exists, so the destructor must not destroy
    // it again.
    self->handle_ = nullptr;
  }
  return result;
}

}  // namespace ravo
