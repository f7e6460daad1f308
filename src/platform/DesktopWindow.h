// The running desktop copy's window, found by class name and exact title; an
// empty title finds a window of that class whatever its title (a copy of
// any version).
#pragma once

#include <cstdint>
#include <string>

namespace ravo {

bool DesktopWindowExists(const std::string& className, const std::string& title);
// Sends the message synchronously (the call returns when the window has handled
// it); false when no such window exists.
bool SendToDesktopWindow(const std::string& className, const std::string& title, unsigned message,
                         std::uintptr_t wParam, std::intptr_t lParam);

enum class SendOutcome { NoWindow, Handled, NotAnswered };
// Sends the message synchronously but waits no longer than the milliseconds,
// and not at all when the window's thread has stopped answering messages.
SendOutcome SendToDesktopWindowWithin(const std::string& className, const std::string& title, unsigned message,
                                      std::uintptr_t wParam, std::intptr_t lParam, unsigned milliseconds);

}  // namespace ravo
