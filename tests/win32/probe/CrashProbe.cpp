// A program that readies itself for a crash as ravo.exe does, then crashes on
// purpose (ravo.exe itself has no way to be made to crash).
//   ravo_crash_probe <log folder> desktop|service access|thread|cpp|stack|timer|sent
// Ends with 3 when the dump library was loaded before the crash.
#include <windows.h>

#include <stdexcept>
#include <string>
#include <thread>

#include "app/CrashHandling.h"
#include "platform/win32/Wide.h"

namespace {

// Volatile, so that the compiler keeps every crash as written.
volatile int* volatile nowhere = nullptr;

int Deeper(int depth) {
  volatile char frame[4096];
  frame[0] = static_cast<char>(depth);
  return depth == -1 ? 0 : Deeper(depth + 1) + frame[0];
}

// The program's work runs in window procedures: a crash there, reached
// through a timer's message ("timer") or through a message sent from another
// thread ("sent"), must not be swallowed on the way.  The probe gives up
// after some seconds.  (Under Wine the system's dispatcher of sent messages
// swallows the crash: "sent" ends with 0 and leaves no report.)
LRESULT CALLBACK CrashingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TIMER || message == WM_APP) *nowhere = 1;
  return DefWindowProcW(window, message, wParam, lParam);
}

void CrashInWindowProcedure(bool sent) {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = CrashingProcedure;
  windowClass.lpszClassName = L"RavoCrashProbe";
  RegisterClassW(&windowClass);
  HWND window = CreateWindowW(L"RavoCrashProbe", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  if (!sent) SetTimer(window, 1, 10, nullptr);
  std::thread sender;
  if (sent) sender = std::thread([window] { SendMessageTimeoutW(window, WM_APP, 0, 0, SMTO_BLOCK, 5000, nullptr); });
  const ULONGLONG deadline = GetTickCount64() + 5000;
  while (GetTickCount64() < deadline) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
  }
  if (sender.joinable()) sender.join();
}

void Crash(const std::wstring& kind) {
  if (kind == L"timer") CrashInWindowProcedure(false);
  if (kind == L"sent") CrashInWindowProcedure(true);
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
