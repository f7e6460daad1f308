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
#include "scripted/ScriptedSocket.h"

using namespace ravo;

namespace {

constexpr std::size_t kMaxHeaderBytes = 64 * 1024;
const std::string kUrl = "http://127.0.0.1:8245/ravoupdate.php?request=abc";
const std::string kRequest =
    "GET /ravoupdate.php?request=abc HTTP/1.0\r\nHost: 127.0.0.1:8245\r\nUser-Agent: Ravo v2.1.5\r\n"
    "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*\r\nPragma: no-cache\r\n\r\n";

struct Outcome {
  int error = 0;
  std::string body;
};

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

bool SameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// The last well-formed Content-Length of the header lines; -1 when none.
long long ContentLength(std::string_view header) {
  long long length = -1;
  bool first = true;
  while (!header.empty()) {
    const std::size_t eol = header.find('\n');
    const std::string_view line = header.substr(0, eol);
    header.remove_prefix(eol == std::string_view::npos ? header.size() : eol + 1);
    if (first) {
      first = false;
      continue;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || !SameNoCase(TrimBlanks(line.substr(0, colon)), "Content-Length")) continue;
    const std::string_view value = TrimBlanks(line.substr(colon + 1));
    if (value.empty() || value.size() > 19) continue;
    unsigned long long number = 0;
    bool digits = true;
    for (char c : value) {
      if (c < '0' || c > '9') digits = false;
      else number = number * 10 + static_cast<unsigned>(c - '0');
    }
    if (digits && number <= 0x7fffffffffffffffULL) length = static_cast<long long>(number);
  }
  return length;
}

// What the client must report for the whole stream and its end.
Outcome Model(const scripted::Script& script, const std::string& stream, std::size_t maxBody) {
  if (script.connectError != 0) return {script.connectError, ""};
  if (script.connectedError != 0) return {script.connectedError, ""};
  const int endError = script.end == scripted::End::Close   ? kHttpErrorNoResponse
                       : script.end == scripted::End::Stall ? ETIMEDOUT
                                                            : scripted::kResetError;
  const std::string_view status = "HTTP/";
  const std::size_t compared = std::min(stream.size(), status.size());
  if (stream.compare(0, compared, status, 0, compared) != 0) return {kHttpErrorProtocol, ""};
  const std::size_t crlf = stream.find("\n\r\n");
  const std::size_t lf = stream.find("\n\n");
  const std::size_t end = std::min(crlf == std::string::npos ? crlf : crlf + 3, lf == std::string::npos ? lf : lf + 2);
  if (end == std::string::npos) return {stream.size() > kMaxHeaderBytes ? kHttpErrorProtocol : endError, ""};
  if (end > kMaxHeaderBytes) return {kHttpErrorProtocol, ""};
  const long long length = ContentLength(std::string_view(stream).substr(0, end));
  const std::string body = stream.substr(end);
  if (length >= 0) {
    if (static_cast<unsigned long long>(length) > maxBody) return {kHttpErrorBodyTooLarge, ""};
    if (body.size() >= static_cast<std::size_t>(length)) return {0, body.substr(0, static_cast<std::size_t>(length))};
    return {endError, ""};
  }
  if (body.size() > maxBody) return {kHttpErrorBodyTooLarge, ""};
  if (script.end == scripted::End::Close) return {0, body};
  return {endError, ""};
}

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
  int calls = 0;
  Outcome got;
  client.OnRequestDone = [&](HttpClient& sender, HttpRequest, int error) {
    ++calls;
    got.error = error;
    got.body = sender.RcvdStream ? *sender.RcvdStream : std::string();
    sender.RcvdStream.reset();
  };
  client.GetASync();
  if (calls != 0) std::abort();  // never from inside GetASync
  while (calls == 0) {
    Loop::WaitForMessage(10);
    Loop::PumpOne();
  }
  Loop::ProcessMessages();
  if (calls != 1 || !client.Ready()) std::abort();
  if (got.error != expected.error) {
    std::fprintf(stderr, "got %d expected %d\n", got.error, expected.error);
    std::abort();
  }
  if (expected.error == 0 && got.body != expected.body) std::abort();
  const bool sends = script.connectError == 0 && script.connectedError == 0;
  if (scripted::Sent() != (sends ? kRequest : std::string())) std::abort();
  return 0;
}
