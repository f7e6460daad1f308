#include "core/Markup.h"

#include <utility>

namespace ravo {

std::string EscapeMarkupText(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '&': escaped += "&amp;"; break;
      default: escaped += c; break;
    }
  }
  return escaped;
}

// The exact inverse of EscapeMarkupText, left to right, so that a name which
// itself reads "&lt;" (escaped to "&amp;lt;") comes back as "&lt;".
std::string MarkupLogText(std::string_view message) {
  static constexpr std::pair<std::string_view, char> kEscapes[] = {{"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}};
  std::string text;
  text.reserve(message.size());
  for (std::size_t i = 0; i < message.size(); ++i) {
    bool undone = false;
    if (message[i] == '&') {
      for (const auto& [escape, character] : kEscapes) {
        if (message.substr(i, escape.size()) == escape) {
          text += character;
          i += escape.size() - 1;
          undone = true;
          break;
        }
      }
    }
    if (!undone) text += message[i];
  }
  return text;
}

}  // namespace ravo
