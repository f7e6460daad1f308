/*
 * Finds a top-level window by its class name and, when a title is given, its title, and acts on
 * it: reports whether it exists, sends it a message either blocking or within a time limit, or
 * records the process that owns it so a caller can later wait for that process to end. Every
 * public call goes through Find, so each one looks the window up afresh. DesktopWindowProcesses
 * gathers process handles through Take, waits on all of them under one shared deadline in
 * WaitForEnd, and closes them in its destructor.
 */
#include <windows.h>

#include "platform/DesktopWindow.h"
#include "platform/win32/Wide.h"

namespace ravo {

namespace {

HWND Find(const std::string& className, const std::string& title) {
  const std::wstring wideTitle = Cp950ToWide(title);
  // An empty title passes nullptr, so FindWindowW matches on the class alone.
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
  // SendMessageW blocks until the window's thread has handled the message, and its result is
  // discarded: true means only that a window was found.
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
  // The window's answer in result is discarded; only whether the send succeeded is reported.
  return sent != 0 ? SendOutcome::Handled : SendOutcome::NotAnswered;
}

DesktopWindowProcesses::~DesktopWindowProcesses() {
  for (std::intptr_t handle : handles_) CloseHandle(reinterpret_cast<HANDLE>(handle));
}

void DesktopWindowProcesses::Take(const std::string& className, const std::string& title) {
  HWND window = Find(className, title);
  DWORD id = 0;
  // The calling process itself is never taken.
  if (!window || !GetWindowThreadProcessId(window, &id) || id == GetCurrentProcessId()) return;
  // Two windows of one process yield a single handle.
  for (unsigned long taken : ids_) {
    if (taken == id) return;
  }
  // The id is recorded even when OpenProcess fails, so a later Take for the same process does not
  // try again.
  ids_.push_back(id);
  // SYNCHRONIZE is the only access WaitForSingleObject needs.
  if (HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, id)) handles_.push_back(reinterpret_cast<std::intptr_t>(process));
}

bool DesktopWindowProcesses::WaitForEnd(unsigned milliseconds) {
  // One deadline covers every handle. For example, with 1000 ms, if the first wait lasts 700 ms
  // the second gets at most 300 ms.
  const ULONGLONG deadline = GetTickCount64() + milliseconds;
  for (std::intptr_t handle : handles_) {
    const ULONGLONG now = GetTickCount64();
    // Once past the deadline the wait gets 0 ms, so it only checks whether the process has already
    // ended.
    const DWORD left = now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
    // A timeout or a failed wait ends the whole wait with false. With no handles the result is
    // true.
    if (WaitForSingleObject(reinterpret_cast<HANDLE>(handle), left) != WAIT_OBJECT_0) return false;
  }
  return true;
}

}  // namespace ravo
