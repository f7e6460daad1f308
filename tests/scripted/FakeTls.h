// A fake TLS layer for the scripted builds (fuzz targets, benchmarks over the
// scripted socket), linked instead of the platform's session: records of its
// own simple form, so that a test can write the server's side and read the
// client's.  A record is a type byte, a 16-bit big-endian length and the
// payload; data payloads are masked, so plaintext never passes as it is.
//
// The client sends a hello record, then (on the server's hello) a finished
// record; server data records become plaintext; a close record ends the
// stream cleanly; an alert record, an unknown type or data before the
// server's hello fail the session (Handshake, Code() the record's type).
#pragma once

#include <string>
#include <string_view>

namespace ravo::scripted::faketls {

inline constexpr char kHello = 'H';
inline constexpr char kData = 'D';
inline constexpr char kClose = 'C';
inline constexpr char kAlert = 'A';
inline constexpr std::size_t kMaxPayload = 0xffff;

// One record (data masked).
std::string Record(char type, std::string_view payload);
// The data records' plaintext of a whole stream; false when the stream does
// not parse (a cut record, an unknown type).
bool Plaintext(std::string_view stream, std::string& plain);

}  // namespace ravo::scripted::faketls
