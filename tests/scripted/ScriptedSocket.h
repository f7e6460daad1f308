// A scripted stand-in for the socket layer under the HTTP client (Linux loop):
// the connection's outcome, the bytes each read returns, the pauses between
// them and how the stream ends are given up front; what the client sends is
// recorded.  Linked instead of the real socket, for the fuzz targets and the
// benchmarks that must control every read.
#pragma once

#include <string>
#include <vector>

namespace ravo::scripted {

enum class End {
  Close,        // orderly close: a read returns 0
  ResetOnRead,  // a read fails with the reset's error
  ResetEvent,   // the close event carries the reset's error (as Winsock reports it)
  Stall,        // nothing more ever comes
};

struct Script {
  int connectError = 0;    // returned by Connect itself (no event follows)
  int connectedError = 0;  // carried by the connection event
  // What successive reads return, in order; an empty entry is a pause: that
  // read finds nothing and readiness is reported again later.
  std::vector<std::string> reads;
  End end = End::Close;
};

inline constexpr int kResetError = 104;  // the reset's code (ECONNRESET on Linux)

// The script for the next connection; also forgets what was sent.
void SetScript(Script script);
// Everything the client sent over the scripted connections since SetScript.
const std::string& Sent();

}  // namespace ravo::scripted
