// The host list text as the server sends it and "Hosts" stores it: entries
// ended by "|", each a host name or "group,name" ("#,name": no group).  The
// desktop window and the service scan it alike.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ravo {

class TItemIndex;
class TUpdateItem;

// Walks the text byte by byte.  A token ended by "," names the current group:
// `group` finds or creates it ("#" means no group).  A token ended by "|" or
// by the last byte of the text (which is not part of it) goes to `member` of
// the current group, or to `host` without one; the group then ends.
void ScanHostList(std::string_view text, const std::function<TUpdateItem*(const std::string& name)>& group,
                  const std::function<void(TUpdateItem& group, const std::string& name)>& member,
                  const std::function<void(const std::string& name)>& host);

// The update items of a host list text, in its order: one per group, at its
// first mention (later mentions add members to it), and one per host, whose
// only member is itself.  `add` takes each new item, files it in `index` and
// returns it where it now lives; `index` finds the groups seen before.
// Members are named as the text names them, or without their "-." mark.
enum class MemberNames { AsWritten, WithoutDisplayMark };
void MakeUpdateItems(std::string_view text, const TItemIndex& index, MemberNames members,
                     const std::function<TUpdateItem&(std::unique_ptr<TUpdateItem> item)>& add);

// The names of "Checked": each ended by "|" (the same end rule).
std::vector<std::string> SplitCheckedNames(std::string_view text);

// The name as shown: without its first "-." mark.
std::string WithoutDisplayMark(const std::string& name);

}  // namespace ravo
