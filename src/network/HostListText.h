// The host list text as the server sends it and "Hosts" stores it: entries
// ended by "|", each a host name or "group,name" ("#,name": no group).  The
// desktop window and the service scan it alike.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ravo {

// Walks the text byte by byte: `onComma` receives every token ended by ","
// ("#" included), `onEnd` every token ended by "|" or by the last byte of the
// text, which is not part of the token.
void ScanHostList(std::string_view text, const std::function<void(const std::string&)>& onComma,
                  const std::function<void(const std::string&)>& onEnd);

// The names of "Checked": each ended by "|" (the same end rule).
std::vector<std::string> SplitCheckedNames(std::string_view text);

// The name as shown: without its first "-." mark.
std::string WithoutDisplayMark(const std::string& name);

}  // namespace ravo
