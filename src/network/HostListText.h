// The host list text as the server sends it and "Hosts" stores it: entries
// ended by "|", each a host name or "group,name" ("#,name": no group).  The
// desktop window and the service scan it alike.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ravo {

class TUpdateItem;

// Walks the text byte by byte.  A token ended by "," names the current group:
// `group` finds or creates it ("#" means no group).  A token ended by "|" or
// by the last byte of the text (which is not part of it) goes to `member` of
// the current group, or to `host` without one; the group then ends.
void ScanHostList(std::string_view text, const std::function<TUpdateItem*(const std::string& name)>& group,
                  const std::function<void(TUpdateItem& group, const std::string& name)>& member,
                  const std::function<void(const std::string& name)>& host);

// The names of "Checked": each ended by "|" (the same end rule).
std::vector<std::string> SplitCheckedNames(std::string_view text);

// The name as shown: without its first "-." mark.
std::string WithoutDisplayMark(const std::string& name);

}  // namespace ravo
