// The console's markup: text with inline images (<img index=N>), links
// (<a name=.. hint=..>text</a>) and colours (<font color=..>text</font>).
// Tag and attribute names ignore case; values are bare or quoted; an
// attribute without "=" is the tag's default one; unknown tags are ignored.
// A "<" is a tag only when a ">" follows before any other "<"; otherwise it is
// text.  "&lt;", "&gt;", "&amp;" and "&nbsp;" stand for their characters,
// another "&name;" shows without its semicolon, and any other "&" is text.
// Runs of blanks, tabs and line breaks show as one blank.  Reading is linear
// in the length of the markup.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ravo {

struct TConsoleLink {
  std::string name;
  std::string hint;
};

// A piece of an entry as it is drawn: text of one style, or one image.
struct TConsoleRun {
  bool isImage = false;
  int image = -1;       // isImage: the state image's index
  std::string text;     // code page 950
  int link = -1;        // index into TConsoleMarkup::links, -1: not a link
  long color = -1;      // 0x00BBGGRR, -1: the window text colour
  bool lineBreak = false;  // a forced break before this run
};

struct TConsoleMarkup {
  std::vector<TConsoleRun> runs;
  std::vector<TConsoleLink> links;
  // The text without markup and images.
  std::string PlainText() const;
};

TConsoleMarkup ParseConsoleMarkup(std::string_view markup);

// A colour by name (clGreen, clRed, ...) or "#RRGGBB" (exactly six
// hexadecimal digits), as 0x00BBGGRR; -1 when unknown.
long ConsoleColor(std::string_view name);

}  // namespace ravo
