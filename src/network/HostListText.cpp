/*
 * Turns host list text into update items through callbacks: ScanHostList splits the text into
 * tokens and reports each as a group, a group member or a plain host, and MakeUpdateItems fills
 * those callbacks, reusing groups the index already holds and handing new items to `add`.
 */
#include "network/HostListText.h"

#include "engine/ItemIndex.h"

namespace ravo {

void ScanHostList(std::string_view text, const std::function<TUpdateItem*(const std::string& name)>& group,
                  const std::function<void(TUpdateItem& group, const std::string& name)>& member,
                  const std::function<void(const std::string& name)>& host) {
  std::string token;
  TUpdateItem* current = nullptr;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == ',') {
      // "#" clears the group, so "#,web|" reaches `host("web")`.
      current = token == "#" ? nullptr : group(token);
      token.clear();
    } else if (c == '|' || i + 1 == text.size()) {
      if (current) {
        member(*current, token);
      } else {
        host(token);
      }
      token.clear();
      // A group covers one entry only: in "g,a|b|", "a" joins g and "b" is a plain host.
      current = nullptr;
    } else {
      token += c;
    }
  }
}

void MakeUpdateItems(std::string_view text, const TItemIndex& index, MemberNames members,
                     const std::function<TUpdateItem&(std::unique_ptr<TUpdateItem> item)>& add) {
  ScanHostList(
      text,
      [&](const std::string& name) {
        // A group named again is found here, so its members join the first item rather than a new
        // one.
        if (TUpdateItem* group = index.Find(name, true)) return group;
        auto item = std::make_unique<TUpdateItem>();
        item->IsGroup = true;
        item->Name = name;
        return &add(std::move(item));
      },
      [&](TUpdateItem& group, const std::string& name) {
        group.Members.push_back(members == MemberNames::AsWritten ? name : WithoutDisplayMark(name));
      },
      [&](const std::string& name) {
        auto item = std::make_unique<TUpdateItem>();
        item->Name = name;
        // Plain hosts keep their name as written, with any "-." mark.
        item->Members.push_back(name);
        add(std::move(item));
      });
}

std::vector<std::string> SplitCheckedNames(std::string_view text) {
  std::vector<std::string> names;
  std::string name;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // "a|b|" gives {"a", "b"}.
    if (text[i] == '|' || i + 1 == text.size()) {
      names.push_back(name);
      name.clear();
    } else {
      name += text[i];
    }
  }
  return names;
}

std::string WithoutDisplayMark(const std::string& name) {
  std::string shown = name;
  const auto mark = shown.find("-.");
  // Only the first mark goes: "x-.y-.z" becomes "xy-.z".
  if (mark != std::string::npos) shown.erase(mark, 2);
  return shown;
}

}  // namespace ravo
