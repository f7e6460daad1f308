// The HTTP client's expected outcome for a whole answer stream and its end,
// computed at once: the fuzz targets check that the client reports the same
// however the stream was cut.
#pragma once

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/HttpClient.h"
#include "platform/Loop.h"
#include "scripted/ScriptedSocket.h"

namespace ravo::fuzz {

// Headers longer than this many bytes (65536) count as a protocol error in the model, whether or
// not their blank line ever arrives.
inline constexpr std::size_t kMaxHeaderBytes = 64 * 1024;

// An error of 0 means success; only then is the body compared with what the client received.
struct Outcome {
  int error = 0;
  std::string body;
};

// Spaces and tabs are cut from both ends, and carriage returns only from the back, so a CRLF
// line's trailing '\r' drops off before the value is read.
inline std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

inline bool SameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // The casts to unsigned char keep std::tolower defined for bytes above 127.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// The last well-formed Content-Length of the header lines; -1 when none.
inline long long ContentLength(std::string_view header) {
  long long length = -1;
  bool first = true;
  while (!header.empty()) {
    const std::size_t eol = header.find('\n');
    const std::string_view line = header.substr(0, eol);
    header.remove_prefix(eol == std::string_view::npos ? header.size() : eol + 1);
    // The first line is the status line and is never taken as a header.
    if (first) {
      first = false;
      continue;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || !SameNoCase(TrimBlanks(line.substr(0, colon)), "Content-Length")) continue;
    const std::string_view value = TrimBlanks(line.substr(colon + 1));
    // At most 19 characters are allowed, so the digits cannot overflow an unsigned long long (19
    // nines is below 2^64); anything above the signed maximum is then skipped.
    if (value.empty() || value.size() > 19) continue;
    unsigned long long number = 0;
    bool digits = true;
    for (char c : value) {
      if (c < '0' || c > '9') digits = false;
      else number = number * 10 + static_cast<unsigned>(c - '0');
    }
    // A later well-formed value replaces an earlier one, and a malformed one leaves it:
    // "Content-Length: 12" then "Content-Length: 1x" gives 12.
    if (digits && number <= 0x7fffffffffffffffULL) length = static_cast<long long>(number);
  }
  return length;
}

// What the client must report for the whole stream and its end.
inline Outcome Model(const scripted::Script& script, const std::string& stream, std::size_t maxBody) {
  // Connection failures win before the stream is looked at at all.
  if (script.connectError != 0) return {script.connectError, ""};
  if (script.connectedError != 0) return {script.connectedError, ""};
  const int endError = script.end == scripted::End::Close   ? kHttpErrorNoResponse
                       : script.end == scripted::End::Stall ? ETIMEDOUT
                                                            : scripted::kResetError;
  const std::string_view status = "HTTP/";
  const std::size_t compared = std::min(stream.size(), status.size());
  // Only as many bytes as the stream has are compared, so "HT" or an empty stream is no protocol
  // error; with no blank line it ends with the stream's end error.
  if (stream.compare(0, compared, status, 0, compared) != 0) return {kHttpErrorProtocol, ""};
  const std::size_t crlf = stream.find("\n\r\n");
  const std::size_t lf = stream.find("\n\n");
  // The header ends just past the first blank line of either kind, and npos sorts highest, so min
  // picks whichever exists: "HTTP/1.0 200\n\nxy" gives end 14 and body "xy".
  const std::size_t end = std::min(crlf == std::string::npos ? crlf : crlf + 3, lf == std::string::npos ? lf : lf + 2);
  if (end == std::string::npos) return {stream.size() > kMaxHeaderBytes ? kHttpErrorProtocol : endError, ""};
  if (end > kMaxHeaderBytes) return {kHttpErrorProtocol, ""};
  const long long length = ContentLength(std::string_view(stream).substr(0, end));
  const std::string body = stream.substr(end);
  if (length >= 0) {
    // A declared length over the cap fails even before any body arrives.
    if (static_cast<unsigned long long>(length) > maxBody) return {kHttpErrorBodyTooLarge, ""};
    // Bytes past the declared length are dropped: length 3 with body "abcd" gives "abc".
    if (body.size() >= static_cast<std::size_t>(length)) return {0, body.substr(0, static_cast<std::size_t>(length))};
    return {endError, ""};
  }
  if (body.size() > maxBody) return {kHttpErrorBodyTooLarge, ""};
  // Without a length only a clean close ends the body; a reset or a stall fails it.
  if (script.end == scripted::End::Close) return {0, body};
  return {endError, ""};
}

// Runs the client's GET through the loop and aborts unless it completes once,
// through the loop, with the model's outcome.
inline void RunAndCompare(HttpClient& client, const Outcome& expected) {
  int calls = 0;
  Outcome got;
  client.OnRequestDone = [&](HttpClient& sender, HttpRequest, int error) {
    ++calls;
    got.error = error;
    // The body is taken before RcvdStream is released.
    got.body = sender.RcvdStream ? *sender.RcvdStream : std::string();
    sender.RcvdStream.reset();
  };
  client.GetASync();
  if (calls != 0) std::abort();  // never from inside GetASync
  while (calls == 0) {
    Loop::WaitForMessage(10);
    Loop::PumpOne();
  }
  // Draining the queue afterwards lets a second, late callback show up in calls.
  Loop::ProcessMessages();
  if (calls != 1 || !client.Ready()) std::abort();
  if (got.error != expected.error) {
    std::fprintf(stderr, "got %d expected %d\n", got.error, expected.error);
    std::abort();
  }
  if (expected.error == 0 && got.body != expected.body) std::abort();
}

}  // namespace ravo::fuzz
