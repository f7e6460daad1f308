// The banned-account message shows an address as the text of its link: a
// click on it opens that very address, the terms-of-service page "/tos.php"
// of the service's web site.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ControllerFixture.h"

namespace ravo {
namespace {

class BannedLinkTest : public test::ControllerTest {};

TEST_F(BannedLinkTest, TheLinkTextIsTheAddressTheClickOpens) {
  std::vector<std::string> opened;
  ravo->OpenUrl = [&](const std::string& address) { opened.push_back(address); };
  script["/list-hosts.php"] = {0, "banned:6"};
  ravo->RequestHostList();
  Pump();
  ASSERT_FALSE(view.console.empty());
  const std::string& message = view.console.back();
  const std::string start = "<a name=\"toc\"";
  const auto link = message.find(start);
  ASSERT_NE(link, std::string::npos) << message;
  const auto textStart = message.find('>', link) + 1;
  const std::string shown = message.substr(textStart, message.find("</a>", textStart) - textStart);
  EXPECT_EQ(shown, "http://www.varnel.net/tos.php");
  ravo->ConsoleLink("toc");
  EXPECT_EQ(opened, std::vector<std::string>{shown});
}

}  // namespace
}  // namespace ravo
