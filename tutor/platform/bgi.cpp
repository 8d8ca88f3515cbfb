// The graphics-library subset, drawing pixel by pixel into display memory.
#include "bgi.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "machine.h"

namespace bgi {

using platform::machine;

namespace {

constexpr uint8_t kCloseDots[8] = {0x44, 0x00, 0x11, 0x00, 0x44, 0x00, 0x11, 0x00};

platform::Display& display() { return *machine().display; }

void plot(int x, int y) { display().set_pixel(x, y, machine().colour); }

}  // namespace

void detectgraph(int* driver, int* mode) {
  const platform::Adapter& a = display().adapter();
  *driver = a.driver;
  *mode = a.mode;
}

void initgraph(int* driver, int* mode, const char*) {
  platform::Machine& m = machine();
  detectgraph(driver, mode);
  m.display->clear();
  m.display->map_mask = 15;
  m.cells.clear();
  m.graphics = true;
  m.colour = getmaxcolor();
  m.fill_pattern = SOLID_FILL;
  m.fill_colour = getmaxcolor();
  m.console_row = m.console_col = 0;
}

// Display memory stays as it was: the end-of-run screenshot shows the last
// graphics screen.
void closegraph() { machine().graphics = false; }

bool graphics_on() { return machine().graphics; }

int getmaxcolor() { return display().two_colour() ? 1 : 15; }

void setcolor(int color) { machine().colour = color & 15; }

void line(int x1, int y1, int x2, int y2) {
  if (x1 == x2 || y1 == y2) {
    platform::forget_cells(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2));
  }
  int dx = std::abs(x2 - x1), sx = x1 < x2 ? 1 : -1;
  int dy = -std::abs(y2 - y1), sy = y1 < y2 ? 1 : -1;
  int err = dx + dy;
  for (;;) {
    plot(x1, y1);
    if (dx != 0 && dy != 0) platform::forget_cells(x1, y1, x1, y1);
    if (x1 == x2 && y1 == y2) break;
    int e2 = 2 * err;
    if (e2 >= dy) { err += dy; x1 += sx; }
    if (e2 <= dx) { err += dx; y1 += sy; }
  }
}

void rectangle(int left, int top, int right, int bottom) {
  line(left, top, right, top);
  line(right, top, right, bottom);
  line(left, bottom, right, bottom);
  line(left, top, left, bottom);
}

void setfillstyle(int pattern, int color) {
  machine().fill_pattern = pattern;
  machine().fill_colour = color & 15;
}

void bar(int left, int top, int right, int bottom) {
  platform::Machine& m = machine();
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, getmaxx());
  bottom = std::min(bottom, getmaxy());
  if (left > right || top > bottom) return;
  platform::forget_cells(left, top, right, bottom);
  for (int y = top; y <= bottom; ++y) {
    uint8_t pattern = m.fill_pattern == EMPTY_FILL       ? 0
                      : m.fill_pattern == CLOSE_DOT_FILL ? kCloseDots[y % 8]
                                                         : 0xFF;   // solid, and patterns we lack
    m.display->fill_row(y, left, right, pattern, m.fill_colour);
  }
}

void cleardevice() {
  machine().display->clear();
  machine().cells.clear();
  machine().console_row = machine().console_col = 0;
}

// Images: width-1 and height-1 as 16-bit words and the left edge's pixel
// within its byte column; then, row by row, the bytes of the byte columns
// the area covers, every plane (Display::get_row); then the text cells that
// reach into the area (a count, then each cell with its place relative to
// the top left), so that the screen text comes back with the pixels when
// the area is put back where it was.
namespace {

struct ImageHead {
  uint16_t w1, h1;
  uint8_t phase;
};

struct SavedCell {
  int dy;
  platform::TextCell cell;
};

unsigned columns(unsigned phase, unsigned w) { return (phase + w + 7) / 8; }
unsigned row_size(unsigned phase, unsigned w) { return columns(phase, w) * unsigned(display().planes()); }

// Cells do not overlap and are at least 8 x 16 pixels on 8-pixel columns;
// those reaching into the area from outside add a few on every side.
unsigned max_cells(unsigned w, unsigned h) { return (w / 8 + 3) * (h / 16 + 3); }

}  // namespace

unsigned imagesize(int left, int top, int right, int bottom) {
  unsigned w = std::abs(right - left) + 1, h = std::abs(bottom - top) + 1;
  return sizeof(ImageHead) + h * row_size(7, w) + 2 + max_cells(w, h) * sizeof(SavedCell);
}

void getimage(int left, int top, int right, int bottom, void* buf) {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  auto* p = static_cast<uint8_t*>(buf);
  const ImageHead head{uint16_t(right - left), uint16_t(bottom - top), uint8_t(left & 7)};
  std::memcpy(p, &head, sizeof head);
  p += sizeof head;
  const unsigned cols = columns(head.phase, head.w1 + 1u);
  for (int y = top; y <= bottom; ++y, p += row_size(head.phase, head.w1 + 1u))
    display().get_row(y, left >> 3, int(cols), p);
  uint8_t* count_at = p;
  p += 2;
  uint16_t n = 0;
  const unsigned room = max_cells(head.w1 + 1u, head.h1 + 1u);
  // Those reaching in from above start at most a cell's height up.
  machine().cells.each_row(
      [&](int y, const std::vector<platform::TextCell>& row) {
        for (const platform::TextCell& c : row) {
          if (y + c.height - 1 < top || c.x > right || c.x + c.width - 1 < left || n == room) continue;
          SavedCell s{y - top, c};
          s.cell.x -= left;
          std::memcpy(p, &s, sizeof s);
          p += sizeof s;
          ++n;
        }
      },
      top - platform::TextCells::kTallest + 1, bottom);
  std::memcpy(count_at, &n, 2);
}

void putimage(int left, int top, const void* buf, int) {
  auto* p = static_cast<const uint8_t*>(buf);
  ImageHead head;
  std::memcpy(&head, p, sizeof head);
  p += sizeof head;
  const int right = left + head.w1, bottom = top + head.h1;
  platform::forget_cells(left, top, right, bottom);
  const unsigned cols = columns(head.phase, head.w1 + 1u), size = row_size(head.phase, head.w1 + 1u);
  platform::Display& d = display();
  for (int y = top; y <= bottom; ++y, p += size) {
    if ((left & 7) == head.phase) {   // the same place within the byte columns: whole bytes
      d.put_row(y, left >> 3, int(cols), p, uint8_t(0xFF >> head.phase), uint8_t(0xFF << (7 - (right & 7))));
      continue;
    }
    for (int x = left; x <= right; ++x) {
      const unsigned bit = head.phase + unsigned(x - left), col = bit / 8;
      int colour = 0;
      for (int plane = 0; plane < d.planes(); ++plane)
        if (p[plane * cols + col] & (0x80 >> (bit % 8))) colour |= 1 << plane;
      d.set_pixel(x, y, d.two_colour() && colour ? 15 : colour);
    }
  }
  uint16_t n;
  std::memcpy(&n, p, 2);
  p += 2;
  // Cells wholly inside come back into an area emptied of cells above.
  for (unsigned k = 0; k < n; ++k, p += sizeof(SavedCell)) {
    SavedCell s;
    std::memcpy(&s, p, sizeof s);
    s.cell.x += left;
    const int y = top + s.dy;
    if (y >= top && y + s.cell.height - 1 <= bottom && s.cell.x >= left && s.cell.x + s.cell.width - 1 <= right)
      machine().cells.add(y, s.cell);
    else
      machine().cells.put(y, s.cell);
  }
}

void moveimage(int left, int top, int right, int bottom, int to_top) {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  if (to_top == top) return;
  machine().cells.move(left, top, right, bottom, to_top - top);
  display().move_rows(top, to_top, bottom - top + 1, left >> 3, (right >> 3) - (left >> 3) + 1,
                      uint8_t(0xFF >> (left & 7)), uint8_t(0xFF << (7 - (right & 7))));
}

int getmaxx() { return display().width() - 1; }
int getmaxy() { return display().height() - 1; }

}  // namespace bgi
