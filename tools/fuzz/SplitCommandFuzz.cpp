// Splitting a task's command into file and parameters, for any command and any
// current address: nothing breaks, an address that is not a dotted IPv4 address
// never reaches the result, and the pieces come from the command.
//
// Input: the current address, a zero byte, the command.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>

#include "core/Address.h"
#include "fuzz/FuzzSupport.h"

using namespace ravo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::Engine* base = new fuzz::Engine("split");
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t zero = input.find('\0');
  const std::string address = zero == std::string::npos ? std::string() : input.substr(0, zero);
  const std::string command = zero == std::string::npos ? input : input.substr(zero + 1);
  base->engine->CurrentAddress = address;
  const auto [file, parameters] = base->engine->SplitCommand(command);
  const bool hasMark = [&] {
    for (std::size_t i = 0; i + 2 < command.size(); ++i) {
      if (command[i] == '%' && (command[i + 1] | 0x20) == 'i' && (command[i + 2] | 0x20) == 'p') return true;
    }
    return false;
  }();
  if (!hasMark) {
    // Without the mark the pieces are cut from the command itself.
    if (command.find(file) == std::string::npos && !file.empty() && command[0] != '"' && command[0] != '\'') {
      std::abort();
    }
    if (!parameters.empty() && command.find(parameters) == std::string::npos) std::abort();
  }
  if (!IsDottedIPv4(address)) {
    // Server text that is no address is never placed into a command line: the
    // command splits as with no address at all.
    base->engine->CurrentAddress.clear();
    if (base->engine->SplitCommand(command) != std::make_pair(file, parameters)) std::abort();
  }
  return 0;
}
