// Stored settings of any type and length: every setting the program reads is
// given a value of a type and content chosen by the input (as a user or another
// version may leave it), then every accessor reads it.  Nothing breaks, the
// schedule is always 200 bytes, and the positions read are in range.
//
// Input: a sequence of records: one byte value index, one byte type, one byte
// length, that many bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "platform/Registry.h"

using namespace ravo;

namespace {

const char* const kNames[] = {
    "Username",  "Password",     "Hosts",           "Checked",    "AltPort",        "UseProxy",
    "ProxyAddress", "ProxyPort", "ProxyAuth",       "ProxyUsername", "ProxyPassword", "AllowAutodial",
    "Adapter",   "ConAdapter",   "ExternalUpdate",  "StayOnline", "UseScheduleList", "ScheduleList",
    "LogSizeLimit", "RavoTop",   "RavoLeft",        "RavoWidth",  "RavoHeight",     "RavoSplitter",
    "AllowSmoothScrolling", "UpdateServer",
};
constexpr std::size_t kCount = sizeof kNames / sizeof kNames[0];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::Engine* base = new fuzz::Engine("settings");
  TGlobals& globals = base->globals;
  TRavoGlobals& engine = *base->engine;
  Registry& registry = globals.Registry;
  for (const char* name : kNames) registry.DeleteValue(name);
  for (std::size_t at = 0; at + 3 <= size;) {
    const char* name = kNames[data[at] % kCount];
    const int type = data[at + 1] % 4;
    const std::size_t length = std::min<std::size_t>(data[at + 2], size - at - 3);
    const std::string bytes(reinterpret_cast<const char*>(data) + at + 3, length);
    at += 3 + length;
    int number = 0;
    std::memcpy(&number, bytes.data(), std::min(bytes.size(), sizeof number));
    switch (type) {
      case 0: registry.WriteString(name, bytes); break;
      case 1: registry.WriteInteger(name, number); break;
      case 2: registry.WriteBool(name, number != 0); break;
      default: registry.WriteBinary(name, bytes); break;
    }
  }
  globals.GetUsername();
  globals.GetPassword();
  globals.GetAltPort();
  globals.GetUseProxy();
  globals.GetProxyAddress();
  globals.GetProxyPort();
  globals.GetProxyAuth();
  globals.GetProxyUsername();
  globals.GetProxyPassword();
  globals.GetUpdateServer();
  engine.GetExternalUpdate();
  engine.GetWindowTop();
  engine.GetWindowLeft();
  engine.GetWindowWidth();
  engine.GetWindowHeight();
  engine.GetSplitter(100);
  engine.GetUseSchedule();
  engine.GetAllowAutodial();
  engine.GetSmoothScrolling();
  engine.GetLogSizeLimit();
  engine.GetStayOnline();
  if (engine.ReadSchedule().size() != 200) std::abort();
  const int count = static_cast<int>(engine.AdapterList(false).size());
  const int adapter = engine.GetAdapter();
  const int conAdapter = engine.GetConAdapter();
  if (adapter < -1 || adapter >= count || conAdapter < -1 || conAdapter >= count) std::abort();
  // The schedule test and the request routine over whatever is stored.
  HttpClient client;
  client.OnRequestDone = [](HttpClient&, HttpRequest, int) {};
  client.URL = engine.ServerUrl("/ip.php");
  engine.StartRequest(client, true);
  engine.TrimLog();
  base->EmptyLog();
  return 0;
}
