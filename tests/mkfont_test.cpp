// mkfont on small .hex files: a line of any other form than Unifont's, and
// a file without a glyph of any GB 2312 character, are refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "zlv_testing.h"

namespace {

// A glyph here is 16 rows of pixels, four pixels to a hex digit: 64 digits make rows of 16
// columns, 32 digits rows of 8. The digits are all zero because the cases below turn on how many
// there are, not on what they draw.
const std::string kGlyph16(64, '0'), kGlyph8(32, '0');

TEST(Mkfont, RefusesMalformedLinesAndFontsWithoutGlyphs) {
  // The accepted case mixes a wide and a narrow glyph, a CR LF line end, a blank line and a last
  // line without a line end, so these forms must stay readable.
  const struct {
    const char* what;
    std::string hex;
    const char* says;   // "" for a font written
  } cases[] = {
      {"wide and narrow glyphs", "4E00:" + kGlyph16 + "\n0041:" + kGlyph8 + "\r\n\n4E01:" + kGlyph16, ""},
      {"an odd number of digits", "4E00:" + kGlyph16 + "0\n", "t.hex:1: not a Unifont .hex line"},
      {"33 digits", "0041:" + kGlyph8 + "0\n4E00:" + kGlyph16 + "\n", "t.hex:1: not a Unifont .hex line"},
      {"a glyph 32 columns wide", "4E00:" + kGlyph16 + kGlyph16 + "\n", "t.hex:1: not a Unifont .hex line"},
      {"bytes after the digits", "4E00:" + kGlyph16 + "\n4E01:" + kGlyph16 + " x\n",
       "t.hex:2: not a Unifont .hex line"},
      {"a code point past Unicode", "110000:" + kGlyph16 + "\n", "t.hex:1: not a Unifont .hex line"},
      {"a code point of many digits", "100000004E00:" + kGlyph16 + "\n", "t.hex:1: not a Unifont .hex line"},
      {"no code point", ":" + kGlyph16 + "\n", "t.hex:1: not a Unifont .hex line"},
      {"only glyphs no GB 2312 character has", "0041:" + kGlyph8 + "\n0042:" + kGlyph8 + "\n",
       "t.hex: no glyph of a GB 2312 character"},
  };
  const std::string dir = zlv_testing::fresh_dir("mkfont");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    zlv_testing::write_file(dir + "/t.hex", c.hex);
    // An accepted case leaves out.dat behind; without this removal the existence check below could
    // see the font of an earlier case.
    std::filesystem::remove(dir + "/out.dat");
    zlv_testing::Ran r = zlv_testing::run("cd '" + dir + "' && '" ZLV_BIN_DIR "/mkfont' t.hex out.dat");
    // The first character of says decides: "" starts with the terminating zero, so status 0 is
    // expected, otherwise 1.
    EXPECT_EQ(*c.says ? 1 : 0, r.status) << r.out;
    if (*c.says) {
      EXPECT_NE(std::string::npos, r.out.find(c.says)) << r.out;
    }
    EXPECT_EQ(!*c.says, std::filesystem::exists(dir + "/out.dat"));
  }
}

}  // namespace
