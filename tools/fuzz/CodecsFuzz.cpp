// The codecs both ways: any bytes survive Base64 and the query protection and
// come back unchanged; any text read as Base64 or as a protected query (what
// the settings and the reference server receive) decodes without harm; the URL
// escaping hides its characters and can be undone.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/Codecs.h"
#include "core/Constants.h"

using namespace ravo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  const std::string encoded = Base64Encode(bytes);
  if (encoded.size() != (size + 2) / 3 * 4 || Base64Decode(encoded) != bytes) std::abort();
  Base64Decode(bytes);

  if (XorWithKey(XorWithKey(bytes, kQueryKey), kQueryKey) != bytes) std::abort();

  // A query of any bytes but "?": protected, then read back.
  const std::string query = bytes.find('?') == std::string::npos ? bytes : bytes.substr(0, bytes.find('?'));
  const std::string url = ProtectQuery("http://127.0.0.1:8245/ravoupdate.php?" + query, kQueryKey);
  const std::string_view prefix = "http://127.0.0.1:8245/ravoupdate.php?request=";
  if (url.compare(0, prefix.size(), prefix) != 0) std::abort();
  if (UnprotectQuery(std::string_view(url).substr(prefix.size()), kQueryKey) != query) std::abort();
  UnprotectQuery(bytes, kQueryKey);
  ProtectQuery(bytes, kQueryKey);

  // The escaping leaves none of its characters bare and can be undone.
  const std::string escaped = EscapeUrlText(bytes);
  if (escaped.find_first_of(" ~!@#$^&*()+`=[]") != std::string::npos) std::abort();
  std::string undone;
  for (std::size_t i = 0; i < escaped.size(); ++i) {
    if (escaped[i] != '%') {
      undone += escaped[i];
      continue;
    }
    if (i + 2 >= escaped.size() || !std::isxdigit(static_cast<unsigned char>(escaped[i + 1])) ||
        !std::isxdigit(static_cast<unsigned char>(escaped[i + 2]))) {
      std::abort();
    }
    undone += static_cast<char>(std::stoi(escaped.substr(i + 1, 2), nullptr, 16));
    i += 2;
  }
  if (undone != bytes) std::abort();
  return 0;
}
