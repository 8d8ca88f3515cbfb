// The four display adapters, listed by the program's display index (0 CGA,
// 1 EGA, 2 Hercules, 3 VGA): what graphics detection reports for each and
// how its memory is laid out; and the colours they show. The program, the
// emulated display and the command line all take them from here.
#pragma once
#include <cstdint>

#include "bgi.h"

namespace platform {

// Planar: EGA/VGA, four planes behind the sequencer map mask. Cga, Hercules:
// one bit a pixel, pixel rows interleaved over banks of 0x2000 bytes.
enum class Layout { Planar, Cga, Hercules };

struct Adapter {
  const char* name;  // as --display names it
  int driver, mode, width, height;
  Layout layout;
};

inline constexpr Adapter kAdapters[4] = {
    {"cga", bgi::CGA, bgi::CGAHI, 640, 200, Layout::Cga},
    {"ega", bgi::EGA, bgi::EGAHI, 640, 350, Layout::Planar},
    {"hercules", bgi::HERCMONO, bgi::HERCMONOHI, 720, 348, Layout::Hercules},
    {"vga", bgi::VGA, bgi::VGAHI, 640, 480, Layout::Planar},
};

// RGB of the sixteen standard colours; the two-colour displays show 0 and 15.
inline constexpr uint8_t kPalette[16][3] = {
    {0, 0, 0},       {0, 0, 170},     {0, 170, 0},     {0, 170, 170},
    {170, 0, 0},     {170, 0, 170},   {170, 85, 0},    {170, 170, 170},
    {85, 85, 85},    {85, 85, 255},   {85, 255, 85},   {85, 255, 255},
    {255, 85, 85},   {255, 85, 255},  {255, 255, 85},  {255, 255, 255},
};

// The display index of a graphics driver number; -1 for any other driver.
constexpr int display_index(int driver) {
  for (int i = 0; i < 4; ++i)
    if (kAdapters[i].driver == driver) return i;
  return -1;
}

// Display memory: the segment, the bytes of one pixel row, and the banks
// the pixel rows take turns in (1 for the planes, 2 CGA, 4 Hercules).
constexpr unsigned segment_of(Layout l) {
  return l == Layout::Planar ? 0xA000 : l == Layout::Cga ? 0xB800 : 0xB000;
}
constexpr unsigned row_bytes(Layout l) { return l == Layout::Hercules ? 90 : 80; }
constexpr unsigned bank_bits(Layout l) { return l == Layout::Planar ? 0 : l == Layout::Cga ? 1 : 2; }
constexpr unsigned banks_of(Layout l) { return 1u << bank_bits(l); }
// Offset in the segment of byte column `col` (8 pixels each) on pixel row `line`.
constexpr unsigned offset_of(Layout l, unsigned line, unsigned col) {
  return 0x2000 * (line & (banks_of(l) - 1)) + row_bytes(l) * (line >> bank_bits(l)) + col;
}

}  // namespace platform
