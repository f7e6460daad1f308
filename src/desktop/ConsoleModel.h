// The console's entries and their layout: each entry is its time stamp and
// its parsed markup, broken into lines at the view's width with a hanging
// indent.  The window draws the pieces and turns the mouse into calls of
// LinkAt; the measuring is the window's (tests measure with a fixed font).
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <vector>

#include "desktop/ConsoleMarkup.h"

namespace ravo {

class TConsoleMeasure {
 public:
  virtual ~TConsoleMeasure() = default;
  // The width of code page 950 text in the console's font, in pixels.
  virtual int TextWidth(const std::string& text) = 0;
  virtual int LineHeight() = 0;
  virtual int ImageSize() = 0;
};

// A piece of a line: part of one run, placed.
struct TConsolePiece {
  int run = -1;     // index into the entry's runs; -1: the time stamp
  std::string text;  // empty for an image
  int x = 0, line = 0, width = 0;
};

struct TConsoleEntry {
  std::string stamp;  // "[ddd hh:nn] "
  TConsoleMarkup markup;
  std::vector<TConsolePiece> pieces;
  int lines = 1;
  int top = 0;  // in pixels, from the first entry's top
  int height = 0;
  std::string PlainText() const { return stamp + markup.PlainText(); }
};

class TConsoleModel {
 public:
  static constexpr std::size_t kEntryLimit = 500;

  // Design pixels at 96 DPI, scaled by the window.
  int Margin = 2;
  int HangingIndent = 10;

  // Adds an entry at the bottom, laid out alone; the oldest goes beyond the
  // limit.  Returns the number of entries dropped.
  std::size_t Add(const std::string& stamp, const std::string& markup, TConsoleMeasure& measure);
  void Clear();
  // A new width (or font): every entry is laid out again, once.
  void Relayout(int width, TConsoleMeasure& measure);
  // The view's new size: only a new width lays the entries out again; a
  // change of height (a splitter drag) keeps every line as it is.
  void Resize(int width, TConsoleMeasure& measure);

  const std::deque<TConsoleEntry>& Entries() const { return entries_; }
  int Width() const { return width_; }
  int TotalHeight() const;

  // The entry at a height from the top, or -1.
  int EntryAt(int y) const;
  // The link (entry index and link index) under a point, or false.
  bool LinkAt(int x, int y, int& entry, int& link) const;
  // The plain text of the entries first..last, one line each, without the
  // trailing line break.
  std::string SelectionText(int first, int last) const;
  // The plain text of every entry, oldest first: what the window answers
  // when it is asked for its text (screen readers).
  std::string Text() const { return SelectionText(0, static_cast<int>(entries_.size()) - 1); }

 private:
  void Layout(TConsoleEntry& entry, TConsoleMeasure& measure) const;
  void Restack();

  std::deque<TConsoleEntry> entries_;
  int width_ = 300;
};

}  // namespace ravo
