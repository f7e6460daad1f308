// The reference server's untrusted and stored input: request heads as they come
// off the network (with the record line and the answers they lead to), and the
// accounts file.
//
// Input: first byte even: a request head (the rest); odd: an accounts file.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "refserver/Accounts.h"
#include "refserver/Http.h"
#include "refserver/Protocol.h"

using namespace ravo::refserver;

namespace {

Accounts DemoAccounts() {
  Accounts accounts;
  std::string error;
  ParseAccounts("account u pw\nhosts u h1|h2|\naccount gone pw banned\n", accounts, error);
  return accounts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  if ((data[0] & 1) == 0) {
    const std::size_t length = HeadLength(text);
    if (length > text.size()) std::abort();
    RequestHead head;
    if (!ParseRequestHead(length != 0 ? text.substr(0, length) : text, head)) return 0;
    const std::string query = DecodeProtectedQuery(head.Query());
    const std::string record = FormatRecord(head, query);
    if (record.empty() || record.back() != '\n') std::abort();
    static RefService* service = new RefService(DemoAccounts());
    const std::string path = head.Path();
    if (path == "/ravoupdate.php") service->AnswerUpdate(query, "127.0.0.1");
    if (path == "/list-hosts.php") service->AnswerHostList(query);
    service->AnswerAddress("127.0.0.1");
    SplitQuery(head.Query());
  } else {
    Accounts accounts;
    std::string error;
    if (ParseAccounts(text, accounts, error)) {
      RefService service(accounts);
      for (const Account& account : accounts.accounts) {
        service.AnswerHostList("email=" + account.user + "&pass=" + account.password);
        service.AnswerUpdate("username=" + account.user + "&pass=" + account.password + "&h[]=x", "127.0.0.1");
      }
    } else if (error.empty()) {
      std::abort();  // a refusal says why
    }
  }
  return 0;
}
