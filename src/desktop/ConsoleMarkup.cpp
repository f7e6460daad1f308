#include "desktop/ConsoleMarkup.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace ravo {

namespace {

std::string Lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// An image index in decimal, as atoi reads it (leading blanks, a sign, the
// digits up to the first other byte); -1 for a value no image list reaches.
int ImageIndex(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > 1000000) return -1;
  }
  return negative ? (value == 0 ? 0 : -1) : static_cast<int>(value);
}

// "&name;" with a name of letters, digits and "#": the length up to and
// including the semicolon, or 0 when the ampersand starts no such entity.
std::size_t EntityLength(std::string_view markup, std::size_t at) {
  std::size_t i = at + 1;
  while (i < markup.size() && (std::isalnum(static_cast<unsigned char>(markup[i])) || markup[i] == '#')) ++i;
  return i > at + 1 && i < markup.size() && markup[i] == ';' ? i + 1 - at : 0;
}

struct Tag {
  std::string name;  // lower case, "/a" for a closing tag
  std::vector<std::pair<std::string, std::string>> attributes;  // lower-case names; "" the default one

  std::string Attribute(const std::string& attribute, bool orDefault) const {
    for (const auto& [key, value] : attributes) {
      if (key == attribute) return value;
    }
    if (orDefault) {
      for (const auto& [key, value] : attributes) {
        if (key.empty()) return value;
      }
    }
    return {};
  }
};

// The inside of "<...>": the name, then attributes separated by white space,
// each name=value (bare, or in double or single quotes) or a lone value.
Tag ParseTag(std::string_view inside) {
  Tag tag;
  std::size_t i = 0;
  auto skipSpace = [&] {
    while (i < inside.size() && IsSpace(inside[i])) ++i;
  };
  auto word = [&] {
    const std::size_t start = i;
    while (i < inside.size() && !IsSpace(inside[i]) && inside[i] != '=') ++i;
    return inside.substr(start, i - start);
  };
  auto value = [&] {
    if (i < inside.size() && (inside[i] == '"' || inside[i] == '\'')) {
      const char quote = inside[i++];
      const std::size_t start = i;
      while (i < inside.size() && inside[i] != quote) ++i;
      std::string quoted(inside.substr(start, i - start));
      if (i < inside.size()) ++i;
      return quoted;
    }
    const std::size_t start = i;
    while (i < inside.size() && !IsSpace(inside[i])) ++i;
    return std::string(inside.substr(start, i - start));
  };
  skipSpace();
  tag.name = Lower(word());
  while (true) {
    skipSpace();
    if (i >= inside.size()) break;
    if (inside[i] == '"' || inside[i] == '\'') {
      tag.attributes.emplace_back("", value());
      continue;
    }
    const std::string key = Lower(word());
    if (i < inside.size() && inside[i] == '=') {
      ++i;
      tag.attributes.emplace_back(key, value());
    } else if (!key.empty()) {
      tag.attributes.emplace_back("", key);
    } else {
      ++i;  // a stray "="
    }
  }
  return tag;
}

}  // namespace

long ConsoleColor(std::string_view name) {
  if (!name.empty() && name[0] == '#') {
    // Exactly six hexadecimal digits: no sign, no blanks, no "0x".
    if (name.size() != 7) return -1;
    long rgb = 0;
    for (const char c : name.substr(1)) {
      const int digit = HexDigit(c);
      if (digit < 0) return -1;
      rgb = rgb * 16 + digit;
    }
    return ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
  }
  static const std::pair<const char*, long> kNames[] = {
      {"clblack", 0x000000},  {"clmaroon", 0x000080}, {"clgreen", 0x008000},  {"clolive", 0x008080},
      {"clnavy", 0x800000},   {"clpurple", 0x800080}, {"clteal", 0x808000},   {"clgray", 0x808080},
      {"clsilver", 0xC0C0C0}, {"clred", 0x0000FF},    {"cllime", 0x00FF00},   {"clyellow", 0x00FFFF},
      {"clblue", 0xFF0000},   {"clfuchsia", 0xFF00FF}, {"claqua", 0xFFFF00},  {"clwhite", 0xFFFFFF},
  };
  const std::string lower = Lower(name);
  for (const auto& [known, color] : kNames) {
    if (lower == known) return color;
  }
  return -1;
}

std::string TConsoleMarkup::PlainText() const {
  std::string plain;
  for (const auto& run : runs) {
    if (!run.isImage) plain += run.text;
  }
  return plain;
}

TConsoleMarkup ParseConsoleMarkup(std::string_view markup) {
  TConsoleMarkup result;
  int link = -1;
  std::vector<long> colors;
  bool lastWasSpace = false;
  bool breakPending = false;
  auto current = [&]() -> TConsoleRun& {
    const long color = colors.empty() ? -1 : colors.back();
    if (result.runs.empty() || result.runs.back().isImage || result.runs.back().link != link ||
        result.runs.back().color != color || breakPending) {
      TConsoleRun run;
      run.link = link;
      run.color = color;
      run.lineBreak = breakPending;
      breakPending = false;
      result.runs.push_back(run);
    }
    return result.runs.back();
  };
  auto addChar = [&](char c) {
    current().text += c;
    lastWasSpace = false;
  };
  for (std::size_t i = 0; i < markup.size(); ++i) {
    const char c = markup[i];
    if (c == '<') {
      // A tag runs to the next ">"; a "<" met before it makes this one plain
      // text.  Each search stops at the next "<", where the next search
      // starts, so the entry is read once whatever it holds.
      const auto end = markup.find_first_of("<>", i + 1);
      if (end == std::string_view::npos || markup[end] == '<') {
        addChar(c);
        continue;
      }
      const Tag tag = ParseTag(markup.substr(i + 1, end - i - 1));
      i = end;
      if (tag.name == "img") {
        TConsoleRun run;
        run.isImage = true;
        run.image = ImageIndex(tag.Attribute("index", true));
        run.link = link;
        run.lineBreak = breakPending;
        breakPending = false;
        result.runs.push_back(run);
        lastWasSpace = false;
      } else if (tag.name == "a") {
        result.links.push_back({tag.Attribute("name", true), tag.Attribute("hint", false)});
        link = static_cast<int>(result.links.size()) - 1;
      } else if (tag.name == "/a") {
        link = -1;
      } else if (tag.name == "font") {
        colors.push_back(ConsoleColor(tag.Attribute("color", true)));
        if (colors.back() == -1 && colors.size() > 1) colors.back() = colors[colors.size() - 2];
      } else if (tag.name == "/font") {
        if (!colors.empty()) colors.pop_back();
      } else if (tag.name == "br") {
        breakPending = true;
        lastWasSpace = true;
      }
      continue;
    }
    if (IsSpace(c)) {
      if (!lastWasSpace) addChar(' ');
      lastWasSpace = true;
      continue;
    }
    if (c == '&') {
      static const std::pair<std::string_view, char> kEntities[] = {
          {"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&nbsp;", ' '}};
      bool known = false;
      for (const auto& [entity, character] : kEntities) {
        if (markup.substr(i, entity.size()) == entity) {
          addChar(character);
          i += entity.size() - 1;
          known = true;
          break;
        }
      }
      if (known) continue;
      // Another entity shows as written, without its semicolon; an ampersand
      // that starts none is a plain character, and what follows it is read
      // as usual (tags included).
      if (const std::size_t length = EntityLength(markup, i); length > 0) {
        for (std::size_t j = i; j + 1 < i + length; ++j) addChar(markup[j]);
        i += length - 1;
        continue;
      }
    }
    addChar(c);
  }
  return result;
}

}  // namespace ravo
