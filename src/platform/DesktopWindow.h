// The running desktop copy's window, found by class name and exact title; an
// empty title finds a window of that class whatever its title (a copy of
// any version).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

// The processes of desktop windows, taken while their windows exist, so that
// their end can be waited for after the windows have gone: a process goes on
// for a while after its window has closed, and holds its executable until it
// ends.  This process itself is never taken.
class DesktopWindowProcesses {
 public:
  DesktopWindowProcesses() = default;
  ~DesktopWindowProcesses();
  DesktopWindowProcesses(const DesktopWindowProcesses&) = delete;
  DesktopWindowProcesses& operator=(const DesktopWindowProcesses&) = delete;

  // Takes the process of the window of that class and title found now, if
  // there is one and it was not taken before.
  void Take(const std::string& className, const std::string& title);
  // True when every process taken has ended, waiting no longer than the
  // milliseconds.
  bool WaitForEnd(unsigned milliseconds);

 private:
  std::vector<unsigned long> ids_;
  std::vector<std::intptr_t> handles_;  // the system's handles (the native build: 1 for a process that outlives)
};

}  // namespace ravo
