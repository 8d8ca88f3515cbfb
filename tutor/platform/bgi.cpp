// The graphics-library subset, drawing pixel by pixel into display memory.
#include "bgi.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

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
  int dx = std::abs(x2 - x1), sx = x1 < x2 ? 1 : -1;
  int dy = -std::abs(y2 - y1), sy = y1 < y2 ? 1 : -1;
  int err = dx + dy;
  for (;;) {
    plot(x1, y1);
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
  for (int y = top; y <= bottom; ++y) {
    uint8_t pattern = m.fill_pattern == EMPTY_FILL       ? 0
                      : m.fill_pattern == CLOSE_DOT_FILL ? kCloseDots[y % 8]
                                                         : 0xFF;   // solid, and patterns we lack
    m.display->fill_row(y, left, right, pattern, m.fill_colour);
  }
}

void cleardevice() {
  machine().display->clear();
  machine().console_row = machine().console_col = 0;
}

// Images, packed as the graphics library packs them: width-1 and height-1
// as 16-bit words, then row by row and plane by plane the area's pixels from
// its left edge on, eight to a byte (the last byte's spare bits clear), so
// that an area needs imagesize's bytes wherever it lies within the byte
// columns. The text cells of the area stay with the display's text store,
// so that the screen text comes back with the pixels.
namespace {

struct ImageHead {
  uint16_t w1, h1;
};

unsigned packed(unsigned w) { return (w + 7) / 8; }
size_t image_bytes(const ImageHead& head) {
  return sizeof head + (head.h1 + 1u) * packed(head.w1 + 1u) * unsigned(display().planes());
}

}  // namespace

unsigned imagesize(int left, int top, int right, int bottom) {
  ImageHead head{uint16_t(std::abs(right - left)), uint16_t(std::abs(bottom - top))};
  return unsigned(image_bytes(head));
}

void getimage(int left, int top, int right, int bottom, void* buf) {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  platform::Display& d = display();
  auto* p = static_cast<uint8_t*>(buf);
  const ImageHead head{uint16_t(right - left), uint16_t(bottom - top)};
  std::memcpy(p, &head, sizeof head);
  p += sizeof head;
  const unsigned w = head.w1 + 1u, n = packed(w), phase = unsigned(left & 7), cols = (phase + w + 7) / 8;
  std::vector<uint8_t> row(size_t(cols) * unsigned(d.planes()));
  for (int y = top; y <= bottom; ++y) {
    d.get_row(y, left >> 3, int(cols), row.data());
    for (int plane = 0; plane < d.planes(); ++plane, p += n) {
      const uint8_t* in = &row[size_t(plane) * cols];
      for (unsigned k = 0; k < n; ++k)
        p[k] = phase == 0 ? in[k] : uint8_t(in[k] << phase | (k + 1 < cols ? in[k + 1] >> (8 - phase) : 0));
      p[n - 1] &= uint8_t(0xFF << (8 * n - w));
    }
  }
  d.text().save(buf, image_bytes(head), left, top, right, bottom);
}

void putimage(int left, int top, const void* buf, int) {
  platform::Display& d = display();
  auto* p = static_cast<const uint8_t*>(buf);
  ImageHead head;
  std::memcpy(&head, p, sizeof head);
  p += sizeof head;
  const int right = left + head.w1, bottom = top + head.h1;
  const unsigned w = head.w1 + 1u, n = packed(w), phase = unsigned(left & 7), cols = (phase + w + 7) / 8;
  std::vector<uint8_t> row(size_t(cols) * unsigned(d.planes()));
  for (int y = top; y <= bottom; ++y) {
    // Each plane's pixels moved to where the area starts within its byte column.
    for (int plane = 0; plane < d.planes(); ++plane, p += n) {
      uint8_t* out = &row[size_t(plane) * cols];
      for (unsigned k = 0; k < cols; ++k)
        out[k] = phase == 0 ? p[k]
                            : uint8_t((k < n ? p[k] >> phase : 0) | (k > 0 ? p[k - 1] << (8 - phase) : 0));
    }
    d.put_row(y, left >> 3, int(cols), row.data(), uint8_t(0xFF >> phase), uint8_t(0xFF << (7 - (right & 7))));
  }
  d.text().restore(buf, image_bytes(head), left, top);
}

void moveimage(int left, int top, int right, int bottom, int to_top) {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  if (to_top == top) return;
  display().move_rows(top, to_top, bottom - top + 1, left >> 3, (right >> 3) - (left >> 3) + 1,
                      uint8_t(0xFF >> (left & 7)), uint8_t(0xFF << (7 - (right & 7))));
}

int getmaxx() { return display().width() - 1; }
int getmaxy() { return display().height() - 1; }

}  // namespace bgi
