#include "platform/ServiceControl.h"

#include "platform/posix/SystemRecord.h"

namespace ravo {

// The native build has no control manager: these answer from the system record
// and behave as the real one does in the ways the program relies on (a start is
// refused unless the service is stopped; a stop may stay pending a while).

namespace {

using State = SystemRecord::State;

SystemRecord::Service* Find(const std::string& name) {
  auto& services = TheSystemRecord().services;
  const auto found = services.find(name);
  return found == services.end() ? nullptr : &found->second;
}

// The state as a query reads it; every query brings a pending stop closer.
State Query(SystemRecord::Service& service) {
  if (service.state == State::StopPending && --service.pendingQueries <= 0) service.state = State::Stopped;
  return service.state;
}

void Record(const std::string& call) { TheSystemRecord().calls.push_back(call); }

}  // namespace

bool IsWinNT() { return TheSystemRecord().winNT; }

bool ServiceInstalled(const std::string& name) { return Find(name) != nullptr; }

bool ServiceExists(const std::string& name) { return Find(name) != nullptr; }

bool ServiceRunning(const std::string& name) {
  auto* service = Find(name);
  return service && Query(*service) == State::Running;
}

bool ServiceStopped(const std::string& name) {
  auto* service = Find(name);
  return service && Query(*service) == State::Stopped;
}

bool InstallService(const std::string& name, const std::string& commandLine) {
  Record("InstallService " + name + " " + commandLine);
  if (Find(name)) return false;
  TheSystemRecord().services[name].commandLine = commandLine;
  return true;
}

bool UninstallService(const std::string& name) {
  Record("UninstallService " + name);
  return TheSystemRecord().services.erase(name) > 0;
}

bool LaunchService(const std::string& name) {
  Record("LaunchService " + name);
  auto* service = Find(name);
  if (!service || Query(*service) != State::Stopped) return false;
  service->state = State::Running;
  return true;
}

bool StopService(const std::string& name) {
  Record("StopService " + name);
  auto* service = Find(name);
  if (!service || Query(*service) != State::Running) return false;
  const int queries = TheSystemRecord().stopQueries;
  service->state = queries > 0 ? State::StopPending : State::Stopped;
  service->pendingQueries = queries;
  return true;
}

}  // namespace ravo
