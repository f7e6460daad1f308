// The Windows watcher through its seam: Wine accepts the registrations but
// never reports, so the test takes the system's place, calling the
// registered callbacks from a thread of its own as the system does.
#include <gtest/gtest.h>

#include <thread>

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

}  // namespace
}  // namespace ravo
