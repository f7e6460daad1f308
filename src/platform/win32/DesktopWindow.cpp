#include <windows.h>

#include "platform/DesktopWindow.h"
#include "platform/win32/Wide.h"

namespace ravo {

namespace {

HWND Find(const std::string& className, const std::string& title) {
  const std::wstring wideTitle = Cp950ToWide(title);
  return FindWindowW(Cp950ToWide(className).c_str(), title.empty() ? nullptr : wideTitle.c_str());
}

}  // namespace

bool DesktopWindowExists(const std::string& className, const std::string& title) {
  return Find(className, title) != nullptr;
}

bool SendToDesktopWindow(const std::string& className, const std::string& title, unsigned message,
                         std::uintptr_t wParam, std::intptr_t lParam) {
  HWND window = Find(className, title);
  if (!window) return false;
  SendMessageW(window, message, static_cast<WPARAM>(wParam), static_cast<LPARAM>(lParam));
  return true;
}

// A window whose thread no longer takes messages (the system counts it hung)
// fails at once; any other fails when the time is up.
SendOutcome SendToDesktopWindowWithin(const std::string& className, const std::string& title, unsigned message,
                                      std::uintptr_t wParam, std::intptr_t lParam, unsigned milliseconds) {
  HWND window = Find(className, title);
  if (!window) return SendOutcome::NoWindow;
  DWORD_PTR result = 0;
  const LRESULT sent = SendMessageTimeoutW(window, message, static_cast<WPARAM>(wParam), static_cast<LPARAM>(lParam),
                                           SMTO_ABORTIFHUNG | SMTO_BLOCK, milliseconds, &result);
  return sent != 0 ? SendOutcome::Handled : SendOutcome::NotAnswered;
}

}  // namespace ravo
