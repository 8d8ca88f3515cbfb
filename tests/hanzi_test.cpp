// Font store and text drawing, checked on the pixels each display shows.
#include "hanzi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/host.h"
#include "screen.h"
#include "tutor_env.h"
#include "zlv_testing.h"

namespace {

// This file is compiled with GB 2312 string literals; the dump is UTF-8.
std::string utf8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

std::vector<uint8_t> font_file() {
  std::string s = zlv_testing::read_file(std::string(ZLV_DATA_DIR) + "/X-RESTA.dat");
  return {s.begin(), s.end()};
}

// 18 rows of one byte: the half-width cell of ch.
std::vector<uint8_t> half_rows(uint8_t ch) {
  std::vector<uint8_t> rows(18);
  for (int r = 0; r < 18; ++r) rows[r] = Hanzi::FontDot[r][ch];
  return rows;
}

// 18 rows of two bytes: the full-width cell of ch1 ch2.
std::vector<uint8_t> full_rows(uint8_t ch1, uint8_t ch2) {
  std::vector<uint8_t> rows(36, 0);
  hanzi.ReadMatrix(uint8_t(ch1 - 160), uint8_t(ch2 - 160), rows.data());
  return rows;
}

bool has_ink(const std::vector<uint8_t>& rows) {
  for (uint8_t b : rows)
    if (b) return true;
  return false;
}

// The cell at pixel (px, py) shows `rows` with ink in `ink`, the rest in `paper`.
::testing::AssertionResult ShowsCell(int px, int py, const std::vector<uint8_t>& rows, int ink,
                                     int paper) {
  int bytes = int(rows.size()) / 18;
  for (int r = 0; r < 18; ++r)
    for (int i = 0; i < 8 * bytes; ++i) {
      bool set = rows[r * bytes + i / 8] & (0x80 >> (i % 8));
      int want = set ? ink : paper, got = platform::pixel(px + i, py + r);
      if (got != want)
        return ::testing::AssertionFailure()
               << "pixel (" << px + i << "," << py + r << ") is " << got << ", want " << want;
    }
  return ::testing::AssertionSuccess();
}

class HanziTest : public ::testing::Test {
 protected:
  void SetUp() override { tutor_env::start("vga"); }
};

TEST_F(HanziTest, GlyphsComeFromTheirFileOffsets) {
  const std::vector<uint8_t> file = font_file();
  ASSERT_GE(file.size(), 247863u);
  struct Case {
    uint8_t qu, wei;
    long offset;
  } cases[] = {
      {1, 1, 55},                                 // 0xA1A1
      {3, 33, 55 + 32 * (2 * 94 + 32)},           // "A" in row 3
      {9, 94, 55 + 32 * (8 * 94 + 93)},           // last of row 9
      {16, 1, 27127},                             // 0xB0A1, first of block 0
      {36, 1, 27127 + 60160},                     // first of block 1
      {87, 94, 27127 + 32 * (71 * 94 + 93)},      // last of row 87
  };
  for (const Case& c : cases) {
    uint8_t got[32];
    hanzi.ReadMatrix(c.qu, c.wei, got);
    EXPECT_EQ(0, std::memcmp(got, &file[c.offset], 32)) << int(c.qu) << "/" << int(c.wei);
  }
  EXPECT_TRUE(has_ink(full_rows(0xB0, 0xA1)));
  EXPECT_EQ(0, std::memcmp(Hanzi::CharBuf[0], &file[27127], 32));
}

TEST_F(HanziTest, CodesOutsideTheFontReadBlank) {
  const uint8_t cases[][2] = {{10, 1}, {15, 94}, {88, 1}, {0, 1}, {16, 0}, {16, 95}, {255, 255}};
  for (const auto& c : cases) {
    uint8_t m[32];
    std::memset(m, 0xAA, sizeof m);
    hanzi.ReadMatrix(c[0], c[1], m);
    EXPECT_EQ(std::vector<uint8_t>(32, 0), std::vector<uint8_t>(m, m + 32)) << int(c[0]) << "/" << int(c[1]);
  }
}

TEST_F(HanziTest, FileReadsGiveTheSameGlyphsAsTheBlocks) {
  ASSERT_EQ(3, Hanzi::CharSize);
  std::vector<uint8_t> from_blocks, from_file;
  for (int pass = 0; pass < 2; ++pass) {
    Hanzi::CharSize = pass == 0 ? 3 : 0;
    auto& out = pass == 0 ? from_blocks : from_file;
    for (int qu = 16; qu <= 87; ++qu)
      for (int wei = 1; wei <= 94; ++wei) {
        uint8_t m[32];
        hanzi.ReadMatrix(uint8_t(qu), uint8_t(wei), m);
        out.insert(out.end(), m, m + 32);
      }
  }
  Hanzi::CharSize = 3;
  EXPECT_TRUE(from_blocks == from_file);
}

// The curly quotes are full-width marks with a head and a tail, the opening
// ones in the right half of the cell (head below), the closing ones in the
// left half (head above), as Chinese text sets them; not `` and ''.
TEST_F(HanziTest, CurlyQuotesHaveHeadsAndSitBesideTheirText) {
  struct Case {
    uint8_t trail;
    bool opening;
    int marks;
  } cases[] = {{0xAE, true, 1}, {0xAF, false, 1}, {0xB0, true, 2}, {0xB1, false, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.trail));
    uint8_t m[32];
    hanzi.ReadMatrix(1, uint8_t(c.trail - 160), m);
    auto ink = [&](int x, int y) { return x >= 0 && x < 16 && y >= 0 && y < 16 && (m[2 * y + x / 8] & (0x80 >> (x % 8))); };
    int top = 16, bottom = -1, left = 16, right = -1;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x)
        if (ink(x, y)) top = std::min(top, y), bottom = std::max(bottom, y), left = std::min(left, x), right = std::max(right, x);
    ASSERT_GE(bottom, 0);
    if (c.opening) EXPECT_GE(left, 8);
    else EXPECT_LE(right, 7);
    // Heads: 2x2 blocks of ink, on the bottom rows of an opening mark and
    // on the top rows of a closing one, one a mark.
    int heads = 0;
    for (int y = 0; y < 15; ++y)
      for (int x = 0; x < 15; ++x)
        if (ink(x, y) && ink(x + 1, y) && ink(x, y + 1) && ink(x + 1, y + 1) && !ink(x - 1, y)) {
          ++heads;
          EXPECT_EQ(c.opening ? bottom - 1 : top, y);
        }
    EXPECT_EQ(c.marks, heads);
  }
}

TEST_F(HanziTest, HalfWidthGlyphsSitBelowTwoBlankRows) {
  const std::vector<uint8_t> file = font_file();
  std::vector<uint8_t> want(2, 0);
  want.insert(want.end(), &file[243767 + 65 * 16], &file[243767 + 66 * 16]);
  EXPECT_EQ(want, half_rows(65));
  // Frame pieces 4, 5, 6 carry the vertical stroke of glyph 186 through rows 0 and 1.
  for (uint8_t code : {4, 5, 6}) {
    EXPECT_NE(0, Hanzi::FontDot[0][code]);
    EXPECT_EQ(file[243767 + 186 * 16 + 1], Hanzi::FontDot[1][code]);
  }
  EXPECT_EQ(0, Hanzi::FontDot[0][2] | Hanzi::FontDot[1][7]);
}

TEST_F(HanziTest, CellsKeepTheirBlankRowsWhereTheyBelong) {
  hanzi._WriteEnglish(3, 40, 14, 1, 'A');
  hanzi._WriteChinese(5, 40, 14, 1, 0xB0, 0xA1);
  std::vector<uint8_t> a = half_rows('A'), ch = full_rows(0xB0, 0xA1);
  EXPECT_EQ(0, a[0] | a[1]);
  EXPECT_EQ(0, ch[32] | ch[33] | ch[34] | ch[35]);
  EXPECT_TRUE(ShowsCell(16, 40, a, 14, 1));
  EXPECT_TRUE(ShowsCell(32, 40, ch, 14, 1));
}

// EGA/VGA: ink in c, everything else in bc, all four planes.
TEST_F(HanziTest, ColourCellsOnPlanarDisplays) {
  for (const char* display : {"ega", "vga"}) {
    tutor_env::start(display);
    hanzi._WriteChinese(11, 101, 13, 15, 0xB0, 0xA1);
    hanzi._WriteEnglish(20, 101, 13, 15, 'g');
    hanzi._WriteEnglish(21, 101, 0, 15, 'g');
    hanzi._WriteEnglish(22, 101, 15, 0, 'g');
    EXPECT_TRUE(ShowsCell(80, 101, full_rows(0xB0, 0xA1), 13, 15)) << display;
    EXPECT_TRUE(ShowsCell(152, 101, half_rows('g'), 13, 15)) << display;
    EXPECT_TRUE(ShowsCell(160, 101, half_rows('g'), 0, 15)) << display;
    EXPECT_TRUE(ShowsCell(168, 101, half_rows('g'), 15, 0)) << display;
  }
}

// CGA and Hercules: colour 0 is black ink on white, any other white on
// black; the background has no say. Odd pixel rows exercise the banks.
TEST_F(HanziTest, ColourCellsOnTwoColourDisplays) {
  struct Case {
    const char* display;
    uint8_t c, bc;
    int ink, paper;
  } cases[] = {
      {"cga", 0, 15, 0, 15}, {"cga", 0, 0, 0, 15}, {"cga", 7, 15, 15, 0}, {"cga", 13, 0, 15, 0},
      {"hercules", 0, 15, 0, 15}, {"hercules", 0, 1, 0, 15}, {"hercules", 1, 0, 15, 0},
      {"hercules", 14, 15, 15, 0},
  };
  for (const Case& k : cases) {
    tutor_env::start(k.display);
    for (uint16_t y : {0, 1, 3, 99}) {
      hanzi._WriteEnglish(2, y, k.c, k.bc, 'W');
      hanzi._WriteChinese(3, y, k.c, k.bc, 0xB0, 0xA1);
      EXPECT_TRUE(ShowsCell(8, y, half_rows('W'), k.ink, k.paper)) << k.display << " c=" << int(k.c) << " y=" << y;
      EXPECT_TRUE(ShowsCell(16, y, full_rows(0xB0, 0xA1), k.ink, k.paper)) << k.display << " c=" << int(k.c);
    }
  }
}

// Black-and-white routines: white on black, black on white for colour 0.
TEST_F(HanziTest, BlackAndWhiteCells) {
  for (const char* display : {"vga", "ega", "cga", "hercules"}) {
    tutor_env::start(display);
    hanzi._WriteEnglish_BW(1, 20, 0, 'x');
    hanzi._WriteChinese_BW(2, 20, 0, 0xB0, 0xA1);
    hanzi._WriteEnglish_BW(4, 20, 9, 'x');
    hanzi._WriteChinese_BW(5, 20, 9, 0xB0, 0xA1);
    EXPECT_TRUE(ShowsCell(0, 20, half_rows('x'), 0, 15)) << display;
    EXPECT_TRUE(ShowsCell(8, 20, full_rows(0xB0, 0xA1), 0, 15)) << display;
    EXPECT_TRUE(ShowsCell(24, 20, half_rows('x'), 15, 0)) << display;
    EXPECT_TRUE(ShowsCell(32, 20, full_rows(0xB0, 0xA1), 15, 0)) << display;
    EXPECT_EQ(utf8(u8"20\t1\t0\t15\tx啊\n20\t4\t15\t0\tx啊\n"), platform::text_dump()) << display;
  }
}

TEST_F(HanziTest, PutStringTakesOneScreenColumnPerByte) {
  hanzi.PutString(10, 40, 0, 15, "ab%s", "汉");
  EXPECT_EQ(utf8(u8"40\t10\t0\t15\tab汉\n"), platform::text_dump());
  EXPECT_TRUE(ShowsCell(72, 40, half_rows('a'), 0, 15));
  EXPECT_TRUE(ShowsCell(80, 40, half_rows('b'), 0, 15));
  EXPECT_TRUE(ShowsCell(88, 40, full_rows(0xBA, 0xBA), 0, 15));
}

// Bytes that name no glyph show blank cells and never reach outside the font.
TEST_F(HanziTest, PutStringShowsBlankForCodesWithoutGlyphs) {
  struct Case {
    const char* text;
    const char8_t* dump;
  } cases[] = {
      {"\x85\xA1" "A", u8"60\t1\t0\t15\t\u3000A\n"},   // 128..159 taken as a lead byte
      {"\xAA\xA1" "A", u8"60\t1\t0\t15\t\u3000A\n"},   // unassigned row 10
      {"\xF8\xA1" "A", u8"60\t1\t0\t15\t\u3000A\n"},   // row 88
      {"\xB0\xFF" "A", u8"60\t1\t0\t15\t\u3000A\n"},   // cell 95
      {"A\xB0", u8"60\t1\t0\t15\tA \n"},               // lead byte at the end
  };
  for (const Case& k : cases) {
    tutor_env::start("vga");
    hanzi.PutString(1, 60, 0, 15, "%s", k.text);
    EXPECT_EQ(utf8(k.dump), platform::text_dump()) << k.text;
    int blank_from = k.text[0] == 'A' ? 8 : 0;  // the blank cell ends at pixel 16 either way
    for (int y = 60; y < 78; ++y)
      for (int x = blank_from; x < 16; ++x) ASSERT_EQ(15, platform::pixel(x, y)) << k.text;
  }
}

TEST_F(HanziTest, CursorWriterPairsLeadAndTrailBytes) {
  hanzi.GotoXY(5, 2);
  hanzi.SetColor(0);
  hanzi.SetBkColor(15);
  for (uint8_t b : {uint8_t('A'), uint8_t(0xB0), uint8_t(0xA1)}) hanzi.WriteChar(b);
  EXPECT_EQ(8, hanzi.pointx);
  EXPECT_EQ(2, hanzi.pointy);
  // Text row 2 on VGA begins at pixel row 18 + 5.
  EXPECT_EQ(utf8(u8"23\t5\t0\t15\tA啊\n"), platform::text_dump());
  EXPECT_TRUE(ShowsCell(40, 23, full_rows(0xB0, 0xA1), 0, 15));
}

TEST_F(HanziTest, CursorWriterDropsALeadByteWithoutItsTrail) {
  hanzi.GotoXY(5, 1);
  hanzi.SetColor(0);
  hanzi.SetBkColor(15);
  hanzi.WriteChar(0xB0);
  hanzi.WriteChar('A');
  EXPECT_EQ(6, hanzi.pointx);
  hanzi.WriteChar(0x90);  // below 160: a half-width cell, blank
  EXPECT_EQ(utf8(u8"5\t5\t0\t15\tA \n"), platform::text_dump());
}

// The colour and the black-and-white writer each keep their own lead byte.
TEST_F(HanziTest, CursorWritersHoldSeparateLeadBytes) {
  hanzi.GotoXY(1, 26);
  hanzi.SetColor(0);
  hanzi.SetBkColor(15);
  hanzi.WriteChar(0xB0);
  hanzi.WriteChar_BW(0xBA);
  hanzi.WriteChar_BW(0xBA);
  hanzi.WriteChar(0xA1);
  // Text row 26 on VGA begins at pixel row 455.
  EXPECT_EQ(utf8(u8"455\t1\t0\t15\t汉啊\n"), platform::text_dump());
  EXPECT_EQ(5, hanzi.pointx);
}

TEST_F(HanziTest, WriteStringFeedsTheCursorWriter) {
  hanzi.GotoXY(3, 1);
  hanzi.SetColor(7);
  hanzi.SetBkColor(4);
  hanzi.WriteString("%d%s", 42, "词");
  EXPECT_EQ(7, hanzi.pointx);
  EXPECT_EQ(utf8(u8"5\t3\t7\t4\t42词\n"), platform::text_dump());
}

TEST_F(HanziTest, TextRowsStartAtCharTop) {
  struct Case {
    const char* display;
    int pixel_row;  // of text row 3
  } cases[] = {{"cga", 36}, {"ega", 40}, {"hercules", 38}, {"vga", 41}};
  for (const Case& k : cases) {
    tutor_env::start(k.display);
    hanzi.WriteEnglish(1, 3, 0, 15, 'q');
    hanzi.WriteChinese(2, 3, 0, 15, 0xB0, 0xA1);
    EXPECT_EQ(std::to_string(k.pixel_row) + utf8(u8"\t1\t0\t15\tq啊\n"), platform::text_dump()) << k.display;
    EXPECT_TRUE(ShowsCell(8, k.pixel_row, full_rows(0xB0, 0xA1), 0, 15)) << k.display;
  }
}

}  // namespace
