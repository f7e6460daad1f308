#include "desktop/ConsoleModel.h"

#include <algorithm>

#include "core/Texts.h"

namespace ravo {

namespace {

// The length of the character at i: a lead byte and its trail, or one byte.
std::size_t CharLength(const std::string& text, std::size_t i) {
  const auto c = static_cast<unsigned char>(text[i]);
  return c >= 0x81 && c <= 0xFE && i + 1 < text.size() ? 2 : 1;
}

std::vector<std::string> Characters(const std::string& text) {
  std::vector<std::string> characters;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = CharLength(text, i);
    characters.push_back(text.substr(i, length));
    i += length;
  }
  return characters;
}

// Punctuation that may not start a line (closing) or end one (opening), in
// both widths.
struct TPunctuation {
  std::vector<std::string> closing, opening;
};
const TPunctuation& Punctuation() {
  static const TPunctuation marks{Characters(text::kClosingPunctuation), Characters(text::kOpeningPunctuation)};
  return marks;
}

bool Among(const std::vector<std::string>& set, const std::string& character) {
  return std::find(set.begin(), set.end(), character) != set.end();
}

// The pieces a line may break between: text after a blank, and every
// double-byte character on its own (Chinese text has no blanks between its
// words); an image; or a forced break.
struct TAtom {
  int run = -1;
  std::string text;  // empty for an image or a forced break
  bool image = false;
  bool breakBefore = false;
  int width = 0;
};

void AddWords(std::vector<TAtom>& atoms, int run, const std::string& text) {
  std::string word;
  auto flush = [&] {
    if (!word.empty()) atoms.push_back({run, word});
    word.clear();
  };
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = CharLength(text, i);
    if (length == 2) {
      flush();
      atoms.push_back({run, text.substr(i, 2)});
    } else {
      word += text[i];
      if (text[i] == ' ') flush();
    }
    i += length;
  }
  flush();
}

// Whether no break may come between two neighbours: before closing
// punctuation, after opening punctuation.
bool Glued(const TAtom& before, const TAtom& after) {
  if (after.breakBefore || before.text.empty() || after.text.empty()) return false;
  const TPunctuation& marks = Punctuation();
  return Among(marks.closing, Characters(after.text).front()) || Among(marks.opening, Characters(before.text).back());
}

// The atoms cut into the groups that a line break may not split.
std::vector<std::vector<TAtom>> Unbreakable(const std::vector<TAtom>& atoms) {
  std::vector<std::vector<TAtom>> groups;
  for (std::size_t i = 0; i < atoms.size(); ++i) {
    if (i == 0 || !Glued(atoms[i - 1], atoms[i])) groups.emplace_back();
    groups.back().push_back(atoms[i]);
  }
  return groups;
}

int WidthOf(const std::vector<TAtom>& group) {
  int width = 0;
  for (const TAtom& atom : group) width += atom.width;
  return width;
}

}  // namespace

// Lines break between groups that fit; a group wider than a whole line (a
// long word without blanks, an address) breaks between its characters, still
// never before closing or after opening punctuation.
void TConsoleModel::Layout(TConsoleEntry& entry, TConsoleMeasure& measure) const {
  entry.pieces.clear();
  std::vector<TAtom> atoms;
  AddWords(atoms, -1, entry.stamp);
  const auto& runs = entry.markup.runs;
  for (std::size_t r = 0; r < runs.size(); ++r) {
    const TConsoleRun& run = runs[r];
    const int index = static_cast<int>(r);
    if (run.lineBreak) atoms.push_back({index, "", false, true});
    if (run.isImage) {
      atoms.push_back({index, "", true});
    } else {
      AddWords(atoms, index, run.text);
    }
  }
  for (TAtom& atom : atoms) atom.width = atom.image ? measure.ImageSize() : measure.TextWidth(atom.text);

  const int lineHeight = std::max(measure.LineHeight(), measure.ImageSize());
  const int right = std::max(width_ - Margin, Margin + HangingIndent + 1);
  const int lineWidth = right - (Margin + HangingIndent);
  int line = 0;
  int x = Margin;
  auto lineStart = [&] { return x == (line == 0 ? Margin : Margin + HangingIndent); };
  auto newLine = [&] {
    ++line;
    x = Margin + HangingIndent;
  };
  auto put = [&](const TAtom& atom) {
    if (atom.image) {
      entry.pieces.push_back({atom.run, "", x, line, atom.width});
    } else if (!atom.text.empty()) {
      TConsolePiece* last = entry.pieces.empty() ? nullptr : &entry.pieces.back();
      if (last && last->run == atom.run && last->line == line && !last->text.empty() && last->x + last->width == x) {
        last->text += atom.text;
        last->width += atom.width;
      } else {
        entry.pieces.push_back({atom.run, atom.text, x, line, atom.width});
      }
    }
    x += atom.width;
  };
  // One group: on this line when it fits, else on the next; a blank at the
  // break is not carried over.
  auto place = [&](const std::vector<TAtom>& group) {
    if (group.front().breakBefore) newLine();
    bool broke = false;
    if (x + WidthOf(group) > right && !lineStart()) {
      newLine();
      broke = true;
    }
    for (const TAtom& atom : group) {
      if (broke && lineStart() && atom.text == " ") continue;
      put(atom);
    }
  };
  // A group too wide for any line, cut into its characters (kept with their
  // punctuation where that fits on a line, else one by one).
  auto placeCharacters = [&](const std::vector<TAtom>& group, bool keepPunctuation) {
    std::vector<TAtom> characters;
    for (const TAtom& atom : group) {
      if (atom.image || atom.text.empty()) {
        characters.push_back(atom);
        continue;
      }
      for (const std::string& character : Characters(atom.text)) {
        characters.push_back({atom.run, character, false, false, measure.TextWidth(character)});
      }
    }
    if (!characters.empty()) characters.front().breakBefore = group.front().breakBefore;
    if (!keepPunctuation) {
      for (const TAtom& character : characters) place({character});
      return false;
    }
    bool fits = true;
    for (const auto& piece : Unbreakable(characters)) fits = fits && WidthOf(piece) <= lineWidth;
    if (!fits) return false;
    for (const auto& piece : Unbreakable(characters)) place(piece);
    return true;
  };
  for (const auto& group : Unbreakable(atoms)) {
    if (WidthOf(group) <= lineWidth || (group.size() == 1 && group.front().image)) {
      place(group);
    } else if (!placeCharacters(group, true)) {
      placeCharacters(group, false);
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

void TConsoleModel::Resize(int width, TConsoleMeasure& measure) {
  if (width != width_) Relayout(width, measure);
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
