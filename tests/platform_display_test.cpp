// Display memory layouts, the map mask and the graphics subset.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>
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
// in a dirty run, whatever wrote it, and the runs stay near the write.
TEST(PlatformAdapters, DirtyRowsCoverEveryChangedRow) {
  for (const char* display : {"vga", "ega", "cga", "hercules"}) {
    SCOPED_TRACE(display);
    start(display);
    platform::Display& d = *platform::machine().display;
    const unsigned segment = platform::segment_of(d.adapter().layout);
    const auto all = d.take_dirty();   // all of it at first
    ASSERT_EQ(1u, all.size());
    EXPECT_EQ(0, all[0].first);
    EXPECT_EQ(d.height() - 1, all[0].last);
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
      const std::vector<platform::Display::Rows> runs = d.take_dirty();
      const std::vector<uint32_t> after = frame();
      const size_t w = size_t(d.width());
      std::vector<bool> dirty(size_t(d.height()));
      int marked = 0;
      for (size_t k = 0; k < runs.size(); ++k) {
        ASSERT_LE(runs[k].first, runs[k].last);
        if (k > 0) {
          ASSERT_GT(runs[k].first, runs[k - 1].last + 1) << "runs apart, top down";
        }
        for (int y = runs[k].first; y <= runs[k].last; ++y, ++marked) dirty[size_t(y)] = true;
      }
      for (int y = 0; y < d.height(); ++y) {
        if (std::equal(before.data() + y * w, before.data() + (y + 1) * w, after.data() + y * w)) continue;
        ASSERT_TRUE(dirty[size_t(y)]) << "write " << i << " changed row " << y << ", not in a dirty run";
      }
      if (pick == 1 && d.adapter().layout == platform::Layout::Planar && at % 0x7000 + 17 * 80 + 1 < 80 * 480) {
        EXPECT_LE(marked, 19);
      }
    }
    // Two writes far apart: the rows between them are not shown again.
    const int far = d.height() - 3;
    dos::pokeb(segment, platform::offset_of(d.adapter().layout, 2, 5), 0x81);
    dos::pokeb(segment, platform::offset_of(d.adapter().layout, unsigned(far), 5), 0x81);
    const auto two = d.take_dirty();
    ASSERT_EQ(2u, two.size());
    EXPECT_TRUE(two[0].first == 2 && two[0].last == 2 && two[1].first == far && two[1].last == far);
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

// imagesize is enough for an area of its size wherever it starts within the
// byte columns (a menu sizes its buffer once for pull-downs at any column),
// and the picture comes back at any other start.
TEST(PlatformGraphics, AnImageFitsItsSizeAtEveryColumnPhase) {
  for (const char* display : {"vga", "hercules"}) {
    SCOPED_TRACE(display);
    start(display);
    for (int i = 0; i < 24; ++i) {
      bgi::setfillstyle(bgi::SOLID_FILL, i % 16);
      bgi::bar(i, 0, i, 2);
    }
    const size_t size = bgi::imagesize(0, 0, 16, 2);
    for (int from = 0; from < 8; ++from) {
      std::vector<uint8_t> buf(size + 8, 0xAA);
      bgi::getimage(from, 0, from + 16, 2, buf.data());
      EXPECT_EQ(std::vector<uint8_t>(8, 0xAA), std::vector<uint8_t>(buf.begin() + long(size), buf.end())) << from;
      const int to = 203 - from;
      bgi::putimage(to, 40 + 4 * from, buf.data(), bgi::COPY_PUT);
      for (int x = -1; x <= 17; ++x) {
        const int want = x < 0 || x > 16 ? 0 : platform::pixel(from + x, 2);
        ASSERT_EQ(want, platform::pixel(to + x, 42 + 4 * from)) << from << " " << x;
      }
    }
  }
}

// An area moved in place ends as one saved and put back at its new row:
// pixels (every plane's bits) and screen text, whichever way it goes and however
// far, its edges inside byte columns or beyond the screen, through a mask.
TEST(PlatformGraphics, MoveimageMovesAsGetimageAndPutimage) {
  struct Case { const char* display; int left, top, right, bottom, to_top; uint8_t mask; };
  for (const Case& c : {Case{"vga", 16, 40, 623, 399, 22, 15},      // up a text row, as the reader does
                        Case{"vga", 16, 22, 623, 381, 40, 15},      // down
                        Case{"vga", 5, 10, 42, 60, 30, 15},         // edges inside bytes, overlapping
                        Case{"ega", 3, 100, 6, 110, 95, 15},        // within one byte column
                        Case{"vga", 0, 400, 639, 479, 450, 15},     // rows pushed off the bottom
                        Case{"vga", 100, 0, 300, 50, -20, 15},      // and off the top
                        Case{"vga", 20, 50, 200, 90, 10, 2},        // one plane
                        Case{"cga", 8, 20, 631, 150, 2, 15},        // two banks
                        Case{"hercules", 64, 30, 711, 300, 48, 15}}) {
    SCOPED_TRACE(testing::Message() << c.display << " " << c.left << "," << c.top << "-" << c.right << ","
                                    << c.bottom << " to " << c.to_top);
    auto screen = [&](bool in_place) {
      start(c.display);
      const platform::Layout layout = platform::machine().display->adapter().layout;
      const unsigned segment = platform::segment_of(layout);
      unsigned seed = 5;
      for (int plane = 0; plane < (layout == platform::Layout::Planar ? 4 : 1); ++plane) {
        dos::set_map_mask(uint8_t(1 << plane));
        for (int y = 0; y < platform::screen_height(); ++y)
          for (unsigned col = 0; col < unsigned(platform::screen_width()) / 8; ++col) {
            seed = seed * 1103515245 + 12345;
            dos::pokeb(segment, platform::offset_of(layout, unsigned(y), col), uint8_t(seed >> 16));
          }
      }
      // Cells on rows 7 apart, so that some cross every edge of the area.
      for (int y = 0; y < platform::screen_height(); y += 7)
        for (int x = y % 16; x + 16 <= platform::screen_width(); x += 24) {
          const uint8_t gb[2] = {0xB0, uint8_t(0xA1 + (x + y) % 90)};
          platform::note_text_cell(x, y, (x / 8) % 2 + 1, 15, 1, gb, (x / 8) % 2 + 1);
        }
      dos::set_map_mask(c.mask);
      if (in_place) {
        bgi::moveimage(c.left, c.top, c.right, c.bottom, c.to_top);
      } else {
        std::vector<uint8_t> buf(bgi::imagesize(c.left, c.top, c.right, c.bottom));
        bgi::getimage(c.left, c.top, c.right, c.bottom, buf.data());
        bgi::putimage(c.left, c.to_top, buf.data(), bgi::COPY_PUT);
      }
      return std::make_pair(platform::rgb_frame(), platform::text_dump());
    };
    const auto saved = screen(false), moved = screen(true);
    EXPECT_TRUE(saved.first == moved.first) << "pixels";
    EXPECT_EQ(saved.second, moved.second);
  }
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
// the planes hold, on every display and for every column of a row, with
// each converter of planar rows this CPU runs. A planar display 79 bytes
// wide ends its rows in each converter's remainder.
TEST(PlatformAdapters, PresentedPixelsAreThePixelColours) {
  std::vector<platform::Adapter> adapters(std::begin(platform::kAdapters), std::end(platform::kAdapters));
  adapters.push_back({"narrow", 0, 0, 632, 8, platform::Layout::Planar});
  const std::vector<std::string> converters = platform::row_converters();
  EXPECT_EQ(converters.front(), "scalar");
  for (const platform::Adapter& a : adapters) {
    SCOPED_TRACE(a.name);
    platform::Display d(a);
    const unsigned segment = platform::segment_of(a.layout);
    unsigned seed = 99;
    for (int plane = 0; plane < (a.layout == platform::Layout::Planar ? 4 : 1); ++plane) {
      d.map_mask = uint8_t(1 << plane);
      for (int y = 0; y < a.height; ++y)
        for (unsigned col = 0; col < unsigned(a.width) / 8; ++col) {
          seed = seed * 1103515245 + 12345;
          d.poke(segment, platform::offset_of(a.layout, unsigned(y), col), uint8_t(seed >> 16));
        }
    }
    for (const std::string& converter : converters) {
      SCOPED_TRACE(converter);
      ASSERT_TRUE(platform::use_row_converter(converter));
      std::vector<uint32_t> px(size_t(a.width) * a.height);
      d.argb_rows(0, a.height - 1, px.data());
      for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
          const uint8_t* c = platform::kPalette[d.pixel(x, y)];
          const uint32_t want = 0xFF000000u | uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2];
          ASSERT_EQ(want, px[size_t(y) * a.width + x]) << x << "," << y;
        }
    }
  }
  EXPECT_FALSE(platform::use_row_converter("mmx"));
  platform::use_row_converter(converters.back());
}

}  // namespace
