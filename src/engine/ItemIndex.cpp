/*
 * Keeps two name-to-item maps, one for groups and one for hosts, filled by Add and emptied by
 * Clear. A lookup of an unknown name gives null, and FindChecked and FindAnswered each try one map
 * before the other.
 */
#include "engine/ItemIndex.h"

namespace ravo {

void TItemIndex::Clear() {
  groups_.clear();
  hosts_.clear();
}

void TItemIndex::Add(TUpdateItem& item) { (item.IsGroup ? groups_ : hosts_).emplace(item.Name, &item); }

TUpdateItem* TItemIndex::Find(const std::string& name, bool isGroup) const {
  const auto& map = isGroup ? groups_ : hosts_;
  const auto found = map.find(name);
  return found == map.end() ? nullptr : found->second;
}

TUpdateItem* TItemIndex::FindChecked(const std::string& name) const {
  TUpdateItem* item = Find(name, true);
  return item ? item : Find(name, false);
}

TUpdateItem* TItemIndex::FindAnswered(const std::string& name) const {
  TUpdateItem* item = Find(name, false);
  return item ? item : Find(name, true);
}

}  // namespace ravo
