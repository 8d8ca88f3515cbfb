// Display memory of the four adapters and its conversion to RGB.
#include <algorithm>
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
  if (*end != '\0') return nullptr;
  if (int i = display_index(int(n)); i >= 0) return &kAdapters[i];
  // Any other driver number keeps the CGA layout in the program, so it gets
  // a CGA-compatible screen here and stays readable. One slot per process is
  // enough: only the configured adapter is asked for.
  static Adapter other;
  other = {"", static_cast<int>(n), 0, 640, 200, Layout::Cga};
  return &other;
}

Display::Display(const Adapter& a) : a_(a), window_(window_of(a.layout)) {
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
  ++generation_;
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
  generation_ += uint64_t(rows) * unsigned(width);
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
  ++generation_;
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
  ++generation_;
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
  ++generation_;
}

void Display::rgb(uint8_t* out) const {
  const int w = a_.width, h = a_.height;
  if (a_.layout == Layout::Planar) {
    const uint8_t* p0 = mem_.data();
    for (int y = 0; y < h; ++y) {
      for (int xb = 0; xb < w / 8; ++xb) {
        unsigned o = y * 80 + xb;
        uint8_t b0 = p0[o], b1 = p0[0x10000 + o], b2 = p0[0x20000 + o], b3 = p0[0x30000 + o];
        for (int bit = 7; bit >= 0; --bit) {
          int c = ((b0 >> bit) & 1) | (((b1 >> bit) & 1) << 1) | (((b2 >> bit) & 1) << 2) |
                  (((b3 >> bit) & 1) << 3);
          std::memcpy(out, kPalette[c], 3);
          out += 3;
        }
      }
    }
    return;
  }
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = &mem_[byte_offset(0, y)];
    for (int xb = 0; xb < w / 8; ++xb) {
      uint8_t b = row[xb];
      for (int bit = 7; bit >= 0; --bit) {
        uint8_t v = ((b >> bit) & 1) ? 255 : 0;
        out[0] = out[1] = out[2] = v;
        out += 3;
      }
    }
  }
}

}  // namespace platform
