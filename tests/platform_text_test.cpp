// The text-cell log behind the screen-text dump.
#include <gtest/gtest.h>

#include <string>

#include "platform/adapters.h"
#include "platform/bgi.h"
#include "platform/dos.h"
#include "platform/host.h"
#include "platform/machine.h"

namespace {

class PlatformTextCells : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::Options o;
    o.headless = true;
    platform::configure(o);
  }
  static void cell(int x, int y, const char* bytes, int color = 15, int bk = 1) {
    int n = static_cast<int>(std::string(bytes).size());
    platform::note_text_cell(x, y, n, color, bk, reinterpret_cast<const uint8_t*>(bytes), n);
  }
};

TEST_F(PlatformTextCells, AdjacentCellsOfOneColourJoinAndLinesSortByRowThenColumn) {
  cell(16, 23, "c");
  cell(8, 5, "B");
  cell(0, 5, "A");
  cell(16, 5, "\xD6\xD0");      // full width, two columns
  cell(32, 5, "x", 14, 1);      // other colour: a run of its own
  cell(56, 5, "y");             // a gap: a run of its own
  cell(0, 23, "d");
  EXPECT_EQ(platform::text_dump(),
            "5\t1\t15\t1\tAB\xE4\xB8\xAD\n"
            "5\t5\t14\t1\tx\n"
            "5\t8\t15\t1\ty\n"
            "23\t1\t15\t1\td\n"
            "23\t3\t15\t1\tc\n");
}

TEST_F(PlatformTextCells, NewCellReplacesTheCellsItOverlaps) {
  cell(8, 40, "a");
  cell(16, 40, "b");
  cell(24, 40, "c");
  cell(8, 50, "\xB0\xA1");   // covers a and b, ten rows lower
  EXPECT_EQ(platform::text_dump(), "40\t4\t15\t1\tc\n50\t2\t15\t1\t\xE5\x95\x8A\n");
}

TEST_F(PlatformTextCells, GraphicsOverACellRemoveIt) {
  cell(0, 0, "a");
  cell(8, 0, "b");
  cell(16, 0, "c");
  cell(24, 0, "d");
  bgi::setfillstyle(bgi::SOLID_FILL, 7);
  bgi::bar(15, 17, 15, 30);        // the last pixel of b
  bgi::setcolor(1);
  bgi::line(24, 18, 40, 18);       // just below d: d stays
  EXPECT_EQ(platform::text_dump(), "0\t1\t15\t1\ta\n0\t3\t15\t1\tcd\n");
  bgi::rectangle(0, 10, 100, 100);   // its top edge crosses every cell
  EXPECT_EQ(platform::text_dump(), "");
  cell(0, 0, "a");
  bgi::cleardevice();
  EXPECT_EQ(platform::text_dump(), "");
}

// Bytes written into display memory drop the cells they land in, on every
// layout (banked rows included); the second Hercules page is never shown.
TEST_F(PlatformTextCells, DisplayMemoryWritesOverACellRemoveIt) {
  for (const char* display : {"vga", "cga", "hercules"}) {
    SCOPED_TRACE(display);
    platform::Options o;
    o.headless = true;
    o.display = display;
    platform::configure(o);
    const platform::Layout l = platform::adapter_for(display)->layout;
    const unsigned segment = platform::segment_of(l);
    for (int y : {36, 72}) {
      cell(0, y, "a");
      cell(8, y, "b");
      cell(16, y, "c");
    }
    dos::pokeb(segment, platform::offset_of(l, 41, 1), 0xFF);   // b's sixth row
    const uint8_t rows[2] = {0x0F, 0xF0};
    dos::pokeb_rows(segment, platform::offset_of(l, 89, 2), platform::row_bytes(l), 2, 1, rows);
    if (l == platform::Layout::Hercules) dos::pokeb(segment, 0x8000 + platform::offset_of(l, 40, 0), 0xFF);
    EXPECT_EQ(platform::text_dump(), "36\t1\t15\t1\ta\n36\t3\t15\t1\tc\n72\t1\t15\t1\tab\n");
  }
  SetUp();
}

// The cells of a saved area come back only with the picture they were saved
// with: not from a buffer written over since, nor from one never saved.
TEST_F(PlatformTextCells, ASavedAreaBringsItsCellsBackOnlyWithItsPicture) {
  cell(8, 0, "a");
  std::vector<uint8_t> saved(bgi::imagesize(0, 0, 31, 17)), other(saved.size());
  bgi::getimage(0, 0, 31, 17, saved.data());
  bgi::getimage(0, 0, 31, 17, other.data());
  other[10] ^= 1;   // a pixel of its first row
  std::vector<uint8_t> drawn = saved;
  for (auto* buf : {&other, &drawn, &saved}) {
    bgi::cleardevice();
    bgi::putimage(64, 36, buf->data(), bgi::COPY_PUT);
    EXPECT_EQ(platform::text_dump(), buf == &saved ? "36\t10\t15\t1\ta\n" : "");
  }
}

TEST_F(PlatformTextCells, PutimageRemovesTheCellsUnderIt) {
  std::vector<uint8_t> buf(bgi::imagesize(0, 0, 3, 3));
  bgi::getimage(0, 0, 3, 3, buf.data());
  cell(200, 100, "a");
  cell(300, 100, "b");
  bgi::putimage(197, 114, buf.data(), bgi::COPY_PUT);
  EXPECT_EQ(platform::text_dump(), "100\t38\t15\t1\tb\n");
}

// A saved area brings back the cells that reach into it, where it is put.
TEST_F(PlatformTextCells, PutimageBringsBackTheCellsItSaved) {
  cell(16, 20, "a");
  cell(24, 20, "b");
  cell(40, 30, "\xB0\xA1");
  cell(0, 4, "\xB0\xA2");   // reaches in from the top left
  cell(0, 60, "x");           // outside
  std::vector<uint8_t> buf(bgi::imagesize(8, 20, 63, 47));
  bgi::getimage(8, 20, 63, 47, buf.data());
  bgi::cleardevice();
  bgi::putimage(108, 120, buf.data(), bgi::COPY_PUT);
  EXPECT_EQ(platform::text_dump(),
            "104\t13\t15\t1\t\xE9\x98\xBF\n120\t15\t15\t1\tab\n130\t18\t15\t1\t\xE5\x95\x8A\n");
}

TEST_F(PlatformTextCells, BoxPiecesControlCodesAndUnmappedPairs) {
  const char box[] = "\x02\x07\x03\x06\x7F\x05\x04";
  for (int i = 0; i < 7; ++i) cell(8 * i, 0, std::string(1, box[i]).c_str());
  cell(56, 0, "\x01");
  cell(64, 0, "\xAA\xA1");   // an empty row of the character set
  cell(80, 0, "\x85\x41");   // a lead byte below 0xA1
  EXPECT_EQ(platform::text_dump(),
            "0\t1\t15\t1\t\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97\xE2\x95\x91\xE2\x95\x9F\xE2\x95\x9A"
            "\xE2\x95\x9D\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\n");
}

// Nothing reads the screen text of a window without --dump-text: it is not
// noted there. A window that writes a dump at the end notes it as headless.
TEST_F(PlatformTextCells, WindowNotesTheTextOnlyForADump) {
  for (const char* dump : {"", "screen.txt"}) {
    platform::Options o;
    o.dump_text = dump;
    platform::configure(o);   // the window opens when first shown: not here
    cell(8, 20, "a");
    EXPECT_EQ(*dump ? "20\t2\t15\t1\ta\n" : "", platform::text_dump()) << dump;
  }
  SetUp();   // no window and no dump at the end
}

TEST_F(PlatformTextCells, FatalMessageShowsOverGraphicsWithTheConsoleFont) {
  std::vector<uint8_t> font(256 * 16, 0);
  for (int r = 0; r < 16; ++r) font['E' * 16 + r] = 0x80;
  platform::set_console_font(font.data());
  int d = 0, m = 0;
  bgi::initgraph(&d, &m, "bgi");
  bgi::setfillstyle(bgi::SOLID_FILL, 4);
  bgi::bar(0, 0, 639, 479);
  testing::internal::CaptureStdout();
  dos::printf("E%d\nE", 7);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "E7\nE");
  EXPECT_EQ(platform::pixel(0, 0), 15);
  EXPECT_EQ(platform::pixel(1, 0), 0);
  EXPECT_EQ(platform::pixel(0, 16), 15);
  EXPECT_EQ(platform::pixel(0, 40), 4);
  EXPECT_EQ(platform::text_dump(), "0\t1\t15\t0\tE7\n16\t1\t15\t0\tE\n");
}

TEST_F(PlatformTextCells, FatalMessageBeforeGraphicsGoesOnlyToStdout) {
  std::vector<uint8_t> font(256 * 16, 0xFF);
  platform::set_console_font(font.data());
  testing::internal::CaptureStdout();
  dos::printf("Not find X-RESTA.DAT\n");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Not find X-RESTA.DAT\n");
  EXPECT_EQ(platform::pixel(0, 0), 0);
  EXPECT_EQ(platform::text_dump(), "");
}

}  // namespace
