#include "platform/DesktopWindow.h"

#include <algorithm>

#include "platform/posix/SystemRecord.h"

namespace ravo {

// The native build has no desktop windows of its own; the system record holds
// the windows a test pretends other processes have.

namespace {

std::vector<SystemRecord::Window>::iterator Find(const std::string& className, const std::string& title) {
  auto& windows = TheSystemRecord().windows;
  return std::find_if(windows.begin(), windows.end(), [&](const SystemRecord::Window& window) {
    return window.className == className && (title.empty() || window.title == title);
  });
}

SendOutcome Send(const std::string& className, const std::string& title, unsigned message) {
  auto& record = TheSystemRecord();
  auto window = Find(className, title);
  if (window == record.windows.end()) return SendOutcome::NoWindow;
  record.calls.push_back("SendToDesktopWindow " + std::to_string(message));
  if (!window->answers) return SendOutcome::NotAnswered;
  // The handler may change the record; the window is looked up again after it.
  if (auto onMessage = window->onMessage) onMessage(message);
  window = Find(className, title);
  if (window != record.windows.end() && window->closesOn != 0 && window->closesOn == message) {
    record.windows.erase(window);
  }
  return SendOutcome::Handled;
}

}  // namespace

bool DesktopWindowExists(const std::string& className, const std::string& title) {
  return Find(className, title) != TheSystemRecord().windows.end();
}

bool SendToDesktopWindow(const std::string& className, const std::string& title, unsigned message, std::uintptr_t,
                         std::intptr_t) {
  return Send(className, title, message) != SendOutcome::NoWindow;
}

SendOutcome SendToDesktopWindowWithin(const std::string& className, const std::string& title, unsigned message,
                                      std::uintptr_t, std::intptr_t, unsigned) {
  return Send(className, title, message);
}

// The pretended processes end with their windows, unless a window says that
// its process outlives it.
DesktopWindowProcesses::~DesktopWindowProcesses() = default;

void DesktopWindowProcesses::Take(const std::string& className, const std::string& title) {
  auto window = Find(className, title);
  if (window != TheSystemRecord().windows.end() && window->processOutlives) handles_.push_back(1);
}

bool DesktopWindowProcesses::WaitForEnd(unsigned) { return handles_.empty(); }

}  // namespace ravo
