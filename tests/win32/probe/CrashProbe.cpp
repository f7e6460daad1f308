// A program that readies itself for a crash as ravo.exe does, then crashes on
// purpose (ravo.exe itself has no way to be made to crash).
//   ravo_crash_probe <log folder> desktop|service access|thread|cpp|stack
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

void Crash(const std::wstring& kind) {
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
