#include "desktop/ConsoleModel.h"

#include <algorithm>

namespace ravo {

namespace {

// The text split where a line may break: after a blank, and around every
// double-byte character (Chinese text has no blanks between its words).
std::vector<std::string> BreakPoints(const std::string& text) {
  std::vector<std::string> atoms;
  std::string atom;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x81 && c <= 0xFE && i + 1 < text.size()) {
      if (!atom.empty()) atoms.push_back(atom);
      atoms.push_back(text.substr(i, 2));
      atom.clear();
      ++i;
      continue;
    }
    atom += text[i];
    if (c == ' ') {
      atoms.push_back(atom);
      atom.clear();
    }
  }
  if (!atom.empty()) atoms.push_back(atom);
  return atoms;
}

}  // namespace

void TConsoleModel::Layout(TConsoleEntry& entry, TConsoleMeasure& measure) const {
  entry.pieces.clear();
  const int lineHeight = std::max(measure.LineHeight(), measure.ImageSize());
  const int right = std::max(width_ - Margin, Margin + HangingIndent + 1);
  int line = 0;
  int x = Margin;
  auto newLine = [&] {
    ++line;
    x = Margin + HangingIndent;
  };
  // Places text of one run, breaking where it must; a piece grows while it fits.
  auto place = [&](int run, const std::string& text) {
    TConsolePiece piece{run, "", x, line, 0};
    for (const std::string& atom : BreakPoints(text)) {
      const int atomWidth = measure.TextWidth(atom);
      const bool lineStart = x == (line == 0 ? Margin : Margin + HangingIndent) && piece.text.empty();
      if (x + atomWidth > right && !lineStart) {
        if (!piece.text.empty()) entry.pieces.push_back(piece);
        newLine();
        piece = TConsolePiece{run, "", x, line, 0};
        if (atom == " ") continue;  // a blank at the break is not carried over
      }
      piece.text += atom;
      piece.width += atomWidth;
      x += atomWidth;
    }
    if (!piece.text.empty()) entry.pieces.push_back(piece);
  };
  place(-1, entry.stamp);
  const auto& runs = entry.markup.runs;
  for (std::size_t r = 0; r < runs.size(); ++r) {
    const TConsoleRun& run = runs[r];
    if (run.lineBreak) newLine();
    if (run.isImage) {
      const int size = measure.ImageSize();
      if (x + size > right && x > Margin + HangingIndent) newLine();
      entry.pieces.push_back({static_cast<int>(r), "", x, line, size});
      x += size;
    } else {
      place(static_cast<int>(r), run.text);
    }
  }
  entry.lines = line + 1;
  entry.height = entry.lines * lineHeight;
}

void TConsoleModel::Restack() {
  int top = 0;
  for (auto& entry : entries_) {
    entry.top = top;
    top += entry.height;
  }
}

std::size_t TConsoleModel::Add(const std::string& stamp, const std::string& markup, TConsoleMeasure& measure) {
  TConsoleEntry entry;
  entry.stamp = stamp;
  entry.markup = ParseConsoleMarkup(markup);
  Layout(entry, measure);
  entry.top = entries_.empty() ? 0 : entries_.back().top + entries_.back().height;
  entries_.push_back(std::move(entry));
  std::size_t dropped = 0;
  while (entries_.size() > kEntryLimit) {
    entries_.pop_front();
    ++dropped;
  }
  // Tops are kept relative to the first entry: dropping shifts them all, which
  // costs one pass over the offsets, not a layout.
  if (dropped > 0) {
    const int shift = entries_.front().top;
    for (auto& each : entries_) each.top -= shift;
  }
  return dropped;
}

void TConsoleModel::Clear() { entries_.clear(); }

void TConsoleModel::Relayout(int width, TConsoleMeasure& measure) {
  width_ = width;
  for (auto& entry : entries_) Layout(entry, measure);
  Restack();
}

int TConsoleModel::TotalHeight() const {
  return entries_.empty() ? 0 : entries_.back().top + entries_.back().height;
}

int TConsoleModel::EntryAt(int y) const {
  if (entries_.empty() || y < 0 || y >= TotalHeight()) return -1;
  const auto found = std::upper_bound(entries_.begin(), entries_.end(), y,
                                      [](int value, const TConsoleEntry& entry) { return value < entry.top; });
  return static_cast<int>(found - entries_.begin()) - 1;
}

bool TConsoleModel::LinkAt(int x, int y, int& entry, int& link) const {
  const int index = EntryAt(y);
  if (index < 0) return false;
  const TConsoleEntry& found = entries_[static_cast<std::size_t>(index)];
  const int lineHeight = found.lines > 0 ? found.height / found.lines : 0;
  if (lineHeight <= 0) return false;
  const int line = (y - found.top) / lineHeight;
  for (const auto& piece : found.pieces) {
    if (piece.line != line || x < piece.x || x >= piece.x + piece.width || piece.run < 0) continue;
    const int run = found.markup.runs[static_cast<std::size_t>(piece.run)].link;
    if (run < 0) return false;
    entry = index;
    link = run;
    return true;
  }
  return false;
}

std::string TConsoleModel::SelectionText(int first, int last) const {
  std::string text;
  const int count = static_cast<int>(entries_.size());
  for (int i = std::max(0, std::min(first, last)); i <= std::min(count - 1, std::max(first, last)); ++i) {
    if (!text.empty()) text += "\r\n";
    text += entries_[static_cast<std::size_t>(i)].PlainText();
  }
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

}  // namespace ravo
