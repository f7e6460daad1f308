/*
 * Turns the reference server's argument list into an Options value, with ParseInteger and
 * ParseListen checking the numeric and address values on the way. ParseOptions fills a local copy
 * and moves it into the caller's Options only once every argument and every cross-check has
 * passed, so on failure the caller's Options stays as it was and the error string holds the
 * reason. Flags that depend on others (--fault-count and --fault-path on --fault, --tls-key and
 * --tls-mode on --tls-cert) are checked after the loop, so their order on the command line does
 * not matter.
 */
#include "Options.h"

#include "Protocol.h"

namespace ravo::refserver {

namespace {

// Accepts decimal digits only, with no sign or spaces, and caps the length at ten characters
// before accumulating. Leading zeros pass, so "0080" yields 80. On a false return, value may
// already hold a partly built number.
bool ParseInteger(const std::string& text, long low, long high, long& value) {
  if (text.empty() || text.size() > 10) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return value >= low && value <= high;
}

bool ParseListen(const std::string& text, Options& out, std::string& error) {
  const auto colon = text.rfind(':');
  long port = 0;
  if (colon == std::string::npos || !ParseInteger(text.substr(colon + 1), 0, 65535, port)) {
    error = "--listen needs ADDRESS:PORT";
    return false;
  }
  const std::string address = text.substr(0, colon);
  if (!IsDottedIPv4(address)) {
    error = "--listen needs a dotted IPv4 address";
    return false;
  }
  // Only the "127." prefix is checked; IsDottedIPv4 above has already made sure the rest is four
  // octets of 0 to 255.
  if (address.rfind("127.", 0) != 0) {
    error = "--listen refuses " + address + ": only loopback addresses (127.0.0.0/8)";
    return false;
  }
  out.listenAddress = address;
  out.port = static_cast<std::uint16_t>(port);
  return true;
}

}  // namespace

std::string Usage() {
  return "usage: ravo_refserver [--listen 127.x.y.z:PORT] [--accounts FILE] [--ip ADDRESS]\n"
         "                      [--record FILE] [--port-file FILE] [--lifetime SECONDS]\n"
         "                      [--fault FAULT [--fault-count N] [--fault-path PATH]]\n"
         "                      [--tls-cert FILE [--tls-key FILE] [--tls-mode MODE]]\n"
         "  defaults: --listen 127.0.0.1:8245 --lifetime 600\n"
         "  FAULT: none, delay[:MS], stall, close, garbage, oversize[:BYTES], reset[:BYTES]\n"
         "  MODE: normal, stall, reset, drip (TLS only; the key defaults to the certificate's name with .key)\n";
}

// Every option except --help and -h consumes the next argument as its value. When the same option
// is given twice, the later value wins.
bool ParseOptions(const std::vector<std::string>& args, Options& out, std::string& error) {
  Options parsed;
  long faultCount = -1;
  bool faultPathGiven = false;
  std::string faultPath;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& name = args[i];
    if (name == "--help" || name == "-h") {
      parsed.help = true;
      continue;
    }
    // A trailing name with no value is reported as missing a value if it starts with "--", and
    // otherwise as an unknown argument.
    if (i + 1 >= args.size()) {
      error = name.rfind("--", 0) == 0 ? name + " needs a value" : "unknown argument " + name;
      return false;
    }
    const std::string& value = args[++i];
    long number = 0;
    if (name == "--listen") {
      if (!ParseListen(value, parsed, error)) return false;
    } else if (name == "--accounts") {
      parsed.accountsPath = value;
    } else if (name == "--ip") {
      parsed.addressAnswer = value;
    } else if (name == "--record") {
      parsed.recordPath = value;
    } else if (name == "--port-file") {
      parsed.portFile = value;
    } else if (name == "--lifetime") {
      if (!ParseInteger(value, 1, kMaxLifetimeSeconds, number)) {
        error = "--lifetime needs 1 to " + std::to_string(kMaxLifetimeSeconds) + " seconds";
        return false;
      }
      parsed.lifetimeSeconds = static_cast<int>(number);
    } else if (name == "--fault") {
      if (!ParseFault(value, parsed.fault)) {
        error = "unknown fault " + value;
        return false;
      }
    } else if (name == "--fault-count") {
      if (!ParseInteger(value, 1, 1000000000, faultCount)) {
        error = "--fault-count needs a positive number";
        return false;
      }
    } else if (name == "--tls-cert") {
      parsed.tlsCert = value;
    } else if (name == "--tls-key") {
      parsed.tlsKey = value;
    } else if (name == "--tls-mode") {
      if (!ParseTlsMode(value, parsed.tlsMode)) {
        error = "unknown TLS mode " + value;
        return false;
      }
    } else if (name == "--fault-path") {
      faultPath = value;
      faultPathGiven = true;
    } else {
      error = "unknown argument " + name;
      return false;
    }
  }
  // faultCount stays -1 when --fault-count was not given, so only a given count or path triggers
  // this check.
  if ((faultCount > 0 || faultPathGiven) && parsed.fault.kind == FaultKind::None) {
    error = "--fault-count and --fault-path go with --fault";
    return false;
  }
  if (parsed.tlsCert.empty() && (!parsed.tlsKey.empty() || parsed.tlsMode != TlsMode::Normal)) {
    error = "--tls-key and --tls-mode go with --tls-cert";
    return false;
  }
  // The key path is derived from the certificate path: "certs/server.pem" gives
  // "certs/server.key". A dot before the last slash is not an extension, so "conf.d/cert" gives
  // "conf.d/cert.key".
  if (!parsed.tlsCert.empty() && parsed.tlsKey.empty()) {
    const auto dot = parsed.tlsCert.rfind('.');
    const auto slash = parsed.tlsCert.rfind('/');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    parsed.tlsKey = (hasExtension ? parsed.tlsCert.substr(0, dot) : parsed.tlsCert) + ".key";
  }
  // The count and path are stored only after the loop, because --fault may come after them and
  // ParseFault fills parsed.fault.
  parsed.fault.remaining = faultCount;
  parsed.fault.path = faultPath;
  out = std::move(parsed);
  return true;
}

}  // namespace ravo::refserver
