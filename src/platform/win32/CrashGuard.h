// Window and dialog procedures run inside the system's dispatch of messages,
// and that dispatch may catch a crash and carry on as if nothing happened:
// Wine does so for a message sent from another thread or process, 64-bit
// Windows for some callbacks from the system.  A procedure that runs its body
// through ReportCrashesIn has a frame of its own below the system's, so a
// crash there is reported as any other (see InstallCrashReport) and ends the
// process with the exception's code.  A C++ exception that leaves the body
// counts as a crash too.
#pragma once

#include <windows.h>

#include <type_traits>

namespace ravo::win32 {

// Calls call(context) under the frame described above.
LRESULT CallReportingCrashes(LRESULT (*call)(void* context), void* context);

template <typename Body>
LRESULT ReportCrashesIn(Body&& body) {
  using BodyType = std::remove_reference_t<Body>;
  return CallReportingCrashes([](void* context) -> LRESULT { return (*static_cast<BodyType*>(context))(); }, &body);
}

// A window or dialog procedure under the guard: the system is given
// Guarded<&Procedure> in place of &Procedure.
template <LRESULT(CALLBACK* procedure)(HWND, UINT, WPARAM, LPARAM)>
LRESULT CALLBACK Guarded(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return ReportCrashesIn([&] { return procedure(window, message, wParam, lParam); });
}

// The same for a subclass procedure (SetWindowSubclass); removing the
// subclass names Guarded<&Procedure> too.
template <LRESULT(CALLBACK* procedure)(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR)>
LRESULT CALLBACK Guarded(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR data) {
  return ReportCrashesIn([&] { return procedure(window, message, wParam, lParam, id, data); });
}

}  // namespace ravo::win32
