// The characters' elements: mksplits turns the generator's UTF-8 file into
// the tutor's zlvsplit.txt, which the tutor reads back for every character;
// lines not of the form are refused by the tool and passed over by the tutor.
#include "splits.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "gb2312.h"
#include "zlv_testing.h"

namespace fs = std::filesystem;

namespace {

// This file's plain literals are GB 2312, as the tutor's are; u8 ones UTF-8.
std::string U(const char8_t* s) { return reinterpret_cast<const char*>(s); }

std::string Gb(const std::string& utf8) {
  std::string out;
  EXPECT_TRUE(gb2312::from_utf8(utf8, out)) << utf8;
  return out;
}

// Every character of the generator's file gets its elements back from the
// bundled zlvsplit.txt, and those of the tutorial's examples are theirs.
TEST(Splits, TheBundledFileGivesEveryCharacterItsElements) {
  const std::string bundled = zlv_testing::read_file(ZLV_DATA_DIR "/zlvsplit.txt");
  LoadSplits(bundled.data(), bundled.size());
  std::ifstream in(ZLV_SOURCE_DIR "/data/zelvan-splits.txt", std::ios::binary);
  int characters = 0;
  for (std::string line; std::getline(in, line);) {
    if (line[0] == '#') continue;
    // character, full code, short code, elements, ...
    const size_t t1 = line.find('\t'), t3 = line.find('\t', line.find('\t', t1 + 1) + 1);
    ASSERT_NE(std::string::npos, t3) << line;
    ASSERT_EQ(Gb(line.substr(t3 + 1, line.find('\t', t3 + 1) - t3 - 1)), SplitOf(Gb(line.substr(0, t1)))) << line;
    ++characters;
  }
  EXPECT_EQ(6763, characters);
  // The same splits as the tutorial's examples.
  std::ifstream examples(ZLV_SOURCE_DIR "/data/zelvan-examples.txt", std::ios::binary);
  int checked = 0;
  for (std::string line; std::getline(examples, line);) {
    if (line.rfind("char\t", 0) != 0) continue;
    const size_t a = 5, b = line.find('\t', a), c = line.find('\t', b + 1);
    EXPECT_EQ(Gb(line.substr(b + 1, c - b - 1)), SplitOf(Gb(line.substr(a, b - a)))) << line;
    ++checked;
  }
  EXPECT_GT(checked, 50);
  EXPECT_EQ("", SplitOf("a"));
  EXPECT_EQ("", SplitOf("\xA1"));
}

TEST(Splits, LinesNotOfTheFormArePassedOver) {
  struct Case {
    std::string line;
    const char* split;   // what the tutor takes of it for 的
  };
  const Case cases[] = {
      {"的\t白 勺", "白 勺"},
      {"的\t白 勺\r", "白 勺"},
      {"的\t白", "白"},
      {"的\t白  勺", ""},
      {"的\t白勺", ""},
      {"的\t白 勺 ", ""},
      {"的 白 勺", ""},
      {"的\t", ""},
      {"的\tab", ""},
      {"的\t白 \x01\x02", ""},
      {"a\t白 勺", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string file = "一\t一\n" + c.line + "\n是\t日 一 止";
    LoadSplits(file.data(), file.size());
    EXPECT_EQ(c.split, SplitOf("的"));
    EXPECT_EQ("日 一 止", SplitOf("是"));
  }
}

class Mksplits : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = zlv_testing::fresh_dir("mksplits-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
  }
  zlv_testing::Ran Make(const std::string& source) const {
    zlv_testing::write_file(dir_ + "/in.txt", source);
    return zlv_testing::run(std::string(ZLV_BIN_DIR) + "/mksplits -o " + dir_ + "/out.txt " + dir_ + "/in.txt");
  }
  std::string dir_;
};

TEST_F(Mksplits, RefusesLinesNotOfTheFormNamingTheLineAndWritesNothing) {
  const char8_t* cases[] = {u8"的\tteyy\tte\t白  勺", u8"的\tteyy\tte\t白勺", u8"的\tteyy\tte\t",
                            u8"的\tteyy\tte", u8"的 teyy te 白 勺", u8"a\tteyy\tte\t白", u8"的\tteyy\tte\t白 ☃",
                            u8"是\tjsz\t-\t日 一 止"};
  for (const char8_t* bad : cases) {
    SCOPED_TRACE(U(bad));
    fs::remove(dir_ + "/out.txt");
    const zlv_testing::Ran r = Make(U(u8"# comment\n是\tjsz\t-\t日 一 止\t左右\n") + U(bad) + "\n");
    EXPECT_EQ(1, r.status);
    EXPECT_NE(std::string::npos, r.out.find("in.txt:3: ")) << r.out;
    EXPECT_FALSE(fs::exists(dir_ + "/out.txt"));
  }
  const zlv_testing::Ran r = Make(U(u8"# comment\n是\tjsz\t-\t日 一 止\t左右\n的\tteyy\tte\t白 勺\n"));
  ASSERT_EQ(0, r.status) << r.out;
  EXPECT_EQ("是\t日 一 止\n的\t白 勺\n", zlv_testing::read_file(dir_ + "/out.txt"));
}

}  // namespace
