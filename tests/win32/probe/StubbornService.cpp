// A service that takes the stop control and goes on running: for the
// installer's test of a service that cannot be stopped.  It ends when its
// process is ended.
#include <windows.h>

namespace {

SERVICE_STATUS_HANDLE statusHandle = nullptr;

DWORD WINAPI Handler(DWORD control, DWORD, void*, void*) {
  // Every control is taken and none is obeyed: the state stays "running".
  return control == SERVICE_CONTROL_INTERROGATE || control == SERVICE_CONTROL_STOP ? NO_ERROR
                                                                                   : ERROR_CALL_NOT_IMPLEMENTED;
}

void WINAPI ServiceMain(DWORD, wchar_t**) {
  statusHandle = RegisterServiceCtrlHandlerExW(L"", Handler, nullptr);
  if (!statusHandle) return;
  SERVICE_STATUS status{};
  status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  status.dwCurrentState = SERVICE_RUNNING;
  status.dwControlsAccepted = SERVICE_ACCEPT_STOP;
  SetServiceStatus(statusHandle, &status);
  Sleep(INFINITE);
}

}  // namespace

int wmain() {
  wchar_t name[] = L"";
  SERVICE_TABLE_ENTRYW table[] = {{name, ServiceMain}, {nullptr, nullptr}};
  return StartServiceCtrlDispatcherW(table) ? 0 : 1;
}
