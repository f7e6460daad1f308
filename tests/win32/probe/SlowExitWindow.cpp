// A desktop window whose process goes on after the window has closed, as a
// copy does while it shuts down: it takes the running copy's identity (class
// and title given), closes its window on the quit message (12189), then
// lingers for the seconds given before it ends.
//   ravo_slow_exit_window <class> <title> <seconds after the close>
#include <windows.h>

#include <cwchar>

namespace {

constexpr UINT kRemoteQuit = 12189;

LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kRemoteQuit) {
    DestroyWindow(window);
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) return 2;
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = Procedure;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = argv[1];
  if (!RegisterClassW(&windowClass)) return 1;
  if (!CreateWindowW(argv[1], argv[2], WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr)) return 1;
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
  Sleep(static_cast<DWORD>(std::wcstoul(argv[3], nullptr, 10)) * 1000);
  return 0;
}
