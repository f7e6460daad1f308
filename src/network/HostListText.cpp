#include "network/HostListText.h"

namespace ravo {

void ScanHostList(std::string_view text, const std::function<TUpdateItem*(const std::string& name)>& group,
                  const std::function<void(TUpdateItem& group, const std::string& name)>& member,
                  const std::function<void(const std::string& name)>& host) {
  std::string token;
  TUpdateItem* current = nullptr;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == ',') {
      current = token == "#" ? nullptr : group(token);
      token.clear();
    } else if (c == '|' || i + 1 == text.size()) {
      if (current) {
        member(*current, token);
      } else {
        host(token);
      }
      token.clear();
      current = nullptr;
    } else {
      token += c;
    }
  }
}

std::vector<std::string> SplitCheckedNames(std::string_view text) {
  std::vector<std::string> names;
  std::string name;
  for (std::size_t i = 0; i < text.size(); ++i) {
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
  if (mark != std::string::npos) shown.erase(mark, 2);
  return shown;
}

}  // namespace ravo
