/*
 * Keeps the drawn character cells in step with the screen and prints them as text. Rows form a
 * dense array starting at pixel row first_, each sorted by x; the binary searches rely on that
 * order and on widest_ being no less than the width of a stored cell. A cell is filed only under
 * its top row, so a search for an area also covers the kTallest - 1 rows above it. put makes room
 * for its cell, while add relies on the spot being free; move and restore choose between the two
 * through place.
 */
#include "text_cells.h"

#include <string_view>

#include "gb2312.h"

namespace platform {

namespace {

// The lower edge of the area is not tested: callers pass only rows at or above it. A cell 16 high
// at y 100 ends on row 115, so it reaches y1 = 115 but not 116.
bool reaches(const TextCell& c, int y, int x1, int y1, int x2) {
  return y + c.height > y1 && c.x <= x2 && c.x + c.width > x1;
}

// First cell of the row at x or to its right.
std::vector<TextCell>::iterator at_or_after(std::vector<TextCell>& r, long long x) {
  return std::lower_bound(r.begin(), r.end(), x, [](const TextCell& c, long long at) { return c.x < at; });
}

}  // namespace

// Grows rows_ at either end until row y exists. Growth can invalidate a Row reference taken
// earlier.
TextCells::Row& TextCells::make_row(int y) {
  if (y < first_) {
    rows_.insert(rows_.begin(), size_t(first_ - y), Row{});
    first_ = y;
  }
  if (size_t(y - first_) >= rows_.size()) rows_.resize(size_t(y - first_) + 1);
  return rows_[size_t(y - first_)];
}

void TextCells::forget_in_row(Row& r, int y, int x1, int y1, int x2) {
  // No cell left of this one is wide enough to reach x1.
  auto it = at_or_after(r, (long long)x1 - widest_ + 1), kept = it;
  // Survivors slide left over the dropped cells, which keeps the row sorted; cells beyond x2 are
  // not visited.
  for (; it != r.end() && it->x <= x2; ++it)
    if (!reaches(*it, y, x1, y1, x2)) *kept++ = *it;
  r.erase(kept, it);
}

void TextCells::forget(int x1, int y1, int x2, int y2) {
  // The row to skip, y2 + 1, lies just past the range, so none is spared.
  forget_rows(x1, y1, x2, (long long)y1 - kTallest + 1, y2, (long long)y2 + 1);
}

// Rows from..to of [x1,x2]x[y1,...], all but row `skip`.
void TextCells::forget_rows(int x1, int y1, int x2, long long from, long long to, long long skip) {
  long long lo = std::max(from - first_, 0LL);
  long long hi = std::min(to - first_ + 1, (long long)rows_.size());
  for (long long i = lo; i < hi; ++i)
    if (!rows_[size_t(i)].empty() && i + first_ != skip)
      forget_in_row(rows_[size_t(i)], int(i + first_), x1, y1, x2);
}

void TextCells::put(int y, const TextCell& cell) {
  const int x1 = cell.x, x2 = cell.x + cell.width - 1;
  // Row y is left out so that the old cell at this place is still there to be overwritten below.
  forget_rows(x1, y, x2, y - kTallest + 1, y + cell.height - 1, y);
  // In its own row the cell replaces what it overlaps and any cell at its x;
  // most often that is one cell of the same place, overwritten in place.
  Row& r = make_row(y);
  // With widest_ at 0 the search would start at x1 + 1 and miss a zero-width cell at x1, hence the
  // floor of 1.
  auto from = at_or_after(r, (long long)x1 - std::max(widest_, 1) + 1), to = from;
  auto same = r.end();
  int dropped = 0;
  auto drops = [&](const TextCell& c) { return reaches(c, y, x1, y, x2) || c.x == cell.x; };
  for (; to != r.end() && to->x <= std::max(x2, cell.x); ++to) {
    if (!drops(*to)) continue;
    ++dropped;
    if (to->x == cell.x) same = to;
  }
  widest_ = std::max(widest_, cell.width);
  // Equal x means the order holds without an insert. A 16-wide cell put at 0 over 8-wide ones at 0
  // and 8 drops two, so it takes the slower path.
  if (dropped == 1 && same != r.end()) {
    *same = cell;
    return;
  }
  r.erase(std::remove_if(from, to, drops), to);
  r.insert(at_or_after(r, cell.x), cell);
}

void TextCells::add(int y, const TextCell& cell) {
  Row& r = make_row(y);
  widest_ = std::max(widest_, cell.width);
  if (r.empty() || r.back().x < cell.x) r.push_back(cell);
  else r.insert(at_or_after(r, cell.x), cell);
}

void TextCells::move(int x1, int y1, int x2, int y2, int dy) {
  moving_.clear();
  each_row(
      [&](int y, const Row& row) {
        for (const TextCell& c : row)
          if (reaches(c, y, x1, y1, x2)) moving_.emplace_back(y + dy, c);
      },
      (long long)y1 - kTallest + 1, y2);
  // The copies in moving_ must be taken first, since the target may overlap the source and this
  // drops cells there.
  forget(x1, y1 + dy, x2, y2 + dy);
  place(moving_, x1, y1 + dy, x2, y2 + dy);
}

void TextCells::place(const std::vector<std::pair<int, TextCell>>& cells, int x1, int y1, int x2, int y2) {
  // A cell sticking out of the area may overlap neighbours that were not cleared, so it needs put.
  for (const auto& [y, c] : cells)
    if (y >= y1 && y + c.height - 1 <= y2 && c.x >= x1 && c.x + c.width - 1 <= x2) add(y, c);
    else put(y, c);
}

namespace {

// FNV-1a: tells a saved picture from whatever the buffer holds later.
uint64_t digest(const void* image, size_t size) {
  uint64_t h = 0xCBF29CE484222325u;
  for (size_t i = 0; i < size; ++i) h = (h ^ static_cast<const uint8_t*>(image)[i]) * 0x100000001B3u;
  return h;
}

}  // namespace

void TextCells::save(const void* image, size_t size, int x1, int y1, int x2, int y2) {
  if (!keep) return;
  constexpr size_t kKept = 8;   // areas open at once: a menu, its list, a dialog
  // One entry per buffer, so restore finds the latest save; doing this before the size check
  // spares another entry when a buffer is reused.
  std::erase_if(saved_, [image](const Saved& s) { return s.image == image; });
  if (saved_.size() == kKept) saved_.erase(saved_.begin());
  Saved s{image, digest(image, size), x2 - x1 + 1, y2 - y1 + 1, {}};
  // Those reaching in from above start at most a cell's height up.
  each_row(
      [&](int y, const Row& row) {
        for (const TextCell& c : row) {
          if (y + c.height - 1 < y1 || c.x > x2 || c.x + c.width - 1 < x1) continue;
          TextCell moved = c;
          // Relative to the area's corner, and negative for a cell that starts left of it: x 96 in
          // an area from 100 is kept as -4.
          moved.x -= x1;
          s.cells.emplace_back(y - y1, moved);
        }
      },
      (long long)y1 - kTallest + 1, y2);
  saved_.push_back(std::move(s));
}

void TextCells::restore(const void* image, size_t size, int x, int y) {
  auto it = std::find_if(saved_.begin(), saved_.end(), [image](const Saved& s) { return s.image == image; });
  // The entry stays after a match, so the same picture can be put back repeatedly.
  if (it == saved_.end() || it->digest != digest(image, size)) return;
  moving_.clear();
  for (const auto& [dy, c] : it->cells) {
    TextCell moved = c;
    moved.x += x;
    moving_.emplace_back(y + dy, moved);
  }
  place(moving_, x, y, x + it->width - 1, y + it->height - 1);
}

// Rows keep their slots and first_ stays valid; saved areas survive too.
void TextCells::clear() {
  for (Row& r : rows_) r.clear();
  widest_ = 0;
}

namespace {

void append_utf8(std::string& out, char32_t c) {
  // Three bytes are the longest form written, enough up to 0xFFFF: 0x2554 becomes E2 95 94.
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// What a learner reads in one cell.
void cell_utf8(std::string& out, const TextCell& cell) {
  constexpr char32_t kBad = 0xFFFD;
  if (cell.nbytes == 2) {
    std::string u;
    if (gb2312::to_utf8(std::string_view(reinterpret_cast<const char*>(cell.bytes), 2), u)) out += u;
    else append_utf8(out, kBad);
    return;
  }
  unsigned char b = cell.nbytes <= 0 ? 0 : cell.bytes[0];
  static const char32_t box[] = {0x2554, 0x2557, 0x255D, 0x255A, 0x2551, 0x2550};  // 2..7
  if (b >= 2 && b <= 7) append_utf8(out, box[b - 2]);
  else if (b == 127) append_utf8(out, 0x255F);
  else if (b < 32 || b >= 128) append_utf8(out, kBad);
  else out += static_cast<char>(b);
}

}  // namespace

std::string TextCells::dump() const {
  std::string out;
  each_row([&out](int y, const std::vector<TextCell>& row) {
    for (auto it = row.begin(); it != row.end();) {
      const TextCell& first = *it;
      std::string text;
      int end = first.x;
      // The first cell always matches itself, so each pass advances. Cells 8 wide at 0, 8 and 24
      // give two lines, at columns 1 and 4.
      for (; it != row.end() && it->x == end && it->colour == first.colour &&
             it->background == first.background;
           ++it) {
        cell_utf8(text, *it);
        end += it->width;
      }
      out += std::to_string(y) + "\t" + std::to_string(first.x / 8 + 1) + "\t" +
             std::to_string(first.colour) + "\t" + std::to_string(first.background) + "\t" + text + "\n";
    }
  });
  return out;
}

}  // namespace platform
