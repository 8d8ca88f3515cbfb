// Reading back what the screen-text dump shows, by column.
#pragma once
#include <string>
#include <vector>

#include "e2e.h"

namespace screen_text {

// The characters of a cell's text with the columns each takes: an ASCII
// character one, a GB 2312 one two.
template <class F>
void each_char(const std::string& text, F f) {
  for (size_t i = 0; i < text.size();) {
    unsigned char c = text[i];
    size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    f(text.substr(i, n), n == 1 ? 1 : 2);
    i += n;
  }
}

// What the dump shows on pixel row y from column `from` to `to` (UTF-8): a
// space where nothing is drawn, a full-width character once for its two
// columns.
inline std::string row(const std::vector<e2e::Cell>& cells, int y, int from, int to) {
  std::vector<std::string> col(to + 2, " ");
  for (const e2e::Cell& c : cells) {
    if (c.y != y) continue;
    int at = c.col;
    each_char(c.text, [&](const std::string& ch, int width) {
      if (at >= from && at <= to) col[at] = ch;
      if (width == 2 && at + 1 <= to) col[at + 1] = "";
      at += width;
    });
  }
  std::string out;
  for (int i = from; i <= to; i++) out += col[i];
  return out;
}

// The run of cells that covers column `col` of pixel row y, or nullptr.
inline const e2e::Cell* cell_at(const std::vector<e2e::Cell>& cells, int y, int col) {
  for (const e2e::Cell& c : cells) {
    if (c.y != y) continue;
    int width = 0;
    each_char(c.text, [&](const std::string&, int w) { width += w; });
    if (col >= c.col && col < c.col + width) return &c;
  }
  return nullptr;
}

}  // namespace screen_text
