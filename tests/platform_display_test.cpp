// Display memory layouts, the map mask and the graphics subset.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/adapters.h"
#include "platform/bgi.h"
#include "platform/dos.h"
#include "platform/host.h"
#include "platform/machine.h"

namespace {

void start(const char* display) {
  platform::Options o;
  o.headless = true;
  o.display = display;
  platform::configure(o);
  int d = bgi::DETECT, m = 0;
  bgi::detectgraph(&d, &m);
  bgi::initgraph(&d, &m, "bgi");
}

TEST(PlatformAdapters, DetectReportsDriverModeAndSize) {
  struct Case { const char* display; int driver, mode, w, h; };
  for (Case c : {Case{"vga", 9, 2, 640, 480}, Case{"ega", 3, 1, 640, 350}, Case{"cga", 1, 4, 640, 200},
                 Case{"hercules", 7, 0, 720, 348}, Case{"9", 9, 2, 640, 480}, Case{"2", 2, 0, 640, 200}}) {
    SCOPED_TRACE(c.display);
    start(c.display);
    int d = 0, m = -1;
    bgi::detectgraph(&d, &m);
    EXPECT_EQ(d, c.driver);
    EXPECT_EQ(m, c.mode);
    EXPECT_EQ(platform::screen_width(), c.w);
    EXPECT_EQ(platform::screen_height(), c.h);
  }
}

TEST(PlatformAdapters, PlanarWriteLandsInTheMaskedPlanes) {
  start("vga");
  dos::set_map_mask(5);
  dos::pokeb(0xA000, 80 * 3 + 1, 0x80);   // pixel (8, 3)
  EXPECT_EQ(platform::pixel(8, 3), 5);
  dos::set_map_mask(2);
  dos::pokeb(0xA000, 80 * 3 + 1, 0xC0);
  EXPECT_EQ(platform::pixel(8, 3), 7);
  EXPECT_EQ(platform::pixel(9, 3), 2);
  EXPECT_EQ(platform::pixel(10, 3), 0);
  EXPECT_EQ(dos::peekb(0xA000, 80 * 3 + 1), 0x80);   // plane 0
}

TEST(PlatformAdapters, CgaOddRowsInTheSecondBank) {
  start("cga");
  dos::pokeb(0xB800, 80 * 2 + 1, 0x80);           // row 4
  dos::pokeb(0xB800, 0x2000 + 80 * 1, 0x01);      // row 3
  dos::pokeb(0xBA00, 80 * 99 + 79, 0x01);         // row 199, last pixel
  EXPECT_EQ(platform::pixel(8, 4), 15);
  EXPECT_EQ(platform::pixel(7, 3), 15);
  EXPECT_EQ(platform::pixel(639, 199), 15);
  EXPECT_EQ(platform::pixel(7, 2), 0);
}

TEST(PlatformAdapters, HerculesFourBanks) {
  start("hercules");
  // Row 7 is in bank 3, line 1; both ways of addressing it are used.
  dos::pokeb(0xB000, 0x2000 * 3 + 90 * 1 + 89, 0x01);
  dos::pokeb(0xB000 + 0x200 * 3, 90 * 1 + 2, 0x80);
  EXPECT_EQ(platform::pixel(719, 7), 15);
  EXPECT_EQ(platform::pixel(16, 7), 15);
  EXPECT_EQ(platform::pixel(16, 6), 0);
}

// A block of rows lands exactly where pokeb would put its bytes one by one,
// wrapping offsets and mirrored or missing memory included.
TEST(PlatformAdapters, RowBlockWritesAsBytesOneByOne) {
  struct Case { const char* display; unsigned segment, offset, stride; int rows, width; uint8_t mask; };
  for (const Case& c : {Case{"vga", 0xA000, 80 * 5 + 3, 80, 18, 2, 5},
                        Case{"vga", 0xA000, 0xFFFF - 100, 80, 4, 2, 15},     // offset wraps to the top
                        Case{"vga", 0x9F00, 0xFFFF - 100, 80, 4, 2, 15},     // wraps below the memory
                        Case{"ega", 0xA800, 0x7FF0, 80, 3, 1, 8},            // runs off the end
                        Case{"cga", 0xB800, 0x3FFF - 80, 80, 3, 2, 15},      // into the mirror
                        Case{"cga", 0xBF00, 0x0FE0, 16, 4, 3, 15},           // past the mirror: lost
                        Case{"hercules", 0xB000, 0x6000 + 90 * 2, 90, 5, 1, 15},
                        Case{"cga", 0xA000, 0, 80, 2, 2, 15}}) {             // another adapter's memory
    SCOPED_TRACE(testing::Message() << c.display << " " << std::hex << c.segment << ":" << c.offset);
    std::vector<uint8_t> values(size_t(c.rows) * c.width);
    for (size_t i = 0; i < values.size(); ++i) values[i] = uint8_t(0x5A ^ (i * 37));
    auto screen = [&](bool block) {
      start(c.display);
      dos::set_map_mask(c.mask);
      if (block) {
        dos::pokeb_rows(c.segment, c.offset, c.stride, c.rows, c.width, values.data());
      } else {
        for (int r = 0; r < c.rows; ++r)
          for (int j = 0; j < c.width; ++j)
            dos::pokeb(c.segment, c.offset + r * c.stride + j, values[size_t(r) * c.width + j]);
      }
      std::vector<uint8_t> seen = platform::rgb_frame();
      for (unsigned segment : {0xA000u, 0xB000u, 0xB800u})
        for (unsigned offset = 0; offset < 0x10000; ++offset) seen.push_back(dos::peekb(segment, offset));
      return seen;
    };
    std::vector<uint8_t> by_bytes = screen(false);
    EXPECT_TRUE(screen(true) == by_bytes);
  }
}

// What a front end presents after a write: every pixel row that changed lies
// in the dirty range, whatever wrote it, and the range stays near the write.
TEST(PlatformAdapters, DirtyRowsCoverEveryChangedRow) {
  for (const char* display : {"vga", "ega", "cga", "hercules"}) {
    SCOPED_TRACE(display);
    start(display);
    platform::Display& d = *platform::machine().display;
    const unsigned segment = platform::segment_of(d.adapter().layout);
    EXPECT_EQ(d.take_dirty().last, d.height() - 1);   // all of it at first
    EXPECT_TRUE(d.take_dirty().empty());
    const uint8_t cell[36] = {0xFF, 0x81, 0x42, 0x24, 0x18, 0xFF, 0x0F, 0xF0, 0x3C, 0xC3, 0x55, 0xAA,
                              0x01, 0x80, 0x7E, 0xE7, 0x99, 0x66, 0x11, 0x22, 0x44, 0x88, 0x33, 0xCC};
    unsigned seed = 7;
    auto frame = [&d] {
      std::vector<uint32_t> px(size_t(d.width()) * d.height());
      d.argb_rows(0, d.height() - 1, px.data());
      return px;
    };
    for (int i = 0; i < 80; ++i) {
      const std::vector<uint32_t> before = frame();
      seed = seed * 1103515245 + 12345;
      unsigned at = (seed >> 8) % 0x10000, pick = (seed >> 4) % 4;
      dos::set_map_mask(uint8_t(1 + (seed >> 20) % 15));
      if (pick == 0) dos::pokeb(segment, at, uint8_t(seed >> 24));
      else if (pick == 1) dos::pokeb_rows(segment, at % 0x7000, 80, 18, 2, cell);
      else if (pick == 2) dos::pokeb_rows(segment, at % 0x2000, 90, 5, 1, cell);   // Hercules stride
      else bgi::bar(int(at % 600), int(at % d.height()), int(at % 600) + 30, int(at % d.height()) + int(seed % 9));
      const platform::Display::Rows rows = d.take_dirty();
      const std::vector<uint32_t> after = frame();
      const size_t w = size_t(d.width());
      for (int y = 0; y < d.height(); ++y) {
        if (std::equal(before.data() + y * w, before.data() + (y + 1) * w, after.data() + y * w)) continue;
        ASSERT_TRUE(y >= rows.first && y <= rows.last)
            << "write " << i << " changed row " << y << ", dirty " << rows.first << ".." << rows.last;
      }
      if (pick == 1 && d.adapter().layout == platform::Layout::Planar && at % 0x7000 + 17 * 80 + 1 < 80 * 480) {
        EXPECT_LE(rows.last - rows.first, 18);
      }
    }
  }
}

TEST(PlatformAdapters, WritesToAnotherAdaptersMemoryAreLost) {
  start("cga");
  dos::pokeb(0xA000, 0, 0xFF);
  EXPECT_EQ(platform::pixel(0, 0), 0);
}

TEST(PlatformGraphics, TwoColourDisplaysDrawEveryNonzeroColourWhite) {
  for (const char* display : {"cga", "hercules"}) {
    SCOPED_TRACE(display);
    start(display);
    bgi::setcolor(4);
    bgi::line(0, 0, 9, 0);
    bgi::rectangle(20, 20, 30, 25);
    bgi::setfillstyle(bgi::SOLID_FILL, 9);
    bgi::bar(40, 40, 41, 41);
    EXPECT_EQ(platform::pixel(9, 0), 15);
    EXPECT_EQ(platform::pixel(30, 22), 15);
    EXPECT_EQ(platform::pixel(25, 22), 0);
    EXPECT_EQ(platform::pixel(41, 41), 15);
    bgi::setfillstyle(bgi::SOLID_FILL, 0);
    bgi::bar(40, 40, 40, 40);
    EXPECT_EQ(platform::pixel(40, 40), 0);
    std::vector<uint8_t> rgb = platform::rgb_frame();
    EXPECT_EQ(rgb[(41 * platform::screen_width() + 41) * 3 + 2], 255);
  }
}

TEST(PlatformGraphics, LinesAndRectanglesUseTheCurrentColour) {
  start("vga");
  bgi::setcolor(13);
  bgi::line(10, 10, 14, 12);   // diagonal: both ends
  bgi::rectangle(100, 100, 110, 105);
  EXPECT_EQ(platform::pixel(10, 10), 13);
  EXPECT_EQ(platform::pixel(14, 12), 13);
  EXPECT_EQ(platform::pixel(100, 105), 13);
  EXPECT_EQ(platform::pixel(110, 100), 13);
  EXPECT_EQ(platform::pixel(105, 102), 0);
}

TEST(PlatformGraphics, CloseDotsSetPatternBitsAndClearTheRest) {
  start("vga");
  bgi::setfillstyle(bgi::SOLID_FILL, 4);
  bgi::bar(0, 0, 31, 15);
  bgi::setfillstyle(bgi::CLOSE_DOT_FILL, 14);
  bgi::bar(8, 0, 31, 15);
  // Rows 0 and 4 mod 8: 0x44 (x mod 8 = 1, 5); rows 2 and 6: 0x11 (3, 7).
  EXPECT_EQ(platform::pixel(9, 0), 14);
  EXPECT_EQ(platform::pixel(13, 8), 14);
  EXPECT_EQ(platform::pixel(8, 0), 0);
  EXPECT_EQ(platform::pixel(9, 1), 0);
  EXPECT_EQ(platform::pixel(11, 2), 14);
  EXPECT_EQ(platform::pixel(15, 6), 14);
  EXPECT_EQ(platform::pixel(9, 2), 0);
  EXPECT_EQ(platform::pixel(7, 0), 4);   // outside the bar
}

TEST(PlatformGraphics, DrawingHonoursTheMapMaskLeftByDirectWrites) {
  start("ega");
  dos::set_map_mask(8);
  bgi::setfillstyle(bgi::SOLID_FILL, 15);
  bgi::bar(0, 0, 7, 0);
  EXPECT_EQ(platform::pixel(3, 0), 8);
  dos::set_map_mask(15);
  bgi::bar(0, 0, 7, 0);
  EXPECT_EQ(platform::pixel(3, 0), 15);
}

TEST(PlatformGraphics, BarClipsToTheScreen) {
  start("cga");
  bgi::setfillstyle(bgi::SOLID_FILL, 1);
  bgi::bar(630, 190, 700, 300);
  EXPECT_EQ(platform::pixel(639, 199), 15);
}

TEST(PlatformGraphics, GetimagePutimageRoundTrip) {
  start("vga");
  for (int i = 0; i < 16; ++i) {
    bgi::setfillstyle(bgi::SOLID_FILL, i);
    bgi::bar(i, 0, i, 4);
  }
  std::vector<uint8_t> buf(bgi::imagesize(0, 0, 15, 4));
  bgi::getimage(0, 0, 15, 4, buf.data());
  bgi::cleardevice();
  bgi::putimage(100, 50, buf.data(), bgi::COPY_PUT);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(platform::pixel(100 + i, 50), i);
    EXPECT_EQ(platform::pixel(100 + i, 54), i);
  }
  EXPECT_EQ(platform::pixel(100, 55), 0);
}

TEST(PlatformGraphics, FrameUsesTheSixteenStandardColours) {
  start("vga");
  const uint8_t expected[16][3] = {
      {0, 0, 0},     {0, 0, 170},    {0, 170, 0},    {0, 170, 170},  {170, 0, 0},    {170, 0, 170},
      {170, 85, 0},  {170, 170, 170}, {85, 85, 85},  {85, 85, 255},  {85, 255, 85},  {85, 255, 255},
      {255, 85, 85}, {255, 85, 255}, {255, 255, 85}, {255, 255, 255}};
  for (int i = 0; i < 16; ++i) {
    bgi::setfillstyle(bgi::SOLID_FILL, i);
    bgi::bar(i, 0, i, 0);
  }
  std::vector<uint8_t> rgb = platform::rgb_frame();
  ASSERT_EQ(rgb.size(), 640u * 480 * 3);
  for (int i = 0; i < 16; ++i)
    for (int k = 0; k < 3; ++k) EXPECT_EQ(rgb[i * 3 + k], expected[i][k]) << "colour " << i;
}

// A saved area put back where it was, its edges inside byte columns: the
// pixels around it stay, also through a map mask that leaves planes out.
TEST(PlatformGraphics, PutimageInPlaceKeepsThePixelsAroundIt) {
  for (const char* display : {"vga", "cga", "hercules"}) {
    SCOPED_TRACE(display);
    start(display);
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 64; ++x) {
        bgi::setfillstyle(bgi::SOLID_FILL, (x * 7 + y * 3) % 16);
        bgi::bar(x, y, x, y);
      }
    std::vector<int> before;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 64; ++x) before.push_back(platform::pixel(x, y));
    std::vector<uint8_t> buf(bgi::imagesize(5, 3, 42, 30));
    bgi::getimage(5, 3, 42, 30, buf.data());
    bgi::setfillstyle(bgi::SOLID_FILL, 6);
    bgi::bar(5, 3, 42, 30);
    bgi::putimage(5, 3, buf.data(), bgi::COPY_PUT);
    for (int y = 0, i = 0; y < 40; ++y)
      for (int x = 0; x < 64; ++x, ++i) ASSERT_EQ(before[size_t(i)], platform::pixel(x, y)) << x << "," << y;
  }
  start("vga");
  bgi::setfillstyle(bgi::SOLID_FILL, 15);
  bgi::bar(0, 0, 31, 0);
  std::vector<uint8_t> buf(bgi::imagesize(3, 0, 20, 0));
  bgi::getimage(3, 0, 20, 0, buf.data());
  bgi::setfillstyle(bgi::SOLID_FILL, 0);
  bgi::bar(0, 0, 31, 0);
  dos::set_map_mask(2);
  bgi::putimage(3, 0, buf.data(), bgi::COPY_PUT);
  EXPECT_EQ(platform::pixel(2, 0), 0);
  EXPECT_EQ(platform::pixel(3, 0), 2);
  EXPECT_EQ(platform::pixel(20, 0), 2);
  EXPECT_EQ(platform::pixel(21, 0), 0);
}

// The pixels a front end shows are the display's colours, whatever bytes
// the planes hold, on every display and for every column of a row.
TEST(PlatformAdapters, PresentedPixelsAreThePixelColours) {
  for (const platform::Adapter& a : platform::kAdapters) {
    SCOPED_TRACE(a.name);
    start(a.name);
    const unsigned segment = platform::segment_of(a.layout);
    unsigned seed = 99;
    for (int plane = 0; plane < (a.layout == platform::Layout::Planar ? 4 : 1); ++plane) {
      dos::set_map_mask(uint8_t(1 << plane));
      for (int y = 0; y < a.height; ++y)
        for (unsigned col = 0; col < unsigned(a.width) / 8; ++col) {
          seed = seed * 1103515245 + 12345;
          dos::pokeb(segment, platform::offset_of(a.layout, unsigned(y), col), uint8_t(seed >> 16));
        }
    }
    std::vector<uint32_t> px(size_t(a.width) * a.height);
    platform::machine().display->argb_rows(0, a.height - 1, px.data());
    for (int y = 0; y < a.height; ++y)
      for (int x = 0; x < a.width; ++x) {
        const uint8_t* c = platform::kPalette[platform::pixel(x, y)];
        const uint32_t want = 0xFF000000u | uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2];
        ASSERT_EQ(want, px[size_t(y) * a.width + x]) << x << "," << y;
      }
  }
}

}  // namespace
