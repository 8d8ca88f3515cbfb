// Loading articles of "testtext.txt" in this process; the tests as a
// learner takes them are end-to-end tests (tests_e2e_test.cpp).
#include "testzlv.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tutor_env.h"
#include "zlv_testing.h"

namespace {

TEST(Articles, LoadedByNumberUpToTheEndMark) {
  // One letter is one byte, so this runs five bytes past the 20000 kept. The other text has 1 + 2
  // * 10000 = 20001 bytes: a cut at 20000 would leave a lead byte without its second half, so
  // 19999 remain.
  const std::string a20k(20005, 'A'), chars = [] {
    std::string s = "A";
    for (int i = 0; i < 10000; i++) s += "\xB0\xA1";
    return s;
  }();
  const struct {
    const char* name;
    std::string file;
    int art_num;
    std::string text;  // article 0 as loaded
  } cases[] = {
      {"head and article", "$1\r\n#0abc^\r\n", 1, "abc"},
      {"blanks before the count", "head $ 1\r\n#0abc^", 1, "abc"},
      {"no head", "#0xyz^", 0, "xyz"},
      {"a mark inside a text counts", "$1\r\n#1 a#0b^#0real^", 1, "b"},
      {"a mark without a number", "$1#x#0ok^", 1, "ok"},
      {"no such article", "$1#5abc^", 1, ""},
      {"empty row first", "$1#0\r\nA^", 1, "\r\nA"},
      {"cut after 20000 bytes", "$1#0" + a20k + "^", 1, a20k.substr(0, 20000)},
      {"no character cut in two", "$1#0" + chars + "^", 1, chars.substr(0, 19999)},
      {"lead byte at the end", "$1#0A\xB0^", 1, "A"},
      {"line end at the end", "$1#0AB\r^", 1, "AB"},
  };
  tutor_env::start("vga");
  std::filesystem::current_path(zlv_testing::fresh_dir("articles"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    zlv_testing::write_file("testtext.txt", c.file);
    Zlvtest t;
    t.Init(3);
    t.InitTest();
    // The count is static and outlives each object; the case without a head follows two that give
    // 1, so it also shows the return to 0.
    EXPECT_EQ(c.art_num, Zlvtest::art_num);
    int n = t.LoadText();
    EXPECT_EQ(c.text, std::string(Zlvtest::text_buff, n));
    // The mark must directly follow the kept text, at index 20000 for the long article, although
    // the file has another letter there, and at 0 when nothing loads.
    EXPECT_EQ('^', Zlvtest::text_buff[n]);
    t.CloseTest();
  }
}

}  // namespace
