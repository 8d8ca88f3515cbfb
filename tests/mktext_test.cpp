// mktext on small sources, and the bundled testtext.txt as the comprehensive
// test will read it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "gb2312.h"
#include "szlfile.h"
#include "zlv_testing.h"

namespace fs = std::filesystem;
using zlv_testing::read_file;
using zlv_testing::write_file;

namespace {

// The small table shared with the mkhelp tests; which characters have a code in the cases below
// depends on it.
const std::string kTable = std::string(ZLV_SOURCE_DIR) + "/tests/fixtures/help-table.txt";

// A failed conversion is recorded with the text in question, and the test goes on with whatever
// was converted.
std::string gb(const std::string& utf8) {
  std::string out;
  EXPECT_TRUE(gb2312::from_utf8(utf8, out)) << utf8;
  return out;
}

class Mktext : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = zlv_testing::fresh_dir("mktext-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    out_ = dir_ + "/testtext.txt";
  }
  // Writes a source into the test's directory and returns its path, ready to be put on the command
  // line.
  std::string source(const std::string& name, const std::string& bytes) const {
    write_file(dir_ + "/" + name, bytes);
    return dir_ + "/" + name;
  }
  // The paths reach the tool through run as plain words, so several sources are joined with a
  // space, and their order is the order of the articles.
  zlv_testing::Ran mktext(const std::string& sources) const {
    return zlv_testing::run(std::string(ZLV_BIN_DIR) + "/mktext -o " + out_ + " --table " + kTable + " " + sources);
  }
  std::string dir_, out_;
};

TEST_F(Mktext, WritesTheHeadAndNumberedArticlesInGb2312WithCrLf) {
  // Blank lines at both ends and the spaces at a line's end must vanish, while the indent before 王
  // stays. The second source has no final line end and keeps its inner blank line.
  std::string a = source("a.txt", "\n\n一二三，十土、  \r\n  王 中-国: CPU 2, OK!\n\n");
  std::string b = source("b.txt", "中国\n\n川");
  zlv_testing::Ran r = mktext(a + " " + b);
  ASSERT_EQ(0, r.status) << r.out;
  // "$2" is the number of articles. Each one follows as "#" and its number, the text directly
  // after it, then "^" and CR LF.
  EXPECT_EQ("$2\r\n#0" + gb("一二三，十土、\r\n  王 中-国: CPU 2, OK!") + "^\r\n#1" + gb("中国\r\n\r\n川") + "^\r\n",
            read_file(out_));
}

TEST_F(Mktext, RejectsWhatALearnerCannotTypeNamingFileAndLine) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* expect;  // nullptr: accepted
  };
  // 10000 characters are 30000 bytes in UTF-8 but 20000 in GB 2312, exactly the limit.
  const std::string ten_thousand = [] {
    std::string s;
    for (int i = 0; i < 10000; i++) s += "一";
    return s;
  }();
  // The last case cuts 6 bytes, two characters in UTF-8, from the long text: 2 for 一, 2 for CR LF,
  // 9998 * 2 = 19996 and 1 for A make 20001 bytes.
  const std::vector<Case> cases = {
      {"article mark", "一\n二#三\n", "t.txt:2: '#' would be read as an article mark"},
      {"end mark", "一^\n", "t.txt:1: '^' would be read as an article mark"},
      {"outside GB 2312", "一\n二€\n", "t.txt:2: '€' is not a GB 2312 character"},
      {"GBK only", "一丂\n", "t.txt:1: '丂' is not a GB 2312 character"},
      {"malformed UTF-8", "一\xC3(\n", "t.txt:1: malformed UTF-8"},
      {"no code", "一\n\n乙\n", "t.txt:3: '乙' has no code in the table"},
      {"full-width mark without a code", "一。\n", "t.txt:1: '。' has no code in the table"},
      {"lower-case letter", "一x\n", "t.txt:1: 'x' is a code key"},
      {"wildcard", "一/二\n", "t.txt:1: '/' is a code key"},
      {"tab", "一\t二\n", "t.txt:1: '\t' is a control character"},
      {"leading digit", "\n3 一\n", "t.txt:2: an article must not begin with a digit"},
      {"empty", "\n  \n", "t.txt: has no text"},
      {"20000 bytes", ten_thousand + "\n", nullptr},
      {"20001 bytes", "一\n" + ten_thousand.substr(6) + "A\n", "t.txt:2: the article passes 20000 bytes here"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The accepted case leaves an output file that would fail the existence check of the case
    // after it.
    fs::remove(out_);
    zlv_testing::Ran r = mktext(source("t.txt", c.bytes));
    if (!c.expect) {
      EXPECT_EQ(0, r.status) << r.out;
      continue;
    }
    EXPECT_EQ(1, r.status);
    EXPECT_NE(std::string::npos, r.out.find(c.expect)) << r.out;
    EXPECT_FALSE(fs::exists(out_)) << "nothing is written on failure";
  }
}

// The file the tutor ships: its head counts the articles, which follow as
// #0, #1, ... each within the 20000 bytes the test loads.
TEST(BundledArticles, AreNumberedInOrderAndFitTheTest) {
  const std::string file = read_file(std::string(ZLV_DATA_DIR) + "/testtext.txt");
  ASSERT_EQ(0u, file.find('$'));
  // atoi stops at the CR after the number, so only the head line is read.
  int count = std::atoi(file.c_str() + 1);
  EXPECT_GE(count, 20);
  size_t at = file.find("\r\n") + 2;
  for (int n = 0; n < count; n++) {
    std::string mark = "#" + std::to_string(n);
    // This must stop the test, because the offsets below count from this mark.
    ASSERT_EQ(mark, file.substr(at, mark.size())) << "article " << n;
    size_t end = file.find('^', at);
    ASSERT_NE(std::string::npos, end);
    size_t text = at + mark.size();
    EXPECT_LE(end - text, 20000u) << mark;
    EXPECT_EQ(std::string::npos, file.substr(text, end - text).find('#')) << mark;
    // A digit here would join the number in the mark. It also catches "#10" standing where "#1"
    // belongs, which the comparison of the prefix lets through.
    EXPECT_FALSE(file[text] >= '0' && file[text] <= '9') << mark;
    at = end + 3;  // "^" CR LF
  }
  // The articles must fill the file exactly: bytes after the last one, or an article beyond the
  // count in the head, leave at short of the size.
  EXPECT_EQ(file.size(), at);
}

}  // namespace
