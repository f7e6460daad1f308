// The HTTP client's reading of a secure connection: the server's records (the
// fake TLS layer's, scripted/FakeTls.h) of sizes chosen by the input, their
// stream cut into reads at places chosen by the input, so that records split
// anywhere, several arrive in one read and the answer's first bytes come in
// the read that ends the handshake.  The plaintext handed back must give what
// the whole answer gives at once, and what the client sent must be its
// request, encrypted, after the handshake.
//
// Input: a byte of switches, a byte bounding the record sizes, a byte bounding
// the read sizes, then the answer.  Switches: bits 0-1 how the stream ends
// (close_notify, a close without it, an alert, a reset on read); bit 2 a small
// body cap.
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "fuzz/HttpModel.h"
#include "platform/HttpClient.h"
#include "platform/Loop.h"
#include "scripted/FakeTls.h"
#include "scripted/ScriptedSocket.h"

using namespace ravo;
namespace faketls = ravo::scripted::faketls;

namespace {

const std::string kUrl = "https://127.0.0.1:8245/ravoupdate.php?request=abc";
const std::string kRequest =
    "GET /ravoupdate.php?request=abc HTTP/1.0\r\nHost: 127.0.0.1:8245\r\nUser-Agent: Ravo v2.1.5\r\n"
    "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*\r\nPragma: no-cache\r\n\r\n";

enum class End { CloseNotify, Close, Alert, Reset };

// Sizes from the input's bytes, the same for the same input.
struct Sizes {
  std::uint32_t state;
  std::size_t bound;
  std::size_t Next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return 1 + state % bound;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const End end = static_cast<End>(data[0] & 3);
  const std::size_t maxBody = (data[0] & 4) != 0 ? 64 : 4096;
  const std::uint32_t seed = (static_cast<std::uint32_t>(data[1]) << 8 | data[2]) * 2654435761u | 1u;
  Sizes recordSizes{seed, std::size_t{1} + data[1]};
  Sizes readSizes{seed ^ 0x9e3779b9u, std::size_t{1} + data[2]};
  const std::string answer(reinterpret_cast<const char*>(data) + 3, size - 3);

  std::string stream = faketls::Record(faketls::kHello, "server hello");
  for (std::size_t at = 0; at < answer.size();) {
    const std::size_t n = std::min(recordSizes.Next(), answer.size() - at);
    stream += faketls::Record(faketls::kData, answer.substr(at, n));
    at += n;
  }
  if (end == End::CloseNotify) stream += faketls::Record(faketls::kClose, "");
  if (end == End::Alert) stream += faketls::Record(faketls::kAlert, "\x02\x28");

  scripted::Script script;
  script.end = end == End::Reset ? scripted::End::ResetOnRead : scripted::End::Close;
  for (std::size_t at = 0; at < stream.size();) {
    const std::size_t n = std::min(readSizes.Next(), stream.size() - at);
    script.reads.push_back(stream.substr(at, n));
    at += n;
  }

  // What the whole answer gives; an alert ends it as a failed secure
  // connection unless the answer was complete before it.  A stream that ends
  // in the read that ends the server's hello ends the session before the
  // request could go: a failed handshake.
  const std::size_t helloSize = faketls::Record(faketls::kHello, "server hello").size();
  std::size_t firstRead = 0;
  for (const std::string& read : script.reads) {
    firstRead += read.size();
    if (firstRead >= helloSize) break;
  }
  const bool endsWithHello = firstRead == stream.size() && (end == End::CloseNotify || end == End::Alert);
  fuzz::Outcome expected;
  if (endsWithHello) {
    expected = {kHttpErrorTls, ""};
  } else if (end == End::Alert) {
    scripted::Script stalled = script;
    stalled.end = scripted::End::Stall;
    expected = fuzz::Model(stalled, answer, maxBody);
    if (expected.error == ETIMEDOUT) expected = {kHttpErrorTls, ""};
  } else {
    expected = fuzz::Model(script, answer, maxBody);
  }
  scripted::SetScript(script);

  HttpClient client;
  client.URL = kUrl;
  client.Agent = "Ravo v2.1.5";
  client.NoCache = true;
  client.MaxBodyBytes = maxBody;
  client.ConnectTimeout = client.IdleTimeout = client.TotalTimeout = std::chrono::milliseconds(1000);
  client.RcvdStream = std::make_unique<std::string>();
  fuzz::RunAndCompare(client, expected);
  std::string sent;
  if (!faketls::Plaintext(scripted::Sent(), sent) || sent != (endsWithHello ? "" : kRequest) ||
      scripted::Sent().empty() || scripted::Sent().front() != faketls::kHello) {
    std::abort();
  }
  return 0;
}
