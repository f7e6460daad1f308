// Windows: the IP helper's notifications of unicast address changes and of
// interface changes.  They arrive on a thread of the system's: each is handed
// to the loop as a posted task and judged there, so that no state is touched
// from the system's thread.
#include "platform/NetworkChanges.h"

#include <cstdint>
#include <map>
#include <utility>

#include "platform/Loop.h"
#include "platform/win32/NetworkNotify.h"

namespace ravo {

namespace win32 {

NetworkNotifyApi& NetworkNotifications() {
  static NetworkNotifyApi api;
  return api;
}

}  // namespace win32

struct NetworkChanges::State {
  std::function<void()> changed;
  win32::NetworkNotifyApi api;
  HANDLE addressHandle = nullptr;
  HANDLE interfaceHandle = nullptr;
  // Whether each interface (by LUID and family) was connected at its last
  // report: "coming up" is the change to connected.
  std::map<std::pair<std::uint64_t, ADDRESS_FAMILY>, bool> connected;
  // The registrations' context, unchanged while they run: the tasks they
  // post hold the state weakly, so a task that runs after the watcher has
  // gone does nothing.
  std::weak_ptr<State> self;

  void InterfaceReported(MIB_IPINTERFACE_ROW row, MIB_NOTIFICATION_TYPE type) {
    const auto key = std::make_pair(static_cast<std::uint64_t>(row.InterfaceLuid.Value), row.Family);
    if (type == MibDeleteInstance) {
      connected.erase(key);
      return;
    }
    const bool wasConnected = connected[key];
    const bool isConnected = api.interfaceEntry(&row) == NO_ERROR && row.Connected;
    connected[key] = isConnected;
    if (type == MibAddInstance || (isConnected && !wasConnected)) changed();
  }

  // The interfaces as they are now, so that one connected already does not
  // count as coming up at its first report (a change of a setting).
  void ReadInterfaces() {
    PMIB_IPINTERFACE_TABLE table = nullptr;
    if (api.interfaceTable(AF_UNSPEC, &table) != NO_ERROR || !table) return;
    for (ULONG i = 0; i < table->NumEntries; ++i) {
      const MIB_IPINTERFACE_ROW& row = table->Table[i];
      connected[std::make_pair(static_cast<std::uint64_t>(row.InterfaceLuid.Value), row.Family)] = row.Connected;
    }
    api.freeTable(table);
  }
};

namespace {

using StatePointer = std::weak_ptr<NetworkChanges::State>;

void CALLBACK AddressChanged(PVOID context, PMIB_UNICASTIPADDRESS_ROW, MIB_NOTIFICATION_TYPE type) {
  if (type != MibAddInstance && type != MibDeleteInstance) return;
  StatePointer state = *static_cast<StatePointer*>(context);
  Loop::Post([state] {
    if (auto alive = state.lock(); alive && alive->changed) alive->changed();
  });
}

void CALLBACK InterfaceChanged(PVOID context, PMIB_IPINTERFACE_ROW row, MIB_NOTIFICATION_TYPE type) {
  if (!row || type == MibInitialNotification) return;
  StatePointer state = *static_cast<StatePointer*>(context);
  MIB_IPINTERFACE_ROW copy{};
  copy.Family = row->Family;
  copy.InterfaceLuid = row->InterfaceLuid;
  copy.InterfaceIndex = row->InterfaceIndex;
  Loop::Post([state, copy, type] {
    if (auto alive = state.lock(); alive && alive->changed) alive->InterfaceReported(copy, type);
  });
}

}  // namespace

NetworkChanges::NetworkChanges(std::function<void()> changed) : state_(std::make_shared<State>()) {
  state_->changed = std::move(changed);
  state_->api = win32::NetworkNotifications();
  state_->self = state_;
  state_->ReadInterfaces();
  void* context = &state_->self;
  if (state_->api.notifyAddress(AF_UNSPEC, &AddressChanged, context, FALSE, &state_->addressHandle) != NO_ERROR) {
    state_->addressHandle = nullptr;
  }
  if (state_->api.notifyInterface(AF_UNSPEC, &InterfaceChanged, context, FALSE, &state_->interfaceHandle) !=
      NO_ERROR) {
    state_->interfaceHandle = nullptr;
  }
}

// Cancelling waits for a notification that is running; only then may the
// context (in the state) go.
NetworkChanges::~NetworkChanges() {
  if (state_->addressHandle) state_->api.cancel(state_->addressHandle);
  if (state_->interfaceHandle) state_->api.cancel(state_->interfaceHandle);
}

bool NetworkChanges::Watching() const { return state_->addressHandle || state_->interfaceHandle; }

}  // namespace ravo
