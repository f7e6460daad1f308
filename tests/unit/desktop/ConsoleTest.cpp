// The console's markup and layout, measured with a fixed font: 6 pixels a
// single-byte character, 12 a double-byte one, lines 12 high, images 16.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "desktop/ConsoleModel.h"
#include "desktop/ScrollMotion.h"
#include "platform/Text.h"

namespace ravo {
namespace {

class FixedMeasure : public TConsoleMeasure {
 public:
  int TextWidth(const std::string& text) override {
    int width = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const auto c = static_cast<unsigned char>(text[i]);
      if (c >= 0x81 && c <= 0xFE && i + 1 < text.size()) {
        width += 12;
        ++i;
      } else {
        width += 6;
      }
    }
    return width;
  }
  int LineHeight() override { return 12; }
  int ImageSize() override { return 16; }
};

// "text" runs as "[text]", images as "{N}", links as "<name|text>", colours
// as "(#color text)".
std::string Shape(const TConsoleMarkup& markup) {
  std::string shape;
  for (const auto& run : markup.runs) {
    if (run.lineBreak) shape += "/";
    if (run.isImage) {
      shape += "{" + std::to_string(run.image) + "}";
    } else if (run.link >= 0) {
      shape += "<" + markup.links[static_cast<std::size_t>(run.link)].name + "|" + run.text + ">";
    } else if (run.color >= 0) {
      shape += "(" + std::to_string(run.color) + " " + run.text + ")";
    } else {
      shape += "[" + run.text + "]";
    }
  }
  return shape;
}

TEST(ConsoleMarkup, Table) {
  const struct {
    std::string markup;
    std::string shape;
  } cases[] = {
      {"<img index=3> done", "{3}[ done]"},
      {"<IMG Index='18'>x", "{18}[x]"},
      {"<img 7>", "{7}"},  // the default attribute
      {"a  \t\r\n b", "[a b]"},
      {"go <a name=\"refreshhosts\" hint=\"hint text\">here</a> now", "[go ]<refreshhosts|here>[ now]"},
      {"click <a name=schedulingoptions hint=\"Click here.\">here</a>.", "[click ]<schedulingoptions|here>[.]"},
      {"<A NAME=EDITPASSWORD>x</A>", "<EDITPASSWORD|x>"},
      {"log <font color=clGreen>C:\\x</font> end", "[log ](32768 C:\\x)[ end]"},
      {"<font color=#FF0000>r</font>", "(255 r)"},
      {"<blink>a</blink><unknown attr=1>b", "[ab]"},
      {"&lt;&gt;&amp;&nbsp;x", "[<>& x]"},
      {"&copy; &x", "[&copy &x]"},  // unknown: as written, its semicolon dropped
      {"a<br>b", "[a]/[b]"},
      {"1 < 2", "[1 < 2]"},
  };
  for (const auto& c : cases) EXPECT_EQ(Shape(ParseConsoleMarkup(c.markup)), c.shape) << c.markup;
  const auto link = ParseConsoleMarkup("<a name=\"a b\" hint='h i'>t</a>");
  ASSERT_EQ(link.links.size(), 1u);
  EXPECT_EQ(link.links[0].name, "a b");
  EXPECT_EQ(link.links[0].hint, "h i");
}

TEST(ConsoleModel, WrapsWithAHangingIndentAndFindsLinks) {
  FixedMeasure measure;
  TConsoleModel console;
  console.Relayout(100, measure);  // 96 pixels for text after the margins
  console.Add("[S] ", "<img index=3> aaaa bbbb <a name=x>cccc</a> dddd eeee", measure);
  const TConsoleEntry& entry = console.Entries()[0];
  std::vector<std::string> lines(static_cast<std::size_t>(entry.lines));
  for (const auto& piece : entry.pieces) {
    lines[static_cast<std::size_t>(piece.line)] += piece.run >= 0 && piece.text.empty() ? "{img}" : piece.text;
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"[S] {img} aaaa ", "bbbb cccc ", "dddd eeee"}));
  EXPECT_EQ(entry.pieces.front().x, 2);
  for (const auto& piece : entry.pieces) {
    if (piece.line > 0 && piece.x < 2 + 10) ADD_FAILURE() << "continuation lines are indented";
    EXPECT_LE(piece.x + piece.width, 98) << piece.text;
  }
  EXPECT_EQ(entry.height, 3 * 16);
  int found = -1, link = -1;
  // "cccc" stands on the second line after "bbbb " (12 + 30 pixels in).
  EXPECT_TRUE(console.LinkAt(12 + 30 + 3, 16 + 5, found, link));
  EXPECT_EQ(found, 0);
  EXPECT_EQ(link, 0);
  EXPECT_FALSE(console.LinkAt(14, 16 + 5, found, link));
  // Chinese text breaks between characters.
  console.Add("", Utf8ToCp950("一二三四五六七八九十"), measure);
  EXPECT_EQ(console.Entries()[1].lines, 2);
  EXPECT_EQ(console.Entries()[1].top, 48);
}

TEST(ConsoleModel, KeepsFiveHundredEntriesAndCopiesPlainText) {
  FixedMeasure measure;
  TConsoleModel console;
  for (int i = 0; i < 500; ++i) console.Add("[t] ", "entry " + std::to_string(i), measure);
  EXPECT_EQ(console.Add("[t] ", "<img index=2> entry 500", measure), 1u);
  ASSERT_EQ(console.Entries().size(), 500u);
  EXPECT_EQ(console.Entries().front().markup.PlainText(), "entry 1");
  EXPECT_EQ(console.Entries().front().top, 0);
  EXPECT_EQ(console.EntryAt(console.TotalHeight() - 1), 499);
  EXPECT_EQ(console.SelectionText(499, 498), "[t] entry 499\r\n[t]  entry 500");
  console.Clear();
  EXPECT_TRUE(console.Entries().empty());
  EXPECT_EQ(console.EntryAt(0), -1);
}

// A smooth scroll speeds up over the acceleration range, keeps its top speed,
// slows down over the deceleration range and stops exactly at its end, in
// either direction.
TEST(ScrollMotion, SpeedsUpCruisesAndSlowsDownToTheEnd) {
  TScrollMotion motion;
  motion.SetRanges(120, 240);  // a console 120 pixels high
  for (const auto& [from, to] : {std::pair{0, 1000}, std::pair{1000, 0}}) {
    motion.Start(from, to);
    std::vector<int> steps;
    for (int position = from; position != to && steps.size() < 1000;) {
      const int next = motion.Next(position);
      steps.push_back(std::abs(next - position));
      position = next;
    }
    ASSERT_LT(steps.size(), 1000u);
    const int top = *std::max_element(steps.begin(), steps.end());
    EXPECT_EQ(top, 30);                          // a quarter of the acceleration range
    EXPECT_EQ(steps.front(), 1);                 // from a standstill
    EXPECT_LE(steps.back(), 2);                  // almost at rest at the end
    EXPECT_TRUE(std::is_sorted(steps.begin(), steps.begin() + 10));
    EXPECT_TRUE(std::is_sorted(steps.rbegin(), steps.rbegin() + 10));
  }
  // A short way never reaches the top speed, and never overshoots.
  motion.Start(0, 16);
  int position = 0, count = 0;
  while (position != 16 && count < 100) {
    position = motion.Next(position);
    ++count;
    ASSERT_LE(position, 16);
  }
  EXPECT_GT(count, 3);
}

}  // namespace
}  // namespace ravo
