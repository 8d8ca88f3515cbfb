// Display memory of the four adapters and its conversion to RGB.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "machine.h"

namespace platform {

const Adapter* adapter_for(const std::string& display) {
  for (const Adapter& a : kAdapters)
    if (display == a.name) return &a;
  if (display.empty() || display.size() > 6) return nullptr;
  char* end = nullptr;
  long n = std::strtol(display.c_str(), &end, 10);
  if (*end != '\0' || n < INT16_MIN || n > INT16_MAX) return nullptr;  // the program keeps it in 16 bits
  if (int i = display_index(int(n)); i >= 0) return &kAdapters[i];
  // Any other driver number keeps the CGA layout in the program, so it gets
  // a CGA-compatible screen here and stays readable. One slot per process is
  // enough: only the configured adapter is asked for.
  static Adapter other;
  other = {"", static_cast<int>(n), 0, 640, 200, Layout::Cga};
  return &other;
}

Display::Display(const Adapter& a) : a_(a), window_(window_of(a.layout)), dirty_{0, a.height - 1} {
  mem_.assign(a.layout == Layout::Planar ? 4 * 0x10000 : a.layout == Layout::Cga ? 0x4000 : 0x10000, 0);
}

Display::Window Display::window_of(Layout layout) {
  const unsigned base = segment_of(layout) << 4;
  // CGA: 16 KB, mirrored through B800-BFFF as on the card.
  return layout == Layout::Cga ? Window{base, 0x8000, 0x3FFF} : Window{base, 0x10000, 0xFFFF};
}

uint8_t* Display::byte_at(unsigned linear) {
  const Window& w = window_;
  return linear - w.base < w.span ? &mem_[(linear - w.base) & w.wrap] : nullptr;
}

void Display::poke(unsigned segment, unsigned offset, uint8_t value) {
  uint8_t* p = byte_at((segment << 4) + (offset & 0xFFFF));
  if (!p) return;
  touch_bytes(unsigned(p - mem_.data()), unsigned(p - mem_.data()));
  if (a_.layout != Layout::Planar) {
    *p = value;
    return;
  }
  for (int plane = 0; plane < 4; ++plane)
    if (map_mask & (1 << plane)) p[plane * 0x10000] = value;
}

// The glyph writers send whole cells through here: when a block lies inside
// the adapter's memory with neither the 16-bit offset nor a mirror wrapping,
// the planes the map mask selects are looked up once and the rows go in with
// plain stores; any other block goes byte by byte.
void Display::poke_rows(unsigned segment, unsigned offset, unsigned stride, int rows, int width,
                        const uint8_t* values) {
  if (rows <= 0 || width <= 0) return;
  const Window& w = window_;
  const uint64_t last = uint64_t(offset) + uint64_t(rows - 1) * stride + unsigned(width - 1);
  const unsigned first = (segment << 4) + offset - w.base;
  if (last > 0xFFFF || first > w.wrap || last - offset > w.wrap - first) {
    for (int r = 0; r < rows; ++r)
      for (int j = 0; j < width; ++j) poke(segment, offset + unsigned(r) * stride + unsigned(j), values[r * width + j]);
    return;
  }
  uint8_t* planes[4];
  int np = 0;
  if (a_.layout != Layout::Planar) {
    planes[np++] = mem_.data();
  } else {
    for (int plane = 0; plane < 4; ++plane)
      if (map_mask & (1 << plane)) planes[np++] = &mem_[plane * 0x10000];
  }
  auto copy = [&](auto row_bytes) {
    for (int k = 0; k < np; ++k) {
      uint8_t* d = planes[k] + first;
      for (int r = 0; r < rows; ++r, d += stride)
        for (int j = 0; j < row_bytes; ++j) d[j] = values[r * row_bytes + j];
    }
  };
  // Glyph rows are one or two bytes: fixed widths keep the loops short.
  if (width == 1) copy(std::integral_constant<int, 1>());
  else if (width == 2) copy(std::integral_constant<int, 2>());
  else copy(width);
  touch_bytes(first, first + unsigned(last - offset));
}

uint8_t Display::peek(unsigned segment, unsigned offset) const {
  const uint8_t* p = const_cast<Display*>(this)->byte_at((segment << 4) + (offset & 0xFFFF));
  return p ? *p : 0xFF;
}

unsigned Display::byte_offset(int x, int y) const { return offset_of(a_.layout, unsigned(y), unsigned(x) / 8); }

int Display::pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= a_.width || y >= a_.height) return 0;
  uint8_t bit = 0x80 >> (x % 8);
  if (a_.layout != Layout::Planar) return (mem_[byte_offset(x, y)] & bit) ? 15 : 0;
  int c = 0;
  for (int plane = 0; plane < 4; ++plane)
    if (mem_[plane * 0x10000 + byte_offset(x, y)] & bit) c |= 1 << plane;
  return c;
}

void Display::write_pixel(int x, int y, int colour, uint8_t mask) {
  if (x < 0 || y < 0 || x >= a_.width || y >= a_.height) return;
  touch_rows(y, y);
  uint8_t bit = 0x80 >> (x % 8);
  if (a_.layout != Layout::Planar) {
    uint8_t& b = mem_[byte_offset(x, y)];
    b = colour ? (b | bit) : (b & ~bit);
    return;
  }
  for (int plane = 0; plane < 4; ++plane) {
    if (!(mask & (1 << plane))) continue;
    uint8_t& b = plane_byte(plane, x, y);
    b = (colour & (1 << plane)) ? (b | bit) : (b & ~bit);
  }
}

void Display::set_pixel(int x, int y, int colour) { write_pixel(x, y, colour, map_mask); }
void Display::set_pixel_all_planes(int x, int y, int colour) { write_pixel(x, y, colour, 15); }

void Display::fill_row(int y, int x1, int x2, uint8_t pattern, int colour) {
  touch_rows(y, y);
  for (int xb = x1 / 8; xb <= x2 / 8; ++xb) {
    int from = std::max(x1 - xb * 8, 0), to = std::min(x2 - xb * 8, 7);
    uint8_t span = uint8_t(0xFF >> from) & uint8_t(0xFF << (7 - to));
    if (a_.layout != Layout::Planar) {
      uint8_t& b = mem_[byte_offset(xb * 8, y)];
      b = (b & ~span) | (colour ? pattern & span : 0);
      continue;
    }
    for (int plane = 0; plane < 4; ++plane) {
      if (!(map_mask & (1 << plane))) continue;
      uint8_t& b = plane_byte(plane, xb * 8, y);
      b = (b & ~span) | ((colour & (1 << plane)) ? pattern & span : 0);
    }
  }
}

void Display::clear() {
  std::fill(mem_.begin(), mem_.end(), 0);
  touch_rows(0, a_.height - 1);
}

void Display::touch_rows(int first, int last) {
  dirty_.first = std::min(dirty_.first, std::max(first, 0));
  dirty_.last = std::max(dirty_.last, std::min(last, a_.height - 1));
}

// Within one 8 KB bank block the pixel row grows with the byte offset, so
// the two ends give the rows; a block across banks marks every row.
void Display::touch_bytes(unsigned lo, unsigned hi) {
  const Layout l = a_.layout;
  if (l == Layout::Planar) return touch_rows(int(lo / 80), int(hi / 80));
  if (lo >> 13 != hi >> 13) return touch_rows(0, a_.height - 1);
  auto row = [l](unsigned i) {
    return int(((i & 0x1FFF) / row_bytes(l)) << bank_bits(l) | ((i >> 13) & (banks_of(l) - 1)));
  };
  touch_rows(row(lo), row(hi));
}

Display::Rows Display::take_dirty() {
  Rows r = dirty_;
  dirty_ = {a_.height, -1};
  return r;
}

void Display::argb_rows(int first, int last, uint32_t* out) const {
  static constexpr auto kArgb = [] {
    std::array<uint32_t, 16> c{};
    for (int i = 0; i < 16; ++i)
      c[i] = 0xFF000000u | uint32_t(kPalette[i][0]) << 16 | uint32_t(kPalette[i][1]) << 8 | kPalette[i][2];
    return c;
  }();
  // A byte of display memory spread to eight bytes, one a pixel (leftmost
  // first), each 0 or 1: four planes shifted and or-ed give colour indexes.
  static constexpr auto kSpread = [] {
    std::array<uint64_t, 256> t{};
    for (int b = 0; b < 256; ++b)
      for (int i = 0; i < 8; ++i)
        if (b & (0x80 >> i)) t[b] |= uint64_t(1) << (8 * i);
    return t;
  }();
  const int bytes = a_.width / 8;
  for (int y = first; y <= last; ++y) {
    const uint8_t* p = &mem_[byte_offset(0, y)];
    for (int xb = 0; xb < bytes; ++xb) {
      uint64_t idx = a_.layout == Layout::Planar
                         ? kSpread[p[xb]] | kSpread[p[0x10000 + xb]] << 1 | kSpread[p[0x20000 + xb]] << 2 |
                               kSpread[p[0x30000 + xb]] << 3
                         : kSpread[p[xb]] * 15;
      for (int i = 0; i < 8; ++i, idx >>= 8) *out++ = kArgb[idx & 0xFF];
    }
  }
}

}  // namespace platform
