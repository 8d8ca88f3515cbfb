// Display memory of the four adapters and its conversion to RGB.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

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

bool is_display(const std::string& display) { return adapter_for(display) != nullptr; }

Display::Display(const Adapter& a) : a_(a), window_(window_of(a.layout)), dirty_(size_t(a.height + 63) / 64) {
  mem_.assign(a.layout == Layout::Planar ? 4 * 0x10000 : a.layout == Layout::Cga ? 0x4000 : 0x10000, 0);
  touch_rows(0, a.height - 1);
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
  forget_bytes(unsigned(p - mem_.data()), unsigned(p - mem_.data()));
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
  forget_bytes(first, first + unsigned(last - offset));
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
  text_.forget(x, y, x, y);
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
  text_.forget(x1, y, x2, y);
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

void Display::get_row(int y, int col, int n, uint8_t* out) const {
  std::memset(out, 0, size_t(planes()) * size_t(std::max(n, 0)));
  const int from = std::max(col, 0), to = std::min(col + n, a_.width / 8);
  if (y < 0 || y >= a_.height || from >= to) return;
  const unsigned base = byte_offset(0, y);
  for (int p = 0; p < planes(); ++p)
    std::memcpy(out + p * n + (from - col), &mem_[p * 0x10000 + base + from], size_t(to - from));
}

void Display::put_row(int y, int col, int n, const uint8_t* in, uint8_t first, uint8_t last) {
  const int from = std::max(col, 0), to = std::min(col + n, a_.width / 8);
  if (y < 0 || y >= a_.height || from >= to) return;
  touch_rows(y, y);
  const Span s = span(col, n, first, last);
  text_.forget(s.x1, y, s.x2, y);
  const unsigned base = byte_offset(0, y);
  const int inner1 = std::max(from, col + 1), inner2 = std::min(to, col + n - 1);
  for (int p = 0; p < planes(); ++p, in += n) {
    if (!two_colour() && !(map_mask & (1 << p))) continue;
    uint8_t* row = &mem_[p * 0x10000 + base];
    auto put = [&](int c, uint8_t take) { row[c] = uint8_t((row[c] & ~take) | (in[c - col] & take)); };
    if (inner1 < inner2) std::memcpy(row + inner1, in + (inner1 - col), size_t(inner2 - inner1));
    if (from == col) put(col, n == 1 ? uint8_t(first & last) : first);
    if (n > 1 && to == col + n) put(col + n - 1, last);
  }
}

void Display::move_rows(int y, int to, int rows, int col, int n, uint8_t first, uint8_t last) {
  const int c1 = std::max(col, 0), c2 = std::min(col + n, a_.width / 8) - 1;
  if (y == to || rows <= 0 || c1 > c2) return;
  const Span s = span(col, n, first, last);
  text_.move(s.x1, y, s.x2, y + rows - 1, to - y);
  auto mask = [&](int c) { return uint8_t((c == col ? first : 0xFF) & (c == col + n - 1 ? last : 0xFF)); };
  const uint8_t m1 = mask(c1), m2 = mask(c2);
  static const uint8_t kNone[128] = {};   // a row above or below the screen
  // Rows in the order that reads each one before it is written over.
  for (int i = 0; i < rows; ++i) {
    const int k = to > y ? rows - 1 - i : i, from = y + k, at = to + k;
    if (at < 0 || at >= a_.height) continue;
    touch_rows(at, at);
    for (int p = 0; p < planes(); ++p) {
      if (!two_colour() && !(map_mask & (1 << p))) continue;
      uint8_t* d = &mem_[p * 0x10000 + byte_offset(0, at)];
      const uint8_t* s = from >= 0 && from < a_.height ? &mem_[p * 0x10000 + byte_offset(0, from)] : kNone;
      d[c1] = uint8_t((d[c1] & ~m1) | (s[c1] & m1));
      if (c2 == c1) continue;
      std::memcpy(d + c1 + 1, s + c1 + 1, size_t(c2 - c1 - 1));
      d[c2] = uint8_t((d[c2] & ~m2) | (s[c2] & m2));
    }
  }
}

void Display::clear() {
  std::fill(mem_.begin(), mem_.end(), 0);
  touch_rows(0, a_.height - 1);
  text_.clear();
}

Display::Span Display::span(int col, int n, uint8_t first, uint8_t last) {
  if (n == 1) first = last = first & last;
  return {8 * col + std::countl_zero(first), 8 * (col + n - 1) + 7 - std::countr_zero(last)};
}

// A block of bytes within one bank covers the columns and rows between the
// pixels of its two ends.
void Display::forget_bytes(unsigned lo, unsigned hi) {
  const Layout l = a_.layout;
  const unsigned bank_size = l == Layout::Planar ? 0x10000 : 0x2000, rb = row_bytes(l);
  if (lo / bank_size != hi / bank_size) return text_.forget(0, 0, a_.width - 1, a_.height - 1);
  if (lo / bank_size >= banks_of(l)) return;   // Hercules' second page, never shown
  auto x = [&](unsigned i) { return int(i % bank_size % rb) * 8; };
  auto y = [&](unsigned i) { return int((i % bank_size / rb) << bank_bits(l) | lo / bank_size); };
  text_.forget(std::min(x(lo), x(hi)), y(lo), std::max(x(lo), x(hi)) + 7, y(hi));
}

void Display::touch_rows(int first, int last) {
  first = std::max(first, 0);
  last = std::min(last, a_.height - 1);
  if (first > last) return;
  for (int w = first >> 6; w <= last >> 6; ++w) {
    uint64_t bits = ~uint64_t(0);
    if (w == first >> 6) bits &= ~uint64_t(0) << (first & 63);
    if (w == last >> 6) bits &= ~uint64_t(0) >> (63 - (last & 63));
    dirty_[size_t(w)] |= bits;
  }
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

std::vector<Display::Rows> Display::take_dirty() {
  std::vector<Rows> runs;
  for (size_t w = 0; w < dirty_.size(); ++w) {
    for (uint64_t bits = dirty_[w]; bits; bits &= bits - 1) {
      const int y = int(w * 64) + __builtin_ctzll(bits);
      if (runs.empty() || runs.back().last != y - 1) runs.push_back({y, y});
      else runs.back().last = y;
    }
    dirty_[w] = 0;
  }
  return runs;
}

namespace {

constexpr auto kArgb = [] {
  std::array<uint32_t, 16> c{};
  for (int i = 0; i < 16; ++i)
    c[size_t(i)] = 0xFF000000u | uint32_t(kPalette[i][0]) << 16 | uint32_t(kPalette[i][1]) << 8 | kPalette[i][2];
  return c;
}();

// A byte of display memory spread to eight bytes, one a pixel (leftmost
// first), each 0 or 1: four planes shifted and or-ed give colour indexes.
constexpr auto kSpread = [] {
  std::array<uint64_t, 256> t{};
  for (int b = 0; b < 256; ++b)
    for (int i = 0; i < 8; ++i)
      if (b & (0x80 >> i)) t[size_t(b)] |= uint64_t(1) << (8 * i);
  return t;
}();

// A byte of a two-colour display: its eight pixels.
constexpr auto kMono = [] {
  std::array<std::array<uint32_t, 8>, 256> t{};
  for (int b = 0; b < 256; ++b)
    for (int i = 0; i < 8; ++i) t[size_t(b)][size_t(i)] = kArgb[(b & (0x80 >> i)) ? 15 : 0];
  return t;
}();

// The colour indexes of the eight pixels of byte column xb of the four
// planes (p: the row in plane 0), one a byte, leftmost lowest.
inline uint64_t colours(const uint8_t* p, int xb) {
  return kSpread[p[xb]] | kSpread[p[0x10000 + xb]] << 1 | kSpread[p[0x20000 + xb]] << 2 |
         kSpread[p[0x30000 + xb]] << 3;
}

void planar_row(const uint8_t* p, int bytes, uint32_t* out) {
  for (int xb = 0; xb < bytes; ++xb)
    for (uint64_t idx = colours(p, xb), i = 0; i < 8; ++i, idx >>= 8) *out++ = kArgb[idx & 0xFF];
}

#if defined(__x86_64__) || defined(__i386__)
// Sixteen pixels a step: each channel looked up by a byte shuffle of the
// colour indexes, the channels then interleaved into pixels.
constexpr auto kChannels = [] {
  std::array<std::array<uint8_t, 16>, 3> t{};   // blue, green, red
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < 16; ++i) t[size_t(c)][size_t(i)] = kPalette[i][2 - c];
  return t;
}();

__attribute__((target("ssse3"))) void planar_row_ssse3(const uint8_t* p, int bytes, uint32_t* out) {
  auto load = [](const std::array<uint8_t, 16>& a) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(a.data())); };
  const __m128i blue = load(kChannels[0]), green = load(kChannels[1]), red = load(kChannels[2]);
  const __m128i alpha = _mm_set1_epi8(char(0xFF));
  int xb = 0;
  for (; xb + 1 < bytes; xb += 2, out += 16) {
    const __m128i idx = _mm_set_epi64x(int64_t(colours(p, xb + 1)), int64_t(colours(p, xb)));
    const __m128i b = _mm_shuffle_epi8(blue, idx), g = _mm_shuffle_epi8(green, idx), r = _mm_shuffle_epi8(red, idx);
    const __m128i bg_lo = _mm_unpacklo_epi8(b, g), bg_hi = _mm_unpackhi_epi8(b, g);
    const __m128i ra_lo = _mm_unpacklo_epi8(r, alpha), ra_hi = _mm_unpackhi_epi8(r, alpha);
    auto store = [out](int k, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * k), v); };
    store(0, _mm_unpacklo_epi16(bg_lo, ra_lo));
    store(1, _mm_unpackhi_epi16(bg_lo, ra_lo));
    store(2, _mm_unpacklo_epi16(bg_hi, ra_hi));
    store(3, _mm_unpackhi_epi16(bg_hi, ra_hi));
  }
  if (xb < bytes) planar_row(p + xb, 1, out);
}

// Four bytes of a plane (pixels 8k..8k+7 in byte k) as thirty-two pixels,
// 0xFF where the plane has the pixel's bit, in an order the interleaving
// below turns into runs of eight: pixels 0-3, 8-11, 16-19, 24-27 in the low
// lane, 4-7, 12-15, 20-23, 28-31 in the high one.
__attribute__((target("avx2"))) inline __m256i plane_pixels(const uint8_t* q) {
  const __m256i spread = _mm256_setr_epi8(0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3,  //
                                          0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3);
  const __m256i bit = _mm256_setr_epi32(0x10204080, 0x10204080, 0x10204080, 0x10204080,  //
                                        0x01020408, 0x01020408, 0x01020408, 0x01020408);
  uint32_t v;
  std::memcpy(&v, q, 4);
  return _mm256_cmpeq_epi8(_mm256_and_si256(_mm256_shuffle_epi8(_mm256_set1_epi32(int(v)), spread), bit), bit);
}

// Thirty-two pixels a step, the colour indexes made in the vector unit too:
// each plane's pixels kept where the plane's bit of the index is.
__attribute__((target("avx2"))) void planar_row_avx2(const uint8_t* p, int bytes, uint32_t* out) {
  // Lambdas would not share the target: the channels by hand.
  __m256i channel[3];
  for (int c = 0; c < 3; ++c)
    channel[c] = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(kChannels[size_t(c)].data())));
  const __m256i alpha = _mm256_set1_epi8(char(0xFF));
  int xb = 0;
  for (; xb + 3 < bytes; xb += 4, out += 32) {
    const __m256i idx = _mm256_or_si256(
        _mm256_or_si256(_mm256_and_si256(plane_pixels(p + xb), _mm256_set1_epi8(1)),
                        _mm256_and_si256(plane_pixels(p + 0x10000 + xb), _mm256_set1_epi8(2))),
        _mm256_or_si256(_mm256_and_si256(plane_pixels(p + 0x20000 + xb), _mm256_set1_epi8(4)),
                        _mm256_and_si256(plane_pixels(p + 0x30000 + xb), _mm256_set1_epi8(8))));
    const __m256i b = _mm256_shuffle_epi8(channel[0], idx), g = _mm256_shuffle_epi8(channel[1], idx),
                  r = _mm256_shuffle_epi8(channel[2], idx);
    const __m256i bg_lo = _mm256_unpacklo_epi8(b, g), bg_hi = _mm256_unpackhi_epi8(b, g);
    const __m256i ra_lo = _mm256_unpacklo_epi8(r, alpha), ra_hi = _mm256_unpackhi_epi8(r, alpha);
    __m256i* to = reinterpret_cast<__m256i*>(out);
    _mm256_storeu_si256(to, _mm256_unpacklo_epi16(bg_lo, ra_lo));        // pixels 0-7
    _mm256_storeu_si256(to + 1, _mm256_unpackhi_epi16(bg_lo, ra_lo));    // 8-15
    _mm256_storeu_si256(to + 2, _mm256_unpacklo_epi16(bg_hi, ra_hi));    // 16-23
    _mm256_storeu_si256(to + 3, _mm256_unpackhi_epi16(bg_hi, ra_hi));    // 24-31
  }
  if (xb < bytes) planar_row_ssse3(p + xb, bytes - xb, out);
}

#endif

using RowConverter = void (*)(const uint8_t*, int, uint32_t*);
struct Converter {
  const char* name;
  RowConverter row;
};

// The scalar converter and those this CPU runs, fastest last.
std::vector<Converter> converters_here() {
  std::vector<Converter> v = {{"scalar", planar_row}};
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("ssse3")) v.push_back({"ssse3", planar_row_ssse3});
  if (__builtin_cpu_supports("avx2")) v.push_back({"avx2", planar_row_avx2});
#endif
  return v;
}

// Chosen at the first use, which may come before this unit's constructors
// have run (a fatal message while the font loads).
RowConverter& planar_converter() {
  static RowConverter row = converters_here().back().row;
  return row;
}

}  // namespace

std::vector<std::string> row_converters() {
  std::vector<std::string> names;
  for (const Converter& c : converters_here()) names.push_back(c.name);
  return names;
}

bool use_row_converter(const std::string& name) {
  for (const Converter& c : converters_here())
    if (name == c.name) return planar_converter() = c.row, true;
  return false;
}

void Display::argb_rows(int first, int last, uint32_t* out) const {
  const RowConverter planar = planar_converter();
  const int bytes = a_.width / 8;
  for (int y = first; y <= last; ++y, out += a_.width) {
    const uint8_t* p = &mem_[byte_offset(0, y)];
    if (a_.layout == Layout::Planar) {
      planar(p, bytes, out);
      continue;
    }
    for (int xb = 0; xb < bytes; ++xb) std::memcpy(out + 8 * xb, kMono[p[xb]].data(), 32);
  }
}

}  // namespace platform
