// A program that readies itself for a crash as ravo.exe does, then crashes on
// purpose (ravo.exe itself has no way to be made to crash).
//   ravo_crash_probe <log folder> desktop|service access|thread|cpp|stack|timer|sent|sent-cpp
// Ends with 3 when the dump library was loaded before the crash.
#include <windows.h>

#include <stdexcept>
#include <string>
#include <thread>

#include "app/CrashHandling.h"
#include "platform/Loop.h"
#include "platform/Timer.h"
#include "platform/win32/Wide.h"
#include "ui/Window.h"

namespace {

// Volatile, so that the compiler keeps every crash as written.
volatile int* volatile nowhere = nullptr;

int Deeper(int depth) {
  volatile char frame[4096];
  frame[0] = static_cast<char>(depth);
  return depth == -1 ? 0 : Deeper(depth + 1) + frame[0];
}

// The program's work runs in window procedures: a crash there, reached
// through a timer of the loop ("timer") or through a message sent to one of
// its windows from another thread ("sent", "sent-cpp"), must not be
// swallowed on the way.  (Without the program's guard, Wine's dispatcher of
// sent messages swallows the crash: the probe would go on and end with 0.)
class CrashingWindow : public ravo::Window {
 public:
  explicit CrashingWindow(bool cpp) : cpp_(cpp) {
    RegisterClass(L"RavoCrashProbe");
    Create(L"RavoCrashProbe", L"", 0, 0, 0, 0, 0, 0, HWND_MESSAGE);
  }

 protected:
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_APP) {
      if (cpp_) throw std::runtime_error("not caught");
      *nowhere = 1;
    }
    return Window::HandleMessage(message, wParam, lParam);
  }

 private:
  bool cpp_;
};

// Runs the loop for some seconds: the crash is expected long before.
void RunLoopAWhile() {
  ravo::Timer end(5000, true);
  end.OnTimer = [] { ravo::Loop::Terminate(); };
  ravo::Loop::Run();
}

void CrashInLoopTimer() {
  ravo::Timer timer(10, true);
  timer.OnTimer = [] { *nowhere = 1; };
  RunLoopAWhile();
}

void CrashInSentMessage(bool cpp) {
  CrashingWindow window(cpp);
  HWND handle = window.Handle();
  std::thread sender([handle] { SendMessageTimeoutW(handle, WM_APP, 0, 0, SMTO_BLOCK, 5000, nullptr); });
  RunLoopAWhile();
  sender.join();
}

void Crash(const std::wstring& kind) {
  if (kind == L"timer") CrashInLoopTimer();
  if (kind == L"sent") CrashInSentMessage(false);
  if (kind == L"sent-cpp") CrashInSentMessage(true);
  if (kind == L"access") *nowhere = 1;
  if (kind == L"thread") std::thread([] { *nowhere = 1; }).join();
  if (kind == L"cpp") throw std::runtime_error("not caught");
  if (kind == L"stack") Deeper(0);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 4) return 2;
  const bool service = std::wstring(argv[2]) == L"service";
  ravo::TGlobals globals(ravo::RegistryRoot::CurrentUser);
  ravo::EngineSetup setup;
  setup.logFolder = setup.fallbackLogFolder = argv[1];
  setup.args = {service ? "-service" : "-once"};
  ravo::TRavoGlobals engine(globals, std::move(setup));
  ravo::PrepareForCrash(service ? ravo::ProgramMode::Service : ravo::ProgramMode::Desktop, engine);
  if (GetModuleHandleW(L"dbghelp.dll")) return 3;
  Crash(argv[3]);
  return 0;
}
