// The HTTP client over a scripted connection: every answer, cut into reads in
// every way, with every end of the stream.  What the client reports is checked
// against a small model computed from the whole stream at once, so the result
// must not depend on how the bytes were cut.
//
// Input: one byte of switches, then the reads, each a length byte and that many
// bytes (length 0: a pause).  Switches: bits 0-1 the end (close, reset on read,
// reset event, stall); bit 2 one byte per read; bit 3 a small body cap; bit 4
// the connection fails (bit 5: already in Connect).
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <memory>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/HttpClient.h"
#include "platform/Loop.h"
#include "fuzz/HttpModel.h"
#include "scripted/ScriptedSocket.h"

using namespace ravo;
using ravo::fuzz::Model;
using ravo::fuzz::Outcome;

namespace {

const std::string kUrl = "http://127.0.0.1:8245/ravoupdate.php?request=abc";
const std::string kRequest =
    "GET /ravoupdate.php?request=abc HTTP/1.0\r\nHost: 127.0.0.1:8245\r\nUser-Agent: Ravo v2.1.5\r\n"
    "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*\r\nPragma: no-cache\r\n\r\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t switches = data[0];
  scripted::Script script;
  script.end = static_cast<scripted::End>(switches & 3);
  const bool bytewise = (switches & 4) != 0;
  const std::size_t maxBody = (switches & 8) != 0 ? 64 : 4096;
  if ((switches & 0x10) != 0) ((switches & 0x20) != 0 ? script.connectError : script.connectedError) = ECONNREFUSED;
  std::string stream;
  for (std::size_t at = 1; at < size;) {
    const std::size_t announced = data[at++];
    const std::size_t length = std::min(announced, size - at);
    const std::string read(reinterpret_cast<const char*>(data) + at, length);
    at += length;
    stream += read;
    if (read.empty() || !bytewise) {
      script.reads.push_back(read);
    } else {
      for (char c : read) script.reads.emplace_back(1, c);
    }
  }
  const Outcome expected = Model(script, stream, maxBody);
  scripted::SetScript(script);

  HttpClient client;
  client.URL = kUrl;
  client.Agent = "Ravo v2.1.5";
  client.NoCache = true;
  client.MaxBodyBytes = maxBody;
  // The scripted connection never leaves the loop idle until it stalls, so
  // short deadlines only ever end a stall.
  client.ConnectTimeout = client.IdleTimeout = client.TotalTimeout = std::chrono::milliseconds(1);
  client.RcvdStream = std::make_unique<std::string>();
  fuzz::RunAndCompare(client, expected);
  const bool sends = script.connectError == 0 && script.connectedError == 0;
  if (scripted::Sent() != (sends ? kRequest : std::string())) std::abort();
  return 0;
}
