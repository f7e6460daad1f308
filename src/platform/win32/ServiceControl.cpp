#include <windows.h>

#include <functional>
#include <vector>

#include "platform/ServiceControl.h"
#include "platform/win32/ServiceHandle.h"
#include "platform/win32/Wide.h"

namespace ravo {

namespace {

// Opens the manager and the service with full access, runs one request, and
// closes both handles in every case.
bool WithService(const std::string& name, const std::function<bool(SC_HANDLE)>& request) {
  ServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
  if (!manager) return false;
  ServiceHandle service(OpenServiceW(manager.Get(), Cp950ToWide(name).c_str(), SERVICE_ALL_ACCESS));
  return service && request(service.Get());
}

DWORD StateOf(SC_HANDLE service) {
  SERVICE_STATUS status{};
  return QueryServiceStatus(service, &status) ? status.dwCurrentState : 0;
}

}  // namespace

bool IsWinNT() {
  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof version;
  return GetVersionExW(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

bool ServiceInstalled(const std::string& name) {
  return WithService(name, [](SC_HANDLE) { return true; });
}

bool ServiceExists(const std::string& name) {
  ServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
  if (!manager) return false;
  ServiceHandle service(OpenServiceW(manager.Get(), Cp950ToWide(name).c_str(), SERVICE_QUERY_STATUS));
  return static_cast<bool>(service);
}

bool ServiceRunning(const std::string& name) {
  return WithService(name, [](SC_HANDLE service) { return StateOf(service) == SERVICE_RUNNING; });
}

bool ServiceStopped(const std::string& name) {
  return WithService(name, [](SC_HANDLE service) { return StateOf(service) == SERVICE_STOPPED; });
}

// Only the right to create services is asked for.  The interactive type lets
// the service find the desktop window of a running copy and send it messages.
bool InstallService(const std::string& name, const NativeText& commandLine) {
  ServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CREATE_SERVICE));
  if (!manager) return false;
  const std::wstring wideName = Cp950ToWide(name);
  ServiceHandle service(CreateServiceW(manager.Get(), wideName.c_str(), wideName.c_str(), SERVICE_ALL_ACCESS,
                                       SERVICE_WIN32_OWN_PROCESS | SERVICE_INTERACTIVE_PROCESS,
                                       SERVICE_AUTO_START, SERVICE_ERROR_IGNORE, commandLine.c_str(),
                                       nullptr, nullptr, nullptr, nullptr, nullptr));
  return static_cast<bool>(service);
}

// A restart among the actions needs the right to start the service, which
// full access includes.
bool SetServiceFailureActions(const std::string& name, const ServiceFailureActions& actions) {
  std::vector<SC_ACTION> steps;
  for (unsigned delay : actions.restartDelays) steps.push_back({SC_ACTION_RESTART, delay});
  steps.push_back({SC_ACTION_NONE, 0});
  SERVICE_FAILURE_ACTIONSW config{};
  config.dwResetPeriod = actions.resetSeconds;
  config.cActions = static_cast<DWORD>(steps.size());
  config.lpsaActions = steps.data();
  return WithService(name, [&](SC_HANDLE service) {
    return ChangeServiceConfig2W(service, SERVICE_CONFIG_FAILURE_ACTIONS, &config) != FALSE;
  });
}

bool UninstallService(const std::string& name) {
  return WithService(name, [](SC_HANDLE service) { return DeleteService(service) != FALSE; });
}

bool LaunchService(const std::string& name) {
  return WithService(name, [](SC_HANDLE service) { return StartServiceW(service, 0, nullptr) != FALSE; });
}

bool StopService(const std::string& name) {
  return WithService(name, [](SC_HANDLE service) {
    SERVICE_STATUS status{};
    return ControlService(service, SERVICE_CONTROL_STOP, &status) != FALSE;
  });
}

// A paused service takes the stop control as a running one does; a service
// that is starting, pausing or continuing refuses it until it gets there, so
// the control is sent again at every step until the service stops.  A stopped
// service's process may still be on its way out (and hold its executable):
// the process, taken while the service still ran, is waited for too.
bool StopServiceAndWait(const std::string& name, unsigned milliseconds) {
  constexpr DWORD kStep = 100;
  const ULONGLONG deadline = GetTickCount64() + milliseconds;
  auto left = [&] {
    const ULONGLONG now = GetTickCount64();
    return now >= deadline ? DWORD{0} : static_cast<DWORD>(deadline - now);
  };
  ServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
  if (!manager) return false;
  ServiceHandle service(
      OpenServiceW(manager.Get(), Cp950ToWide(name).c_str(), SERVICE_STOP | SERVICE_QUERY_STATUS));
  if (!service) {
    const DWORD error = GetLastError();
    return error == ERROR_SERVICE_DOES_NOT_EXIST;
  }
  HANDLE process = nullptr;
  bool stopped = false;
  for (;;) {
    SERVICE_STATUS_PROCESS status{};
    DWORD size = 0;
    if (!QueryServiceStatusEx(service.Get(), SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status),
                              sizeof status, &size)) {
      break;
    }
    if (!process && status.dwProcessId != 0) process = OpenProcess(SYNCHRONIZE, FALSE, status.dwProcessId);
    if (status.dwCurrentState == SERVICE_STOPPED) {
      stopped = true;
      break;
    }
    if (status.dwCurrentState != SERVICE_STOP_PENDING) {
      SERVICE_STATUS ignored{};
      ControlService(service.Get(), SERVICE_CONTROL_STOP, &ignored);
    }
    const DWORD remaining = left();
    if (remaining == 0) break;
    Sleep(remaining < kStep ? remaining : kStep);
  }
  if (process) {
    if (stopped) stopped = WaitForSingleObject(process, left()) == WAIT_OBJECT_0;
    CloseHandle(process);
  }
  return stopped;
}

}  // namespace ravo
