// The title screen on the four displays, and start-up without a usable font.
#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>

#include "e2e.h"

namespace {

struct Display {
  const char* name;
  int x0, y0;                  // client area of the title window
  int colour1, colour2;        // first line, the others
  int grey;                    // how the grey frame lines show
};
const Display kDisplays[] = {
    {"cga", 160, 34, 0, 0, 15},
    {"ega", 160, 109, 13, 9, 7},
    {"hercules", 200, 108, 0, 0, 15},
    {"vga", 160, 174, 13, 9, 7},
};

void PrintTo(const Display& d, std::ostream* os) { *os << d.name; }

// The colours found in the pixel band of one text line.
std::set<int> colours_in(const e2e::Png& png, int x, int y, int w) {
  std::set<int> found;
  for (int j = y; j < y + 18; ++j)
    for (int i = x; i < x + w; ++i) found.insert(png.colour(i, j));
  return found;
}

bool all_black(const e2e::Png& png) {
  for (uint8_t v : png.rgb)
    if (v) return false;
  return true;
}

class TitleScreen : public ::testing::TestWithParam<Display> {};

// With no key to give, the run ends at the title screen's wait (status 3).
TEST_P(TitleScreen, ShowsTheTitleWindow) {
  const Display& d = GetParam();
  e2e::Run run;
  e2e::Result r = run.tutor(d.name, "");
  ASSERT_EQ(3, r.status) << r.err;
  EXPECT_TRUE(e2e::matches_golden("title-" + std::string(d.name) + ".txt", r.dump));
  ASSERT_TRUE(r.shot.ok());
  const e2e::Png& s = r.shot;
  // Frame from the inside out: black, grey, grey, black; white client area.
  EXPECT_EQ(0, s.colour(d.x0 - 1, d.y0 + 50));
  EXPECT_EQ(d.grey, s.colour(d.x0 - 2, d.y0 + 50));
  EXPECT_EQ(d.grey, s.colour(d.x0 - 3, d.y0 - 3));
  EXPECT_EQ(d.grey, s.colour(d.x0 + 321, d.y0 + 133));
  EXPECT_EQ(0, s.colour(d.x0 - 1, d.y0 - 1));
  EXPECT_EQ(15, s.colour(d.x0, d.y0));
  EXPECT_EQ(15, s.colour(d.x0 + 319, d.y0 + 131));
  EXPECT_EQ(0, s.colour(d.x0 - 5, d.y0 + 50));
  // Ink of the first line and of the others, on white.
  EXPECT_EQ((std::set<int>{d.colour1, 15}), colours_in(s, d.x0 + 8, d.y0 + 8, 25 * 8));
  EXPECT_EQ((std::set<int>{d.colour2, 15}), colours_in(s, d.x0 + 8, d.y0 + 28, 20 * 8));
  EXPECT_EQ((std::set<int>{d.colour2, 15}), colours_in(s, d.x0 + 8, d.y0 + 108, 18 * 8));
}

// Chinese glyphs read one by one from the file draw the same screen.
TEST_P(TitleScreen, LittleMemoryDrawsTheSamePixels) {
  const Display& d = GetParam();
  e2e::Run run;
  e2e::Result plenty = run.tutor(d.name, "");
  e2e::Result little = run.tutor(d.name, "", {"--coreleft", "1000"});
  ASSERT_EQ(3, little.status) << little.err;
  ASSERT_TRUE(little.shot.ok());
  EXPECT_TRUE(plenty.shot.rgb == little.shot.rgb);
  EXPECT_EQ(plenty.dump, little.dump);
}

INSTANTIATE_TEST_SUITE_P(Displays, TitleScreen, ::testing::ValuesIn(kDisplays),
                         [](const auto& info) { return std::string(info.param.name); });

// Any key goes on to the login; Esc in its list of learners ends the program.
TEST(TitleE2E, AnyKeyGoesOnToTheLogin) {
  e2e::Run run;
  const std::string one = std::string("A") + std::string(19, ' ') + std::string(11, '\0');
  run.write("user.tst", one);
  for (const char* key : {"x", "<enter>", "<f1>"}) {  // an extended key is taken whole
    e2e::Result r = run.tutor("vga", std::string(key) + "<esc>");
    EXPECT_EQ(0, r.status) << key << ": " << r.err;
    EXPECT_EQ("", r.out) << key;
    EXPECT_NE(nullptr, r.find("[新用户]")) << key;
  }
  EXPECT_EQ(one, run.read("user.tst"));
}

TEST(TitleE2E, FontInTheWorkingDirectoryWithoutPath) {
  e2e::Run run;
  run.copy_data("X-RESTA.dat");
  run.path = "";
  e2e::Result r = run.tutor("vga", "");
  EXPECT_EQ(3, r.status) << r.err;
  EXPECT_TRUE(e2e::matches_golden("title-vga.txt", r.dump));
}

TEST(TitleE2E, MissingFontEndsBeforeGraphics) {
  e2e::Run run;
  run.path = "";
  e2e::Result r = run.tutor("vga", "x");
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("Not find X-RESTA.DAT\n", r.out);
  EXPECT_EQ("", r.dump);
  EXPECT_TRUE(!r.shot.ok() || all_black(r.shot));
}

// A font file too short for its half-width glyphs is refused by name.
TEST(TitleE2E, ShortFontIsRefused) {
  const std::string font = e2e::read_file(std::string(ZLV_DATA_DIR) + "/X-RESTA.dat");
  ASSERT_EQ(247863u, font.size());
  for (size_t size : {size_t(0), size_t(4096), font.size() - 1}) {
    e2e::Run run;
    run.write("X-RESTA.dat", font.substr(0, size));
    run.path = "";
    e2e::Result r = run.tutor("vga", "x");
    EXPECT_EQ(1, r.status) << size;
    EXPECT_NE(std::string::npos, r.out.find("X-RESTA.DAT is damaged")) << r.out;
    EXPECT_NE(std::string::npos, r.out.find(" " + std::to_string(size) + " bytes, at least 247863 needed"))
        << r.out;
    EXPECT_EQ("", r.dump);
    EXPECT_TRUE(!r.shot.ok() || all_black(r.shot));
  }
}

}  // namespace
