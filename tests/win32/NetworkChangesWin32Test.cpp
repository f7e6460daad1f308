// The Windows watcher through its seam: Wine accepts the registrations but
// never reports, so the test takes the system's place, calling the
// registered callbacks from a thread of its own as the system does.
#include <gtest/gtest.h>

#include <cstddef>
#include <thread>
#include <vector>

#include "platform/Loop.h"
#include "platform/NetworkChanges.h"
#include "platform/win32/NetworkNotify.h"
#include "support/LoopbackServer.h"

namespace ravo {
namespace {

using namespace std::chrono_literals;

struct Registered {
  PUNICAST_IPADDRESS_CHANGE_CALLBACK addressCallback = nullptr;
  PIPINTERFACE_CHANGE_CALLBACK interfaceCallback = nullptr;
  void* addressContext = nullptr;
  void* interfaceContext = nullptr;
  int cancelled = 0;
  bool connected = false;
  // The interfaces that the system lists when the watcher starts.
  std::vector<MIB_IPINTERFACE_ROW> interfaces;
  std::vector<unsigned char> table;
  int tablesFreed = 0;
};
Registered* registered = nullptr;

class NetworkChangesWin32Test : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = win32::NetworkNotifications();
    registered = &fake_;
    auto& api = win32::NetworkNotifications();
    api.notifyAddress = [](ADDRESS_FAMILY, PUNICAST_IPADDRESS_CHANGE_CALLBACK callback, PVOID context, BOOLEAN,
                           HANDLE* handle) -> DWORD {
      registered->addressCallback = callback;
      registered->addressContext = context;
      *handle = reinterpret_cast<HANDLE>(1);
      return NO_ERROR;
    };
    api.notifyInterface = [](ADDRESS_FAMILY, PIPINTERFACE_CHANGE_CALLBACK callback, PVOID context, BOOLEAN,
                             HANDLE* handle) -> DWORD {
      registered->interfaceCallback = callback;
      registered->interfaceContext = context;
      *handle = reinterpret_cast<HANDLE>(2);
      return NO_ERROR;
    };
    api.cancel = [](HANDLE) -> DWORD {
      ++registered->cancelled;
      return NO_ERROR;
    };
    api.interfaceEntry = [](PMIB_IPINTERFACE_ROW row) -> DWORD {
      row->Connected = registered->connected;
      return NO_ERROR;
    };
    api.interfaceTable = [](ADDRESS_FAMILY, PMIB_IPINTERFACE_TABLE* table) -> DWORD {
      const auto& rows = registered->interfaces;
      const std::size_t bytes = offsetof(MIB_IPINTERFACE_TABLE, Table) + (rows.size() + 1) * sizeof(MIB_IPINTERFACE_ROW);
      registered->table.assign(bytes, 0);
      auto* filled = reinterpret_cast<PMIB_IPINTERFACE_TABLE>(registered->table.data());
      filled->NumEntries = static_cast<ULONG>(rows.size());
      for (std::size_t i = 0; i < rows.size(); ++i) filled->Table[i] = rows[i];
      *table = filled;
      return NO_ERROR;
    };
    api.freeTable = [](PVOID) { ++registered->tablesFreed; };
  }
  void TearDown() override {
    win32::NetworkNotifications() = saved_;
    registered = nullptr;
  }
  // Calls from another thread, as the system does, and waits for the call to end.
  template <typename Call>
  void FromSystemThread(Call call) {
    std::thread(call).join();
  }

  Registered fake_;
  win32::NetworkNotifyApi saved_;
};

TEST_F(NetworkChangesWin32Test, ChangesReachTheHandlerOnTheLoopThreadOnly) {
  int changes = 0;
  const DWORD loopThread = GetCurrentThreadId();
  DWORD handlerThread = 0;
  {
    NetworkChanges watcher([&] {
      ++changes;
      handlerThread = GetCurrentThreadId();
    });
    ASSERT_TRUE(watcher.Watching());
    ASSERT_TRUE(fake_.addressCallback && fake_.interfaceCallback);

    MIB_UNICASTIPADDRESS_ROW address{};
    const struct {
      MIB_NOTIFICATION_TYPE type;
      bool counts;
    } addressCases[] = {{MibAddInstance, true}, {MibDeleteInstance, true}, {MibParameterNotification, false}};
    for (const auto& change : addressCases) {
      changes = 0;
      FromSystemThread([&] { fake_.addressCallback(fake_.addressContext, &address, change.type); });
      EXPECT_EQ(changes, 0) << "the handler ran on the system's thread";
      test::PumpFor(50ms);
      EXPECT_EQ(changes, change.counts ? 1 : 0) << change.type;
    }
    EXPECT_EQ(handlerThread, loopThread);

    // An interface counts when it appears or when it becomes connected, not
    // when a setting of a connected one changes.
    MIB_IPINTERFACE_ROW row{};
    row.Family = AF_INET;
    row.InterfaceLuid.Value = 42;
    const struct {
      MIB_NOTIFICATION_TYPE type;
      bool connected;
      bool counts;
    } interfaceCases[] = {
        {MibParameterNotification, false, false},
        {MibParameterNotification, true, true},
        {MibParameterNotification, true, false},
        {MibDeleteInstance, false, false},
        {MibAddInstance, false, true},
    };
    for (const auto& change : interfaceCases) {
      changes = 0;
      fake_.connected = change.connected;
      FromSystemThread([&] { fake_.interfaceCallback(fake_.interfaceContext, &row, change.type); });
      test::PumpFor(50ms);
      EXPECT_EQ(changes, change.counts ? 1 : 0) << change.type << " connected " << change.connected;
    }

    // A report that is still queued when the watcher goes does nothing.
    FromSystemThread([&] { fake_.addressCallback(fake_.addressContext, &address, MibAddInstance); });
    changes = 0;
  }
  EXPECT_EQ(fake_.cancelled, 2);
  test::PumpFor(50ms);
  EXPECT_EQ(changes, 0);
}

// An interface that is connected when the watcher starts has not come up at
// its first report (a setting of it changed); one that was not connected then
// has, when it connects.
TEST_F(NetworkChangesWin32Test, InterfacesConnectedAtTheStartDoNotCountAtTheirFirstReport) {
  MIB_IPINTERFACE_ROW up{}, down{};
  up.Family = down.Family = AF_INET;
  up.InterfaceLuid.Value = 7;
  up.Connected = TRUE;
  down.InterfaceLuid.Value = 8;
  fake_.interfaces = {up, down};
  int changes = 0;
  {
    NetworkChanges watcher([&] { ++changes; });
    EXPECT_EQ(fake_.tablesFreed, 1);
    fake_.connected = true;
    for (const MIB_IPINTERFACE_ROW* row : {&up, &down}) {
      changes = 0;
      MIB_IPINTERFACE_ROW report = *row;
      FromSystemThread([&] { fake_.interfaceCallback(fake_.interfaceContext, &report, MibParameterNotification); });
      test::PumpFor(50ms);
      EXPECT_EQ(changes, row == &down ? 1 : 0) << "interface " << row->InterfaceLuid.Value;
    }
  }
}

}  // namespace
}  // namespace ravo
