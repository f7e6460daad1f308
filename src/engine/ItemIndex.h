// Update items by name, one map per kind, for the lookups that a long host
// list makes many times: the groups of the host list text, the stored check
// marks and the lines of a batch answer.  The desktop copy and the service
// use the same index, so a name finds the same item in both.
#pragma once

#include <string>
#include <unordered_map>

#include "engine/UpdateItem.h"

namespace ravo {

class TItemIndex {
 public:
  void Clear();
  // The first item of a name and kind is the one found; later ones are kept
  // out of the index.
  void Add(TUpdateItem& item);
  TUpdateItem* Find(const std::string& name, bool isGroup) const;
  // A stored check mark names a group before a host.
  TUpdateItem* FindChecked(const std::string& name) const;
  // An answer line names a host before a group.
  TUpdateItem* FindAnswered(const std::string& name) const;
  bool Empty() const { return groups_.empty() && hosts_.empty(); }

 private:
  std::unordered_map<std::string, TUpdateItem*> groups_;
  std::unordered_map<std::string, TUpdateItem*> hosts_;
};

}  // namespace ravo
