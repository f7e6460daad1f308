// A program that readies itself for a crash as ravo.exe does, then crashes on
// purpose (ravo.exe itself has no way to be made to crash).
//   ravo_crash_probe <log folder> desktop|service access|thread|cpp|stack|timer|sent|sent-cpp|sent-stack|
//                    sent-nested|dialog|handled
// Ends with 3 when the dump library was loaded before the crash; "handled"
// crashes nowhere and ends with 0 (4 when the answer was wrong).
#include <windows.h>

#include <stdexcept>
#include <string>
#include <thread>

#include "app/CrashHandling.h"
#include "platform/Loop.h"
#include "platform/Timer.h"
#include "platform/win32/Wide.h"
#include "ui/PixelDialog.h"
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
// its windows from another thread ("sent", "sent-cpp", "sent-stack"), must
// not be swallowed on the way.  (Without the program's guard, Wine's
// dispatcher of sent messages swallows the crash: the probe would go on and
// end with 0.)  "sent-nested" crashes in a second window that the first one
// sends to on the same thread; "handled" raises there only what is caught
// inside (a C++ exception, a fault inside a system call, a debug string),
// which the guard must let pass.
enum class Sent { Access, Cpp, Stack, Nested, Handled };

// What the window that raises only what is caught inside answers.
constexpr LRESULT kHandledAnswer = 7;

class CrashingWindow : public ravo::Window {
 public:
  explicit CrashingWindow(Sent how) : how_(how) {
    RegisterClass(L"RavoCrashProbe");
    Create(L"RavoCrashProbe", L"", 0, 0, 0, 0, 0, 0, HWND_MESSAGE);
  }

 protected:
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message != WM_APP) return Window::HandleMessage(message, wParam, lParam);
    switch (how_) {
      case Sent::Cpp:
        throw std::runtime_error("not caught");
      case Sent::Stack:
        return Deeper(0);
      case Sent::Nested: {
        CrashingWindow inner(Sent::Access);
        return SendMessageW(inner.Handle(), WM_APP, 0, 0);
      }
      case Sent::Handled: {
        CrashingWindow inner(Sent::Handled);
        if (wParam == 0) return SendMessageW(inner.Handle(), WM_APP, 1, 0);
        LRESULT answer = 0;
        try {
          throw std::runtime_error("caught");
        } catch (const std::exception&) {
          answer += 3;
        }
        OutputDebugStringW(L"ravo_crash_probe");
        if (IsBadReadPtr(const_cast<int*>(nowhere), sizeof(int))) answer += 4;
        return answer;
      }
      case Sent::Access:
        break;
    }
    *nowhere = 1;
    return 0;
  }

 private:
  Sent how_;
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

// Ends with 4 when the message was not answered as the window should.
void CrashInSentMessage(Sent how) {
  CrashingWindow window(how);
  HWND handle = window.Handle();
  DWORD_PTR answer = 0;
  std::thread sender([handle, &answer] {
    SendMessageTimeoutW(handle, WM_APP, 0, 0, SMTO_BLOCK, 5000, &answer);
    ravo::Loop::Post([] { ravo::Loop::Terminate(); });
  });
  RunLoopAWhile();
  sender.join();
  if (how == Sent::Handled && answer != kHandledAnswer) ExitProcess(4);
}

// A modal dialog runs a loop of its own; its procedure gets a message sent
// from another thread and crashes there.
INT_PTR CALLBACK CrashingDialog(HWND dialog, UINT message, WPARAM, LPARAM) {
  if (message == WM_INITDIALOG) {
    std::thread([dialog] { SendMessageTimeoutW(dialog, WM_APP, 0, 0, SMTO_BLOCK, 5000, nullptr); }).detach();
    SetTimer(dialog, 1, 5000, nullptr);
    return TRUE;
  }
  if (message == WM_APP) *nowhere = 1;
  if (message == WM_TIMER) EndDialog(dialog, IDCANCEL);
  return FALSE;
}

void Crash(const std::wstring& kind) {
  if (kind == L"timer") CrashInLoopTimer();
  if (kind == L"sent") CrashInSentMessage(Sent::Access);
  if (kind == L"sent-cpp") CrashInSentMessage(Sent::Cpp);
  if (kind == L"sent-stack") CrashInSentMessage(Sent::Stack);
  if (kind == L"sent-nested") CrashInSentMessage(Sent::Nested);
  if (kind == L"handled") CrashInSentMessage(Sent::Handled);
  if (kind == L"dialog") ravo::RunPixelDialog<&CrashingDialog>(nullptr, WS_POPUP, 0, 0);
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
