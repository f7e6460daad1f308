// A desktop window that stops answering: it takes the running copy's identity
// (class and title given), handles messages for a moment, then its only
// thread sleeps without looking at its queue, as a hung program's does.
//   ravo_hung_window <class> <title> <seconds asleep>
// The process ends by itself after the sleep.
#include <windows.h>

#include <cwchar>

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) return 2;
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = DefWindowProcW;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = argv[1];
  if (!RegisterClassW(&windowClass)) return 1;
  HWND window = CreateWindowW(argv[1], argv[2], WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  if (!window) return 1;
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  Sleep(static_cast<DWORD>(std::wcstoul(argv[3], nullptr, 10)) * 1000);
  DestroyWindow(window);
  return 0;
}
