#include <windows.h>
#include <dbghelp.h>

#include <cstdlib>
#include <exception>
#include <utility>

#include "platform/Clock.h"
#include "platform/CrashReport.h"
#include "platform/win32/CommandLine.h"
#include "platform/win32/CrashGuard.h"

namespace ravo {

namespace {

// After a stack overflow the report is written by a thread of its own: the
// crashed thread has no stack left.  (Any other crash is reported on its own
// thread: under Wine a thread made in the filter costs the process its exit
// code.)
constexpr DWORD kReportStack = 256 * 1024;
// What the calling thread of InstallCrashReport (the loop's) keeps of its
// stack for the handlers after it overflowed: room for the filter to start
// the thread that writes the report.
constexpr ULONG kStackGuarantee = 64 * 1024;
// A report that takes longer than this is given up; the process still ends.
constexpr DWORD kReportWait = 60000;
// The exception raised for a C++ exception that nothing caught, so that it
// takes the same road as any other (0xE0, then "CPP" in ASCII).
constexpr DWORD kUncaughtCppException = 0xE0435050;
// What this compiler's C++ runtime raises to throw ("GCC" in ASCII).
constexpr DWORD kCppThrow = 0x20474343;

using MiniDumpWriteDumpFunction = BOOL(WINAPI*)(HANDLE, DWORD, HANDLE, MINIDUMP_TYPE,
                                                PMINIDUMP_EXCEPTION_INFORMATION, PMINIDUMP_USER_STREAM_INFORMATION,
                                                PMINIDUMP_CALLBACK_INFORMATION);

struct Reporter {
  std::filesystem::path folder;
  std::function<void(const CrashReport&)> reported;
};

// The one filter of the process needs its settings in a place it can reach;
// set once, never freed (the filter may run while statics are destroyed).
Reporter* theReporter = nullptr;
LONG reporting = 0;

struct Crash {
  EXCEPTION_POINTERS* pointers;
  DWORD threadId;
};

// dbghelp is loaded from the system folder only: a file of that name beside
// the program must not run inside it.
bool WriteDump(const Crash& crash, const std::filesystem::path& path) {
  HMODULE dbghelp = LoadLibraryExW(L"dbghelp.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!dbghelp) return false;
  auto write = reinterpret_cast<MiniDumpWriteDumpFunction>(
      reinterpret_cast<void*>(GetProcAddress(dbghelp, "MiniDumpWriteDump")));
  HANDLE file = write ? CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                    nullptr)
                      : INVALID_HANDLE_VALUE;
  bool written = false;
  if (file != INVALID_HANDLE_VALUE) {
    MINIDUMP_EXCEPTION_INFORMATION exception{crash.threadId, crash.pointers, FALSE};
    written = write(GetCurrentProcess(), GetCurrentProcessId(), file, MiniDumpWithDataSegs, &exception, nullptr,
                    nullptr) != FALSE;
    CloseHandle(file);
    if (!written) DeleteFileW(path.c_str());
  }
  FreeLibrary(dbghelp);
  return written;
}

DWORD WINAPI Report(void* parameter) {
  const Crash& crash = *static_cast<const Crash*>(parameter);
  CrashReport report;
  report.exceptionCode = crash.pointers->ExceptionRecord->ExceptionCode;
  report.dumpPath = theReporter->folder / CrashReportName(LocalNow(), GetCurrentProcessId());
  report.written = WriteDump(crash, report.dumpPath);
  if (theReporter->reported) theReporter->reported(report);
  return 0;
}

// One report per process: a second crash (another thread, or the report
// itself) goes straight on to the system.
LONG WINAPI UnhandledException(EXCEPTION_POINTERS* pointers) {
  if (InterlockedExchange(&reporting, 1) == 0 && theReporter) {
    Crash crash{pointers, GetCurrentThreadId()};
    if (pointers->ExceptionRecord->ExceptionCode != EXCEPTION_STACK_OVERFLOW) {
      Report(&crash);
    } else if (HANDLE thread = CreateThread(nullptr, kReportStack, Report, &crash, 0, nullptr)) {
      WaitForSingleObject(thread, kReportWait);
      CloseHandle(thread);
    }
  }
  return EXCEPTION_CONTINUE_SEARCH;
}

// A C++ exception that nothing caught would end the program through abort(),
// past the filter.
[[noreturn]] void Terminate() {
  RaiseException(kUncaughtCppException, EXCEPTION_NONCONTINUABLE, 0, nullptr);
  std::abort();
}

}  // namespace

// The frame of CallReportingCrashes: calls rcx(rdx) with RavoGuardHandler
// named in its unwind data, so that the system asks that handler about any
// exception that leaves the call before it asks the frames of its own
// dispatch.  (The nop keeps the return address inside the frame.)
extern "C" LRESULT RavoGuardedCall(LRESULT (*call)(void*), void* context);
asm(R"(
	.text
	.p2align 4
	.globl RavoGuardedCall
	.def RavoGuardedCall; .scl 2; .type 32; .endef
	.seh_proc RavoGuardedCall
RavoGuardedCall:
	subq $40, %rsp
	.seh_stackalloc 40
	.seh_endprologue
	.seh_handler RavoGuardHandler, @except
	movq %rcx, %rax
	movq %rdx, %rcx
	callq *%rax
	nop
	addq $40, %rsp
	ret
	.seh_endproc
)");

// An exception of error severity that reached the guard was handled by
// nothing inside it; nor was a C++ exception (a catch inside would have taken
// it first).  Both end the process as an unhandled exception would: the
// report through the filter, then the system's own handling of a crash.
extern "C" EXCEPTION_DISPOSITION RavoGuardHandler(EXCEPTION_RECORD* record, void*, CONTEXT* context, void*) {
  if (record->ExceptionFlags & EXCEPTION_UNWIND) return ExceptionContinueSearch;
  const DWORD code = record->ExceptionCode;
  if (code != kCppThrow && (code & 0xC0000000) != 0xC0000000) return ExceptionContinueSearch;
  EXCEPTION_RECORD crash = *record;
  if (code == kCppThrow) crash.ExceptionCode = kUncaughtCppException;
  EXCEPTION_POINTERS pointers{&crash, context};
  UnhandledExceptionFilter(&pointers);
  TerminateProcess(GetCurrentProcess(), crash.ExceptionCode);
  return ExceptionContinueSearch;
}

namespace win32 {

LRESULT CallReportingCrashes(LRESULT (*call)(void* context), void* context) { return RavoGuardedCall(call, context); }

}  // namespace win32

void InstallCrashReport(const std::filesystem::path& folder, std::function<void(const CrashReport&)> reported) {
  if (!theReporter) theReporter = new Reporter;
  theReporter->folder = folder;
  theReporter->reported = std::move(reported);
  SetUnhandledExceptionFilter(UnhandledException);
  std::set_terminate(Terminate);
  ULONG guarantee = kStackGuarantee;
  SetThreadStackGuarantee(&guarantee);
}

// The program's name ends at the closing quote when it begins with one, else
// at the first blank; the blanks after it are not part of the arguments.
std::wstring CommandLineArguments(std::wstring_view commandLine) {
  std::size_t at = 0;
  if (!commandLine.empty() && commandLine[0] == L'"') {
    at = commandLine.find(L'"', 1);
    at = at == std::wstring_view::npos ? commandLine.size() : at + 1;
  } else {
    at = commandLine.find_first_of(L" \t");
    if (at == std::wstring_view::npos) at = commandLine.size();
  }
  at = commandLine.find_first_not_of(L" \t", at);
  return at == std::wstring_view::npos ? std::wstring() : std::wstring(commandLine.substr(at));
}

bool RegisterRestartAfterCrash() {
  const std::wstring arguments = CommandLineArguments(GetCommandLineW());
  return SUCCEEDED(RegisterApplicationRestart(arguments.empty() ? nullptr : arguments.c_str(),
                                              RESTART_NO_PATCH | RESTART_NO_REBOOT));
}

}  // namespace ravo
