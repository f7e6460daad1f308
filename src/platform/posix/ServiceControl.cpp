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

// The state as a query reads it; every query brings a pending stop or start
// closer.
State Query(SystemRecord::Service& service) {
  if (service.state == State::StopPending && !service.refusesStop && --service.pendingQueries <= 0) {
    service.state = State::Stopped;
  } else if (service.state == State::StartPending && --service.pendingQueries <= 0) {
    service.state = State::Running;
  }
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

bool InstallService(const std::string& name, const NativeText& commandLine) {
  Record("InstallService " + name + " " + commandLine);
  if (Find(name)) return false;
  TheSystemRecord().services[name].commandLine = commandLine;
  return true;
}

bool SetServiceFailureActions(const std::string& name, const ServiceFailureActions& actions) {
  Record("SetServiceFailureActions " + name);
  auto* service = Find(name);
  if (!service) return false;
  service->restartDelays = actions.restartDelays;
  service->resetSeconds = actions.resetSeconds;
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

namespace {

// As the control manager: a running or paused service takes the stop control;
// one that is starting refuses it.
bool SendStop(SystemRecord::Service& service) {
  const State state = Query(service);
  if (state != State::Running && state != State::Paused) return false;
  const int queries = TheSystemRecord().stopQueries;
  service.state = queries > 0 || service.refusesStop ? State::StopPending : State::Stopped;
  service.pendingQueries = queries;
  return true;
}

}  // namespace

bool StopService(const std::string& name) {
  Record("StopService " + name);
  auto* service = Find(name);
  return service && SendStop(*service);
}

// Every look at the state is a query, so pending states move on; no time
// passes here.
bool StopServiceAndWait(const std::string& name, unsigned milliseconds) {
  auto* service = Find(name);
  if (!service) return true;
  for (unsigned step = 0; step <= milliseconds / 100; ++step) {
    const State state = Query(*service);
    if (state == State::Stopped) return true;
    if (state == State::Running || state == State::Paused) {
      Record("StopService " + name);
      SendStop(*service);
    }
  }
  return Query(*service) == State::Stopped;
}

}  // namespace ravo
