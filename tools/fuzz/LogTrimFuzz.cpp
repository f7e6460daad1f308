// The log trim on any file: whatever the file holds and whatever the limit, the
// trim keeps exactly the file's last bytes up to the limit, and a line written
// afterwards lands whole at the end.
//
// Input: two bytes of limit (in bytes), then the file's content.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "platform/LogFile.h"

using namespace ravo;

namespace {

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  static const std::string path = fuzz::ScratchFolder("trim") + "Ravo - fuzz.log";
  const std::uint64_t limit = static_cast<std::uint64_t>(data[0]) | static_cast<std::uint64_t>(data[1]) << 8;
  const std::string content(reinterpret_cast<const char*>(data) + 2, size - 2);
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
  }
  LogFile file;
  if (!file.Open(path)) std::abort();
  if (!file.KeepLast(limit)) std::abort();
  const std::string kept = content.size() < limit ? content : content.substr(content.size() - limit);
  if (Read(path) != kept || file.Size() != kept.size()) std::abort();
  if (!file.Append("[line]\r\n")) std::abort();
  file.Close();
  if (Read(path) != kept + "[line]\r\n") std::abort();
  return 0;
}
