// The Linux watcher against real netlink events: the test runs itself again
// inside a private user and network namespace (unshare -rn), where it may
// bring lo up and give it addresses without touching the machine's network.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/Loop.h"
#include "platform/NetworkChanges.h"
#include "support/LoopbackServer.h"

namespace ravo {
namespace {

using namespace std::chrono_literals;

constexpr const char* kInsideNamespace = "RAVO_INSIDE_NETNS";

bool RunQuietly(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

TEST(NetworkChangesTest, AddressesAndLinksOfAPrivateNamespaceReport) {
  if (!std::getenv(kInsideNamespace)) {
    const std::string self = "env " + std::string(kInsideNamespace) + "=1 unshare -rn '" +
                             std::filesystem::read_symlink("/proc/self/exe").string() +
                             "' --gtest_filter=NetworkChangesTest.*";
    // The filter runs only this test, inside the namespace.
    EXPECT_TRUE(std::system((self + " >/dev/null 2>&1").c_str()) == 0)
        << "the watcher failed inside a private namespace; run: " << self;
    return;
  }
  int changes = 0;
  NetworkChanges watcher([&] { ++changes; });
  ASSERT_TRUE(watcher.Watching());
  test::PumpFor(200ms);
  EXPECT_EQ(changes, 0) << "the watcher's own start reported a change";

  const struct {
    const char* what;
    const char* command;
  } cases[] = {
      {"lo comes up", "ip link set lo up"},
      {"an address appears", "ip addr add 10.7.7.7/32 dev lo"},
      {"a second family's address appears", "ip addr add fd00::7/128 dev lo"},
      {"an address goes away", "ip addr del 10.7.7.7/32 dev lo"},
  };
  for (const auto& change : cases) {
    changes = 0;
    ASSERT_TRUE(RunQuietly(change.command)) << change.command;
    EXPECT_TRUE(test::PumpUntil([&] { return changes > 0; }, 3s)) << change.what;
  }
  // A link that is up already and only changes a setting does not count.
  test::PumpFor(100ms);
  changes = 0;
  ASSERT_TRUE(RunQuietly("ip link set lo mtu 60000"));
  test::PumpFor(300ms);
  EXPECT_EQ(changes, 0) << "a new MTU counted as an interface coming up";
}

}  // namespace
}  // namespace ravo
