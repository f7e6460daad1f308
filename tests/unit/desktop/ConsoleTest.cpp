// The console's markup and layout, measured with a fixed font: 6 pixels a
// single-byte character, 12 a double-byte one, lines 12 high, images 16; and
// the messages that carry text from the server, from the answer to the
// console and the log file.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

#include "core/Markup.h"
#include "desktop/ConsoleModel.h"
#include "desktop/ScrollMotion.h"
#include "platform/Text.h"
#include "support/ControllerFixture.h"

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
      {"<font color=#00ff7F>g</font>", "(8388352 g)"},
      // "#" and exactly six hexadecimal digits, or no colour at all.
      {"<font color=#0x00FF>a</font>", "[a]"},
      {"<font color=\"# 12345\">b</font>", "[b]"},
      {"<font color=#12345>c</font><font color=#1234567>d</font><font color=#12345G>e</font>", "[cde]"},
      {"<font color=#-12345>f</font><font color=\"#12 345\">g</font>", "[fg]"},
      {"<blink>a</blink><unknown attr=1>b", "[ab]"},
      {"&lt;&gt;&amp;&nbsp;x", "[<>& x]"},
      {"&copy; &x", "[&copy &x]"},  // unknown: as written, its semicolon dropped
      // An ampersand that starts no entity is a character, and the tags
      // after it are still tags.
      {"a&b: go <a name=refreshhosts>here</a>; end", "[a&b: go ]<refreshhosts|here>[; end]"},
      {"& <img index=4>&&amp;&lt", "[& ]{4}[&&&lt]"},
      {"a<br>b", "[a]/[b]"},
      {"1 < 2", "[1 < 2]"},
      // A "<" before the next ">" is text; the tag is the one after it.
      {"x<y <a name=n>l</a>", "[x<y ]<n|l>"},
      {"<<img index=3>>", "[<]{3}[>]"},
      {"a<", "[a<]"},
      // Images that no list holds draw nothing, however big the number.
      {"<img index=99999999999><img index=-4><img index=+5>", "{-1}{-1}{5}"},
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

// The lines of an entry as text, images as "{img}".
std::vector<std::string> LinesOf(const TConsoleEntry& entry) {
  std::vector<std::string> lines(static_cast<std::size_t>(entry.lines));
  for (const auto& piece : entry.pieces) {
    lines[static_cast<std::size_t>(piece.line)] += piece.run >= 0 && piece.text.empty() ? "{img}" : piece.text;
  }
  return lines;
}

// Line breaks: never before closing punctuation or after opening punctuation
// (across runs too), and a word without blanks wider than the console breaks
// at its width.  At 100 pixels the first line holds 96 pixels, the others 86
// (8 and 7 double-byte characters, 16 and 14 single-byte ones).
TEST(ConsoleModel, LineBreaksKeepPunctuationAndCutLongWords) {
  const struct {
    const char* stamp;
    std::string markup;  // UTF-8
    std::vector<const char*> lines;
  } cases[] = {
      {"", "一二三四五六七八九十", {"一二三四五六七八", "九十"}},
      {"", "一二三四五六七八，九十", {"一二三四五六七", "八，九十"}},
      {"", "一二三四五六七八。", {"一二三四五六七", "八。"}},
      {"", "一二三四五六七八：九", {"一二三四五六七", "八：九"}},
      {"", "一二三四五六七八.", {"一二三四五六七", "八."}},
      {"", "一二三四五六七八)", {"一二三四五六七", "八)"}},
      {"", "一二三四五六七（八）", {"一二三四五六七", "（八）"}},
      {"", "一二三四五六七(八)", {"一二三四五六七", "(八)"}},
      {"", "aaaa bbbb <a name=x>cccccc</a>.", {"aaaa bbbb ", "cccccc."}},
      {"", "aaaa bbbb cc <font color=#FF0000>ccc</font>, d", {"aaaa bbbb cc ", "ccc, d"}},
      {"", std::string(40, 'x'), {"xxxxxxxxxxxxxxxx", "xxxxxxxxxxxxxx", "xxxxxxxxxx"}},
      {"[S] ", std::string(40, 'x'), {"[S] xxxxxxxxxxxx", "xxxxxxxxxxxxxx", "xxxxxxxxxxxxxx"}},
      {"", "see http://a.example.net/aaaaaaaaaa.bbb,ccc done",
       {"see http://a.exa", "mple.net/aaaaa", "aaaaa.bbb,ccc ", "done"}},
  };
  FixedMeasure measure;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.markup);
    TConsoleModel console;
    console.Relayout(100, measure);
    console.Add(c.stamp, Utf8ToCp950(c.markup), measure);
    std::vector<std::string> expected;
    for (const char* line : c.lines) expected.push_back(Utf8ToCp950(line));
    EXPECT_EQ(LinesOf(console.Entries()[0]), expected);
  }
}

// The same rules over many widths (from a third of the narrowest console
// up): no line starts with closing punctuation or ends with opening
// punctuation, and nothing runs past the right margin.
TEST(ConsoleModel, NoLineAtAnyWidthStartsWithClosingPunctuationOrRunsPastTheEdge) {
  const char* const markups[] = {
      "主機 alpha.example.net 已更新，位址為 203.0.113.5。下次檢查：30 分鐘後（約）.",
      "<img index=3> 更新完成，請按<a name=refreshhosts>這裡</a>。再試一次：(重新整理) 或 [稍後].",
      "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb,cccccccccc",
      "一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十，。：）",
  };
  const std::string closing = Utf8ToCp950(".,):;!?]}。，、．：；！？）」』】》〉〕｝");
  const std::string opening = Utf8ToCp950("([{（「『【《〈〔｛");
  auto first = [](const std::string& text) { return text.substr(0, static_cast<unsigned char>(text[0]) >= 0x81 ? 2 : 1); };
  auto last = [](const std::string& text) {
    std::size_t at = 0, start = 0;
    while (at < text.size()) {
      start = at;
      at += static_cast<unsigned char>(text[at]) >= 0x81 && at + 1 < text.size() ? 2 : 1;
    }
    return text.substr(start);
  };
  auto among = [](const std::string& set, const std::string& character) {
    for (std::size_t i = 0; i < set.size();) {
      const std::size_t length = static_cast<unsigned char>(set[i]) >= 0x81 ? 2 : 1;
      if (set.compare(i, length, character) == 0) return true;
      i += length;
    }
    return false;
  };
  FixedMeasure measure;
  for (const char* markup : markups) {
    for (int width = 100; width <= 300; width += 7) {
      SCOPED_TRACE(std::string(markup) + " at " + std::to_string(width));
      TConsoleModel console;
      console.Relayout(width, measure);
      console.Add("[Sun 10:00] ", Utf8ToCp950(markup), measure);
      const TConsoleEntry& entry = console.Entries()[0];
      const auto lines = LinesOf(entry);
      for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].empty()) continue;
        if (i > 0) {
          EXPECT_FALSE(among(closing, first(lines[i]))) << Cp950ToUtf8(lines[i]);
        }
        if (i + 1 < lines.size()) {
          EXPECT_FALSE(among(opening, last(lines[i]))) << Cp950ToUtf8(lines[i]);
        }
      }
      for (const auto& piece : entry.pieces) EXPECT_LE(piece.x + piece.width, width - 2) << Cp950ToUtf8(piece.text);
    }
  }
}

// A measurer that counts its calls.
class CountingMeasure : public FixedMeasure {
 public:
  int TextWidth(const std::string& text) override {
    ++calls;
    return FixedMeasure::TextWidth(text);
  }
  int calls = 0;
};

// A change of height alone (a splitter drag) lays nothing out again; a new
// width lays out every entry once.
TEST(ConsoleModel, OnlyANewWidthLaysTheEntriesOutAgain) {
  CountingMeasure measure;
  TConsoleModel console;
  console.Resize(200, measure);
  for (int i = 0; i < 500; ++i) console.Add("[Sun 10:00] ", "entry " + std::to_string(i) + " of the console", measure);
  const int height = console.TotalHeight();
  measure.calls = 0;
  console.Resize(200, measure);
  EXPECT_EQ(measure.calls, 0);
  console.Resize(120, measure);
  EXPECT_GT(measure.calls, 0);
  EXPECT_GT(console.TotalHeight(), height);
}

// Every "<" without its ">", every "&" without its ";": one pass over the
// entry.  A search for the end of the tag from every "<" took over a second
// for 400,000 bytes and grows with the square of the length; these 2 MB
// inputs would take minutes that way.  The bound is for that fault, not a
// measurement.
TEST(ConsoleMarkup, ReadingIsLinearInTheLength) {
  for (const std::string& piece : {std::string("<"), std::string("<a "), std::string("&x"), std::string("<&")}) {
    std::string markup;
    while (markup.size() < 2000000) markup += piece;
    const auto start = std::chrono::steady_clock::now();
    const TConsoleMarkup parsed = ParseConsoleMarkup(markup);
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 10.0) << piece;
    EXPECT_EQ(parsed.PlainText().size(), markup.size()) << piece;  // all of it is text
  }
}

// What the program writes around a name from the server, as Part of its
// messages: a result with its link, and what the console shows of it.
std::string Collapsed(const std::string& text) {
  std::string collapsed;
  for (const char c : text) {
    const bool space = c == ' ' || c == '\t' || c == '\r' || c == '\n';
    if (space && !collapsed.empty() && collapsed.back() == ' ') continue;
    collapsed += space ? ' ' : c;
  }
  return collapsed;
}

std::vector<std::string> LinkNames(const TConsoleMarkup& markup) {
  std::vector<std::string> names;
  for (const auto& link : markup.links) names.push_back(link.name);
  return names;
}

// Names from the server as they may come: markup, entities, lone brackets and
// ampersands, an empty one and a long one.  Escaped, each shows as it stands,
// the message keeps exactly its own link, and the log gets the name back.
TEST(ConsoleMarkup, EscapedServerTextShowsAsItStands) {
  const std::string before = "<img index=7> ";
  const std::string after = Utf8ToCp950(": 沒有如此的主機, 按  ") +
                            Utf8ToCp950("<a name=\"refreshhosts\" hint=\"按這裡可以重新整理主機清單         \">這裡</a>") +
                            Utf8ToCp950(" 重新整理主機清單.    ");
  const std::string names[] = {
      "x<a name=\"altport\" hint=\"h\">y</a>z",
      "a&b",
      "a & b;c",
      "&lt;&amp;&nbsp;",
      "<img index=2>",
      "<br>",
      "</a>tail",
      "<",
      ">",
      "&",
      "",
      "'quoted' \"name\"",
      std::string(300, 'n') + "<" + std::string(300, 'm'),
      Utf8ToCp950("主機<b>功能&許"),  // second bytes 0x5C
  };
  for (const std::string& name : names) {
    const std::string message = before + EscapeMarkupText(name) + after;
    const TConsoleMarkup shown = ParseConsoleMarkup(message);
    EXPECT_EQ(shown.PlainText(),
              Collapsed(" " + name + Utf8ToCp950(": 沒有如此的主機, 按 這裡 重新整理主機清單. ")))
        << name;
    EXPECT_EQ(LinkNames(shown), std::vector<std::string>{"refreshhosts"}) << name;
    ASSERT_FALSE(shown.runs.empty());
    EXPECT_TRUE(shown.runs.front().isImage && shown.runs.front().image == 7) << name;
    EXPECT_EQ(MarkupLogText(message), before + name + after) << name;
  }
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
  // All of it, oldest first, as a screen reader gets it.
  const std::string all = console.Text();
  EXPECT_EQ(all.substr(0, 16), "[t] entry 1\r\n[t]");
  const std::string newest = "[t] entry 499\r\n[t]  entry 500";
  EXPECT_EQ(all.substr(all.size() - newest.size()), newest);
  EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 499);
  console.Clear();
  EXPECT_EQ(console.Text(), "");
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

// Names as the server sends them, on the road: the host list, the batch
// answer and a single-item update.  The console shows each name as text and
// keeps only the program's own links; the log file has the name as sent.
class ConsoleServerText : public test::ControllerTest {
 protected:
  const TConsoleMarkup* Find(const std::vector<TConsoleMarkup>& shown, const std::string& plain) {
    for (const auto& markup : shown) {
      if (markup.PlainText() == plain) return &markup;
    }
    ADD_FAILURE() << "no console entry shows: " << plain;
    return nullptr;
  }
};

TEST_F(ConsoleServerText, NamesShowAsTextAndTheLogKeepsThemAsSent) {
  const std::string link = "x<a name=\"altport\" hint=\"h\">y</a>z";  // would flip the alternate port
  const std::string amp = "a&b";                                       // would swallow its message's link
  const std::string group = "t<i>&";
  script["/list-hosts.php"] = {0, group + ",m|" + link + "|" + amp + "|"};
  script["/ravoupdate.php"] = {0, link + ":1\r\n" + amp + ":2\r\n" + group + ":11"};
  globals->Registry.WriteString("Checked", link + "|" + amp + "|" + group + "|");
  ravo->RequestHostList();
  Pump();
  ravo->UpdateAllTimer();
  Pump();
  script["/ravoupdate.php"] = {0, "whatever:2"};
  engine->UpdateSingleItem(*ravo->FindUpdateItem(amp, false));
  Pump();

  std::vector<TConsoleMarkup> shown;
  for (const auto& message : view.console) shown.push_back(ParseConsoleMarkup(message));
  const std::string noHost = Utf8ToCp950(": 沒有如此的主機, 按 這裡 重新整理主機清單. ");
  if (const auto* entry = Find(shown, " " + link + Utf8ToCp950(": 網域名稱(DNS)更新成功."))) {
    EXPECT_TRUE(entry->links.empty());
  }
  if (const auto* entry = Find(shown, " " + group + Utf8ToCp950(": 群組 DNS 更新成功. "))) {
    EXPECT_TRUE(entry->links.empty());
  }
  Find(shown, Utf8ToCp950("正在更新主機: ") + amp);
  // The batch answer's line and the single update's answer, each with its link.
  int noHostEntries = 0;
  for (const auto& markup : shown) {
    if (markup.PlainText() != " " + amp + noHost) continue;
    ++noHostEntries;
    EXPECT_EQ(LinkNames(markup), std::vector<std::string>{"refreshhosts"});
  }
  EXPECT_EQ(noHostEntries, 2);
  // No entry offers a link that the program did not write.
  for (const auto& markup : shown) {
    for (const auto& name : LinkNames(markup)) EXPECT_NE(name, "altport");
  }
  EXPECT_FALSE(globals->GetAltPort());

  const std::string log = Log();
  for (const std::string& line : {
           "<img index=3> " + link + Utf8ToCp950(": 網域名稱(DNS)更新成功.") + "\r\n",
           "<img index=7> " + amp + Utf8ToCp950(": 沒有如此的主機, 按  <a name=\"refreshhosts\" hint=\"按這裡可以重新整理主機清單         \">這裡</a> 重新整理主機清單.    \r\n"),
           "<img index=3> " + group + Utf8ToCp950(": 群組 DNS 更新成功.          \r\n"),
           Utf8ToCp950("正在更新主機:  ") + amp + "\r\n",
       }) {
    EXPECT_NE(log.find("] " + line), std::string::npos) << line << "\n" << log;
  }
  EXPECT_EQ(log.find("&amp;"), std::string::npos) << log;
  EXPECT_EQ(log.find("&lt;"), std::string::npos) << log;
}

}  // namespace
}  // namespace ravo
