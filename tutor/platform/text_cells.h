// The text on the screen, as the screen-text dump reports it: the renderer
// notes each character cell it draws, and the display drops the cells its
// writes draw over (Display owns the store), so that the dump says what a
// learner would read.
#pragma once
#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace platform {

struct TextCell {
  int x, width, height, colour, background;
  int nbytes;          // 1: one byte; 2: a GB 2312 pair
  uint8_t bytes[2];
};

// The text cells on the screen, by pixel row and, within a row, by x. The
// renderer notes every cell it draws, so the common case (a cell redrawn at
// its own place) must stay cheap: it overwrites the old entry in place.
class TextCells {
 public:
  static constexpr int kTallest = 18;   // pixel rows of the tallest cell
  // Whether cells are noted at all: only where something can ask for the
  // text (a headless run, or a window with --dump-text).
  bool keep = true;
  // A cell the renderer drew, kept at (cell.x, y) when the text is kept.
  void note(int y, const TextCell& cell) {
    if (keep) put(y, cell);
  }
  // Drops the cells the new one overlaps and keeps it at (cell.x, y).
  void put(int y, const TextCell& cell);
  // Keeps a cell that overlaps none: cheap when cells come row by row, left
  // to right, as a saved area gives them back.
  void add(int y, const TextCell& cell);
  // Drops every cell that reaches into [x1,x2]x[y1,y2].
  void forget(int x1, int y1, int x2, int y2);
  // The cells reaching into [x1,x2]x[y1,y2] moved down by dy rows (up when
  // negative) over what the moved area covers, as a saved area put back.
  void move(int x1, int y1, int x2, int y2, int dy);
  void clear();
  // Saved screen areas (getimage, putimage): the cells reaching into
  // [x1,x2]x[y1,y2] are kept with the picture saved in `image` (`size`
  // bytes); put back with its top left at (x, y), they come back while the
  // buffer still holds that picture. The last few saves are kept.
  void save(const void* image, size_t size, int x1, int y1, int x2, int y2);
  void restore(const void* image, size_t size, int x, int y);
  // f(pixel row, cells of that row sorted by x) for each row with cells, top
  // down; only rows y1 to y2 when given.
  template <class F>
  void each_row(F f, long long y1 = INT_MIN, long long y2 = INT_MAX) const {
    const size_t from = size_t(std::clamp<long long>(y1 - first_, 0, (long long)rows_.size()));
    const size_t to = size_t(std::clamp<long long>(y2 - first_ + 1, 0, (long long)rows_.size()));
    for (size_t i = from; i < to; ++i)
      if (!rows_[i].empty()) f(first_ + int(i), rows_[i]);
  }
  // The screen-text dump (tutor --help): one line per run of adjacent cells
  // of one pixel row and colours, the text in UTF-8.
  std::string dump() const;

 private:
  using Row = std::vector<TextCell>;
  struct Saved {
    const void* image;
    uint64_t digest;
    int width, height;
    std::vector<std::pair<int, TextCell>> cells;   // pixel row and x from the top left
  };
  Row& make_row(int y);
  void forget_rows(int x1, int y1, int x2, long long from, long long to, long long skip);
  // Removes the cells of row y that reach into [x1,x2] and rows from y1 on.
  void forget_in_row(Row& r, int y, int x1, int y1, int x2);
  // Cells into the area [x1,x2]x[y1,y2], which was emptied of them: those
  // wholly inside are added, the others put over what they overlap.
  void place(const std::vector<std::pair<int, TextCell>>& cells, int x1, int y1, int x2, int y2);
  std::vector<Row> rows_;
  std::vector<std::pair<int, TextCell>> moving_;   // move's cells on their way
  std::vector<Saved> saved_;                // oldest first
  int first_ = 0;                           // pixel row of rows_[0]
  int widest_ = 0;                          // widest cell noted
};

}  // namespace platform
