// The tests' own reference server: one that cannot take its address fails
// with a message that names the address and the reason, so that a collision
// with another run's server reads as such.
#include <gtest/gtest.h>

#include <string>

#include "support/Win32Processes.h"

namespace ravo {
namespace {

TEST(TestHarness, AServerThatCannotListenNamesItsAddress) {
  test::RefServer first("harness-first", "127.0.4.2", "account a pw\n", "");
  ASSERT_TRUE(first.Ready());
  test::RefServer second("harness-second", "127.0.4.2", "account a pw\n", "");
  const ::testing::AssertionResult ready = second.Ready();
  EXPECT_FALSE(ready);
  const std::string message = ready.message();
  EXPECT_NE(message.find("127.0.4.2:8245"), std::string::npos) << message;
  EXPECT_NE(message.find("cannot listen"), std::string::npos) << message;  // the server's own reason
}

}  // namespace
}  // namespace ravo
