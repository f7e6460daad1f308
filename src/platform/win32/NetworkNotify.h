// The system calls behind NetworkChanges on Windows, replaceable by tests:
// Wine accepts the registrations but never reports a change.
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>  // before netioapi.h, which declares the calls only after it
#include <windows.h>
#include <iphlpapi.h>
#include <netioapi.h>

namespace ravo::win32 {

struct NetworkNotifyApi {
  decltype(&NotifyUnicastIpAddressChange) notifyAddress = &NotifyUnicastIpAddressChange;
  decltype(&NotifyIpInterfaceChange) notifyInterface = &NotifyIpInterfaceChange;
  decltype(&CancelMibChangeNotify2) cancel = &CancelMibChangeNotify2;
  decltype(&GetIpInterfaceEntry) interfaceEntry = &GetIpInterfaceEntry;
  decltype(&GetIpInterfaceTable) interfaceTable = &GetIpInterfaceTable;
  decltype(&FreeMibTable) freeTable = &FreeMibTable;
};

// The calls that the next NetworkChanges uses.
NetworkNotifyApi& NetworkNotifications();

}  // namespace ravo::win32
