// The one GB 2312/UTF-8 converter of the program, the tools and the tests.
#include "gb2312.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Gb2312, WholeTextsBothWaysAndWhatIsRefused) {
  std::string out;
  EXPECT_TRUE(gb2312::to_utf8("a\xD6\xD0\xCE\xC4", out));
  EXPECT_EQ(out, "a中文");
  EXPECT_TRUE(gb2312::from_utf8("a中文", out));
  EXPECT_EQ(out, "a\xD6\xD0\xCE\xC4");
  const struct {
    bool to_gb;
    std::string in, before;
  } refused[] = {
      {false, "a\xD6", "a"},              // a lead byte without its trail
      {false, "\xAA\xA1", ""},            // an empty row of the character set
      {true, "ab€", "ab"},                // no GB 2312 character
      {true, "a\xE4\xB8", "a"},           // cut UTF-8
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.in);
    EXPECT_FALSE(c.to_gb ? gb2312::from_utf8(c.in, out) : gb2312::to_utf8(c.in, out));
    EXPECT_EQ(out, c.before);
  }
  EXPECT_EQ(gb2312::to_utf8_lossy("a\xAA\xA1z"), "a??z");
  EXPECT_EQ(gb2312::from_utf8_lossy("中€"), "\xD6\xD0???");
}

TEST(Gb2312, OneCodeAsItsUnicodeScalar) {
  EXPECT_EQ(gb2312::to_unicode(0xD6, 0xD0), U'中');
  EXPECT_EQ(gb2312::to_unicode(0xA1, 0xA1), U'\u3000');
  EXPECT_EQ(gb2312::to_unicode(0xAA, 0xA1), 0u);   // unassigned
  EXPECT_EQ(gb2312::to_unicode(0x41, 0x42), 0u);   // not a full-width code
  EXPECT_TRUE(gb2312::available());
}

// The browser's C library decodes GB 2312 but cannot encode it; the table
// from_utf8 takes there gives what iconv gives here.
TEST(Gb2312, TheDecoderTurnedRoundEncodesAsIconv) {
  std::string all = "ASCII 09 ~";
  for (int lead = 0xA1; lead <= 0xFE; ++lead)
    for (int trail = 0xA1; trail <= 0xFE; ++trail)
      if (gb2312::to_unicode(uint8_t(lead), uint8_t(trail))) all += {char(lead), char(trail)};
  ASSERT_GT(all.size(), 2 * 7000u);
  std::string utf8, by_iconv, by_table;
  ASSERT_TRUE(gb2312::to_utf8(all, utf8));
  ASSERT_TRUE(gb2312::from_utf8(utf8, by_iconv));
  ASSERT_TRUE(gb2312::from_utf8_by_table(utf8, by_table));
  EXPECT_EQ(all, by_table);
  EXPECT_EQ(by_iconv, by_table);
  for (const char* bad : {"ab€", "a\xE4\xB8", "\xC3\x9F", "\xF0\x9F\x98\x80"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(gb2312::from_utf8_by_table(bad, by_table));
    EXPECT_FALSE(gb2312::from_utf8(bad, by_iconv));
    EXPECT_EQ(by_iconv, by_table);
  }
}

}  // namespace
