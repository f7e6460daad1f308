// The console's markup and layout, measured with a fixed font.  The first
// byte chooses the view's width, the rest is read twice: as an entry's markup
// as it stands, and as a name from the server inside a result message.
// - Every run's link is one of the entry's links, every piece one of its runs.
// - No "<" shows that opened a tag: the plain text holds no more "<" than the
//   markup has "<" that open no tag, plus its "&lt;".
// - A piece stays inside the width unless it starts its line; pieces of a line
//   do not overlap, and the link under a piece's middle is the piece's own.
// - The name, escaped, shows exactly as sent, the message keeps exactly its
//   own link, and the log text gets the name back unchanged.
// - The window's text is the entries' plain text, one a line.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/Markup.h"
#include "desktop/ConsoleModel.h"

using namespace ravo;

namespace {

// 6 pixels a single-byte character, 12 a double-byte one, lines 12 high,
// images 16, as in the console's tests.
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

std::size_t Count(std::string_view text, std::string_view part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The "<" that open no tag: no ">" follows before the next "<".
std::size_t PlainLessThans(std::string_view markup) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < markup.size(); ++i) {
    if (markup[i] != '<') continue;
    std::size_t j = i + 1;
    while (j < markup.size() && markup[j] != '<' && markup[j] != '>') ++j;
    if (j == markup.size() || markup[j] == '<') ++n;
  }
  return n;
}

std::string Collapsed(std::string_view text) {
  std::string collapsed;
  for (const char c : text) {
    const bool space = c == ' ' || c == '\t' || c == '\r' || c == '\n';
    if (space && !collapsed.empty() && collapsed.back() == ' ') continue;
    collapsed += space ? ' ' : c;
  }
  return collapsed;
}

void CheckEntry(const TConsoleModel& console, std::size_t index) {
  const TConsoleEntry& entry = console.Entries()[index];
  const auto& runs = entry.markup.runs;
  for (const auto& run : runs) {
    if (run.link < -1 || run.link >= static_cast<int>(entry.markup.links.size())) std::abort();
  }
  if (entry.height != entry.lines * 16 || entry.lines < 1) std::abort();
  const int right = std::max(console.Width() - console.Margin, console.Margin + console.HangingIndent + 1);
  int line = 0, end = 0;
  for (const auto& piece : entry.pieces) {
    if (piece.run < -1 || piece.run >= static_cast<int>(runs.size())) std::abort();
    if (piece.line < line || piece.line >= entry.lines) std::abort();
    const int start = piece.line == 0 ? console.Margin : console.Margin + console.HangingIndent;
    if (piece.line > line) end = start;
    line = piece.line;
    if (piece.x < end) std::abort();  // overlaps the piece before it
    if (piece.x + piece.width > right && piece.x != start) std::abort();
    end = piece.x + piece.width;
    if (piece.width <= 0) continue;
    const int expected = piece.run < 0 ? -1 : runs[static_cast<std::size_t>(piece.run)].link;
    int found = -1, link = -1;
    const bool hit = console.LinkAt(piece.x + piece.width / 2, entry.top + piece.line * 16 + 8, found, link);
    if (hit != (expected >= 0) || (hit && (found != static_cast<int>(index) || link != expected))) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int width = 1 + data[0] * 3;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  FixedMeasure measure;
  TConsoleModel console;
  console.Relayout(width, measure);

  // The bytes as markup.
  console.Add("[Mon 10:00] ", text, measure);
  CheckEntry(console, 0);
  const std::string plain = console.Entries()[0].markup.PlainText();
  if (Count(plain, "<") > PlainLessThans(text) + Count(text, "&lt;")) std::abort();

  // The bytes as a name from the server.
  const std::string message =
      "<img index=7> " + EscapeMarkupText(text) + ": " + Link("refreshhosts", "hint", "here") + " end.";
  console.Add("[Mon 10:00] ", message, measure);
  CheckEntry(console, 1);
  const TConsoleMarkup& shown = console.Entries()[1].markup;
  if (shown.links.size() != 1 || shown.links[0].name != "refreshhosts" || shown.links[0].hint != "hint") std::abort();
  if (shown.PlainText() != Collapsed(" " + text + ": here end.")) std::abort();
  if (MarkupLogText(message) != "<img index=7> " + text + ": " + Link("refreshhosts", "hint", "here") + " end.") {
    std::abort();
  }
  // What a screen reader gets: one line an entry (blanks, tabs and line
  // breaks of the text are single blanks by now).
  if (console.Text() != "[Mon 10:00] " + plain + "\r\n[Mon 10:00] " + shown.PlainText()) std::abort();
  return 0;
}
