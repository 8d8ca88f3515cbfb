// mkhelp on small fixtures, and the bundled help.hlp as the tutor's reader
// will load it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gb2312.h"
#include "zlv_testing.h"

namespace fs = std::filesystem;

namespace {

// The path ends in a slash, so file names are appended to it directly.
const std::string kFixtures = std::string(ZLV_SOURCE_DIR) + "/tests/fixtures/";

using zlv_testing::read_file;
using zlv_testing::write_file;

// Text that does not convert comes back as a marker instead of a partial result, so a comparison
// with the expected text fails and shows why.
std::string to_utf8(const std::string& gb) {
  std::string out;
  return gb2312::to_utf8(gb, out) ? out : "<not GB 2312>";
}

// Section `code` the way the reader finds it: the first "#" followed by that
// number, the text from the byte after the digits up to the next "^" (at most
// 20000 bytes kept). `found` is false for a missing section.
std::string load_section(const std::string& file, int code, bool& found) {
  found = false;
  // A "#" with another number does not end the search; it goes on one byte after that mark.
  for (size_t at = file.find('#'); at != std::string::npos; at = file.find('#', at + 1)) {
    const char* start = file.c_str() + at + 1;
    char* end = nullptr;
    long n = std::strtol(start, &end, 10);
    // end equals start when no number follows the "#". strtol takes every digit it meets, so "#12"
    // is never section 1, and a section 1 whose text began with "3" would be read as section 13.
    if (end == start || n != code) continue;
    found = true;
    // The offset of the first byte after the number, which is where the text starts: no separator
    // is skipped.
    size_t from = end - file.c_str();
    size_t stop = file.find('^', from);
    // Without a closing "^" the text runs to the end of the file, so a caller that needs the mark
    // has to look for it separately.
    std::string text = file.substr(from, stop == std::string::npos ? std::string::npos : stop - from);
    return text.substr(0, 20000);
  }
  return "";
}

struct Result {
  int status;
  std::string output;  // stdout and stderr
};

// Runs the built tool through the shell and waits for it. The shell splits args at spaces, so the
// paths handed in must not contain one. Both output streams arrive merged, which lets the tests
// search error messages in output.
Result mkhelp(const std::string& args) {
  std::string cmd = std::string(ZLV_BIN_DIR) + "/mkhelp " + args + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  Result r{-1, ""};
  char buf[512];
  while (size_t n = fread(buf, 1, sizeof buf, p)) r.output.append(buf, n);
  // The pipe has been read to its end by now, so the tool cannot be stuck writing. pclose gives a
  // wait status, not the exit code; a tool ended by a signal is reported as -1 and matches none of
  // the statuses expected below.
  int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

// Gives each test a directory named after it, with the output path inside, so that tests do not
// see each other's files.
class MkhelpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(ZLV_TEST_TMP) / ("mkhelp-" + std::string(::testing::UnitTest::GetInstance()
                                                                  ->current_test_info()
                                                                  ->name()));
    // Files of an earlier run would otherwise satisfy or break the checks on whether help.hlp
    // exists.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    out_ = dir_ / "help.hlp";
  }
  // Puts the output option in front of the test's own arguments; the calls that leave it out are
  // in the test of bad arguments.
  std::string args(const std::string& rest) const { return "-o " + out_.string() + " " + rest; }
  fs::path dir_, out_;
};

TEST_F(MkhelpTest, BuildsGb2312SectionsWithCrLf) {
  // Section numbers come from the source names, 0 and 2 here. The generated layout is appended to
  // section 2, after the hand-written text, and the examples become section 6.
  Result r = mkhelp(args("--table " + kFixtures + "help-table.txt --layout " + kFixtures +
                      "help-layout.txt --examples " + kFixtures + "help-examples.txt " +
                      kFixtures + "help-src/0-简介.txt " + kFixtures + "help-src/2-字元布局.txt"));
  ASSERT_EQ(r.status, 0) << r.output;
  std::string file = read_file(out_);

  // Text right after the number, CR LF inside, "^" right after the last line.
  ASSERT_EQ(file.rfind("#0", 0), 0u);
  bool found;
  EXPECT_EQ(to_utf8(load_section(file, 0, found)), "简介的第一行。\r\n\r\n第二段：Zelvan 码。");
  // Looking at byte i - 1 is in range because the assertion above fixes byte 0 as "#", so an LF
  // has a byte before it.
  for (size_t i = 0; i < file.size(); i++)
    if (file[i] == '\n') {
      EXPECT_EQ(file[i - 1], '\r') << "bare LF at byte " << i;
    }

  // The hand-written intro comes first, then the zone's chart of its keys
  // in box pieces, each key with its mnemonic, its elements with their
  // examples and the element off its grid key.
  std::string layout = to_utf8(load_section(file, 2, found));
  // rfind with position 0 can match only at the very start, so this compares the beginning of the
  // section and leaves the rest free.
  EXPECT_EQ(layout.rfind("下面是各键的字元。\r\n\r\n"
                         "【横区】起笔是横的字元，在 b c d e f 五个键上：\r\n"
                         "┌──────┬──────┬──────┬──────┬──────┐\r\n"
                         "│b 1、6画    │c 2、7画    │d 3、8画    │e 4、9画    │f 5、10画   │\r\n"
                         "├──────┼──────┼──────┼──────┼──────┤\r\n"
                         "│一二三      │十土        │丨川        │            │            │\r\n"
                         "└──────┴──────┴──────┴──────┴──────┘\r\n"
                         "  b  1、6画  一横打头\r\n"
                         "     一 二（王） 三\r\n"
                         "     例外：二2画\r\n",
                         0),
            0u)
      << layout;
  EXPECT_NE(layout.find("  丨川 d\r\n"), std::string::npos) << layout;
  // A small table: the rows are the last stroke, the columns the structure, and each cell holds
  // the identifying key, such as b for 横 with 左右.
  EXPECT_NE(layout.find("          左右      上下\r\n  末笔横  b         c\r\n  末笔竖  d         e\r\n"), std::string::npos) << layout;
  EXPECT_NE(layout.find("  ，ab  、ad"), std::string::npos) << layout;

  std::string examples = to_utf8(load_section(file, 6, found));
  // The entry of 王 must be followed by one blank line and then the entry of 中, which fixes the
  // order and spacing of the entries as well as their text.
  EXPECT_EQ(examples.rfind("王  全码 bbdx  简码 bx    字元：一 一 丨 一\r\n"
                           "    笔顺：一 一 丨 一\r\n"
                           "    独体杂合，末笔横；四元：按笔顺取字元\r\n\r\n中  全码 cbkd ", 0),
            0u)
      << examples;
  // A phrase line shows the phrase's own code first and then the full code of each of its
  // characters.
  EXPECT_NE(examples.find("中国      cbkx  ＝ 中 cbkd  国 gxxx"), std::string::npos) << examples;
  // Called only for found: no source is numbered 1 and no option generates that section, so it
  // must be missing, not present and empty.
  load_section(file, 1, found);
  EXPECT_FALSE(found);
}

// One source file and the verdict on it. The bytes are written unchanged, so they may be malformed
// on purpose.
struct BadSource {
  const char* name;
  std::string bytes;
  const char* expect;  // in the error output; nullptr: the source is accepted
};

// Gives count lines of x, each ended by LF, the last with a width of its own. That one width tunes
// the section's size to the byte: 56 reaches the limit of 20000 and 57 passes it.
std::string lines_of(int count, size_t width, size_t last_width) {
  std::string s;
  for (int i = 0; i < count; i++) s += std::string(i + 1 == count ? last_width : width, 'x') + "\n";
  return s;
}

// A source as its section text: the line ends CR LF, none after the last line.
std::string crlf(std::string s) {
  while (!s.empty() && s.back() == '\n') s.pop_back();
  std::string out;
  // The LF at the end are already gone, so "ok\n\nx\n" becomes ok, CR LF, CR LF, x. Both branches
  // are built as strings because the conditional needs one common type.
  for (char c : s) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

// n counts copies, not bytes: 38 copies of a Chinese character are 114 bytes in UTF-8 but 76 in GB
// 2312, which is the measure the width limit uses.
std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; i++) out += s;
  return out;
}

TEST_F(MkhelpTest, ChecksEverySourceLine) {
  // Limits are tried on both sides, 76 and 77 bytes or 20000 and 20001. Most refused sources open
  // with good lines, so the expected line number shows that lines are counted from 1 and blank
  // ones included.
  const std::vector<BadSource> cases = {
      {"76 ASCII bytes", "ok\n" + std::string(76, 'x') + "\n", nullptr},
      {"77 ASCII bytes", "ok\n" + std::string(77, 'x') + "\n", "1-t.txt:2: line is 77 bytes"},
      {"38 Chinese characters", repeat("字", 38) + "\n", nullptr},
      {"39 Chinese characters", "ok\n\n" + repeat("字", 39) + "\n", "1-t.txt:3: line is 78 bytes"},
      {"outside GB 2312", "ok\n好\n部首⺄\n", "1-t.txt:3: '⺄' is not a GB 2312 character"},
      {"GBK only", "ok\n乛\n", "1-t.txt:2: '乛' is not a GB 2312 character"},
      {"malformed UTF-8", "ok\n\xC3(\n", "1-t.txt:2: malformed UTF-8"},
      {"end mark", "ok\na^b\n", "1-t.txt:2: '^' would be read"},
      {"section mark", "ok\n#1\n", "1-t.txt:2: '#' would be read"},
      {"tab", "ok\n\tx\n", "1-t.txt:2: control character"},
      {"leading digit", "\n\n3 个键\n", "1-t.txt:3: a section must not begin with a digit"},
      {"empty", "\n\n", "1-t.txt: section 1 has no text"},
      // 277 lines of 70 bytes and one of 56: 19942 + 2 + 56 = 20000 bytes.
      {"20000 bytes", lines_of(278, 70, 56), nullptr},
      {"20001 bytes", lines_of(278, 70, 57), "1-t.txt:278: section 1 passes 20000 bytes"},
  };
  for (const BadSource& c : cases) {
    SCOPED_TRACE(c.name);
    // An accepted case writes the output, and the next refused one must find none.
    fs::remove(out_);
    // The leading 1 makes this section 1, and the messages name the file without its directory.
    fs::path src = dir_ / "1-t.txt";
    write_file(src, c.bytes);
    Result r = mkhelp(args(src.string()));
    if (!c.expect) {
      EXPECT_EQ(r.status, 0) << r.output;
      bool found;
      // Reads the section back the way the reader does, so this covers the conversion, the line
      // ends and the closing mark together.
      EXPECT_EQ(to_utf8(load_section(read_file(out_), 1, found)), crlf(c.bytes));
      continue;
    }
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find(c.expect), std::string::npos) << r.output;
    EXPECT_FALSE(fs::exists(out_)) << "nothing is written on failure";
  }
}

// The generated sections cannot disagree with the code table.
TEST_F(MkhelpTest, GeneratedSectionsMustMatchTheTable) {
  struct Case {
    // The option under which data.txt is passed, --examples or --layout; it decides how its lines
    // are parsed.
    const char* option;
    std::string text;  // of data.txt
    const char* expect;
  };
  const std::string keys =
      "key\tb\t横\t横\t-\nelem\tb\t一 二 三\t一\tb\t-\t-\nkey\tc\t横\t竖\t-\nelem\tc\t十 土\t一丨\tc\t-\t-\n"
      "key\td\t横\t撇\t-\nelem\td\t丨 川\t丨\td\t-\t-\n";
  // A wrong line is reported with its number, while elements that the layout leaves out have no
  // line and are reported for the file and key. One case keeps the lines from key c on and swaps
  // the first two, so that only 二 is lacking.
  const std::vector<Case> cases = {
      {"--examples", "char\t王\t一 一 丨 一\t独体\t横\t四元\tbbdy\tbx\t一一丨一\t一 一 丨 一\n",
       "data.txt:1: the table has no code 'bbdy' for '王'"},
      {"--examples", "# header\nchar\t王\t一 一 丨 一\t独体\t横\t四元\tbbdx\tbb\t一一丨一\t一 一 丨 一\n",
       "data.txt:2: the table has no code 'bb' for '王'"},
      {"--examples", "char\t中\t口 丨\t独体\t竖\t二元\tbbdx\t-\t丨乙一丨\t丨乙一 丨\n",
       "data.txt:1: the table has no code 'bbdx' for '中'"},
      {"--examples", "char\t中\t口 丨\t独体\t竖\t二元\tcbkd\t-\n", "data.txt:1: expected a line"},
      {"--examples", "element\t川\tc\t丨丨\n", "data.txt:1: the table has no code 'c' for '川'"},
      {"--examples", "phrase\t中国\tcbkd\tcbkd gxxx\n",
       "data.txt:1: the table has no code 'cbkd' for '中国'"},
      {"--examples", "phrase\t中国\tcbkx\tcbkd gxxy\n",
       "data.txt:1: the table has no code 'gxxy' for '国'"},
      {"--examples", "phrase\t中国\tcbkx\tcbkd\n",
       "data.txt:1: the phrase has 2 characters but 1 codes"},
      {"--examples", "中国\tcbkx\n", "data.txt:1: expected a line"},
      {"--layout", keys + "elem\td\t王\t一一丨一\td\t-\t-\n",
       "data.txt:7: '王' is not an element of key d in the table"},
      {"--layout", "key\tb\t横\t横\t-\nelem\tb\t一 三\t一\tb\t-\t-\n" + keys.substr(keys.find("key\tc")),
       "data.txt: key b lacks the table's elements 二"},
      {"--layout", "key\tb\t横\t横\t-\nelem\tb\t一 二 三\t一\tb\t-\t-\n",
       "data.txt: key c lacks the table's elements 十 土"},
      {"--layout", keys + "elem\td\t丨\t丨\td\t中\tcbkx\n", "data.txt:7: the table has no code 'cbkx' for '中'"},
      {"--layout", "elem\tb\t一\t一\tb\t-\t-\n", "data.txt:1: an element line belongs under the line of its key b"},
      {"--layout", keys + "symbol\tab\t、\t顿号\n", "data.txt:7: the table has no code 'ab' for '、'"},
      {"--layout", keys + "ident\tb\t横\n", "data.txt:7: expected a line"},
      {"--layout", keys + "ident\tb\t横\t\n", "data.txt:7: field 4 is empty"},
      {"--layout", "key\tb\t横\t横\t-\nelem\tb\t\t一\tb\t-\t-\n", "data.txt:2: field 3 is empty"},
      {"--examples", "char\t王\t\t独体\t横\t四元\tbbdx\tbx\t一一丨一\t一 一 丨 一\n", "data.txt:1: field 3 is empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    fs::path data = dir_ / "data.txt";
    write_file(data, c.text);
    // No source file is given, so the generated section is all the tool has to work on.
    Result r = mkhelp(args("--table " + kFixtures + "help-table.txt " + c.option + " " +
                           data.string()));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find(c.expect), std::string::npos) << r.output;
    EXPECT_FALSE(fs::exists(out_));
  }
}

TEST_F(MkhelpTest, GeneratedTextIsCheckedToo) {
  fs::path layout = dir_ / "layout.txt";
  write_file(layout, "key\tb\t横\t横\t-\nelem\tb\t一 二\t一\tb\t-\t-\nkey\tc\t竖\t竖\t〢\n");
  Result r = mkhelp(args("--layout " + layout.string()));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("layout.txt:3: '〢' is not a GB 2312 character"), std::string::npos)
      << r.output;

  // A long element list and a long rule wrap within the reader's width
  // instead of failing; the rule breaks after its punctuation.
  std::string many;
  // Twenty entries for the one key b, more than a single row of the reader holds.
  for (int i = 0; i < 20; i++) many += "elem\tb\t一\t一\tb\t王\tbbdx\n";
  write_file(layout, "key\tb\t横\t横\t-\n" + many + "key\tc\t横\t竖\t-\nkey\td\t横\t撇\t-\n"
                     "key\te\t横\t点\t-\nkey\tf\t横\t折\t-\n");
  fs::path ex = dir_ / "ex.txt";
  write_file(ex, "char\t王\t一 一 丨 一\t独体杂合\t横\t" + repeat("取一二三末元，", 8) +
                     "\tbbdx\tbx\t一一丨一\t一 一 丨 一\n");
  // Three runs on the same layout: data that disagrees with the table gives status 1, a
  // combination of options that cannot work gives 2, and the layout without a table is accepted.
  r = mkhelp(args("--layout " + layout.string() + " --examples " + ex.string() + " --table " + kFixtures +
                  "help-table.txt"));
  EXPECT_EQ(r.status, 1) << "the table has more elements than the layout lists";
  r = mkhelp(args("--layout " + layout.string() + " --examples " + ex.string() + " " + kFixtures +
                  "help-src/0-简介.txt"));
  EXPECT_EQ(r.status, 2) << "examples need the table";
  r = mkhelp(args("--layout " + layout.string()));
  ASSERT_EQ(r.status, 0) << r.output;
  bool found;
  std::string text = load_section(read_file(out_), 2, found);
  // getline splits at LF and leaves the CR in the row, hence the limit of 77 below instead of 76.
  std::istringstream rows(text);
  int count = 0;
  for (std::string row; std::getline(rows, row); count++) EXPECT_LE(row.size(), 77u) << row;  // 76 and the CR
  // Keeps the loop from passing on an empty section, which has no rows to measure.
  EXPECT_GE(count, 8);
}

// Sources quote codes and splits; what the data does not have is an error.
TEST_F(MkhelpTest, QuotationsComeFromTheData) {
  fs::path splits = dir_ / "splits.txt", src = dir_ / "1-t.txt";
  // The "#" line is a comment. The "-" of 中 stands for no short code, which the refused quotations
  // below rely on.
  write_file(splits, "# character, full, short, elements\n王\tbbdx\tbx\t一 一 丨 一\n中\tcbkd\t-\t口 丨\n");
  write_file(src, "王 {full:王} {short:王} {split:王}，一在 {key:一}，中国 {phrase:中国}。\n");
  fs::path text = dir_ / "tutorial.txt";
  Result r = mkhelp(args("--text " + text.string() + " --splits " + splits.string() + " --layout " + kFixtures +
                         "help-layout.txt --table " + kFixtures + "help-table.txt " + src.string()));
  ASSERT_EQ(r.status, 0) << r.output;
  bool found;
  // Each quotation is replaced by what the data holds: the two codes and the elements of 王 from
  // the splits, joined with ＋, the key b of 一 from the layout, and the phrase code cbkx from the
  // table.
  EXPECT_EQ(to_utf8(load_section(read_file(out_), 1, found)), "王 bbdx bx 一＋一＋丨＋一，一在 b，中国 cbkx。");
  std::string utf8 = read_file(text);
  // The UTF-8 copy heads each section with its number and title, both taken from the name 1-t.txt.
  EXPECT_EQ(utf8.rfind("==== 1 t\n王 bbdx", 0), 0u) << utf8;
  EXPECT_NE(utf8.find("\n==== 2 help-layout\n【横区】"), std::string::npos) << "the generated layout is a section too";

  // Each quotation asks for something absent: 国 is not in splits.txt and is no element, 中 has no
  // short code, 王 is no phrase, and "what" is no kind of quotation.
  for (const char* quote : {"{full:国}", "{short:中}", "{key:国}", "{phrase:王}", "{what:王}"}) {
    write_file(src, std::string("引 ") + quote + "\n");
    r = mkhelp(args("--splits " + splits.string() + " --layout " + kFixtures + "help-layout.txt --table " +
                    kFixtures + "help-table.txt " + src.string()));
    EXPECT_EQ(r.status, 1) << quote;
    EXPECT_NE(r.output.find("1-t.txt:1: the data has no"), std::string::npos) << quote << r.output;
  }
}

TEST_F(MkhelpTest, RejectsBadArguments) {
  // Status 2 stands for a command line that cannot be used, status 1 for an input that is refused.
  EXPECT_EQ(mkhelp("").status, 2);
  EXPECT_EQ(mkhelp(args("--examples x.txt")).status, 2) << "examples need the table";
  // intro.txt is never created, yet the complaint must be about its name, so the name has to be
  // checked before the file is opened.
  Result r = mkhelp(args(dir_.string() + "/intro.txt"));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("named N-<title>.txt"), std::string::npos) << r.output;
  Result help = mkhelp("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.output.find("usage: mkhelp"), std::string::npos);
}

// The tutorial the tutor ships with: sections 0 to 8 as the reader finds
// them, every line within the window, nothing the reader would misread.
TEST(MkhelpBundled, SectionsFitTheReader) {
  std::string file = read_file(fs::path(ZLV_DATA_DIR) / "help.hlp");
  // Stops here if the file is missing or empty, instead of failing once for each section.
  ASSERT_FALSE(file.empty());
  for (int n = 0; n <= 8; n++) {
    SCOPED_TRACE("section " + std::to_string(n));
    bool found;
    std::string text = load_section(file, n, found);
    ASSERT_TRUE(found);
    EXPECT_GT(text.size(), 100u);
    // load_section also accepts a section that runs to the end of the file, so the closing mark is
    // checked on its own.
    EXPECT_NE(file.find("^", file.find("#" + std::to_string(n))), std::string::npos);
    size_t start = 0;
    int line = 1;
    // The bound includes the size itself: a text ending in CR LF then yields one last empty row,
    // which the check on the final row refuses.
    while (start <= text.size()) {
      size_t end = text.find("\r\n", start);
      std::string row = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
      EXPECT_LE(row.size(), 76u) << "line " << line;
      EXPECT_NE(to_utf8(row), "<not GB 2312>") << "line " << line;
      for (size_t i = 0; i < row.size(); i++) {
        unsigned char c = row[i];
        // A byte from 0xA1 up leads a two-byte character. Its trail byte is skipped so that it is
        // not judged as ASCII.
        if (c >= 0xA1) {
          i++;  // trail byte
        } else {
          // "#" is left out because the reader would take it for a section mark. "^" needs no
          // test, since load_section has already cut the text there.
          EXPECT_TRUE(c >= 0x20 && c < 0x7F && c != '#') << "line " << line << " byte " << int(c);
        }
      }
      if (line == 1) {
        EXPECT_FALSE(row.empty()) << "the window starts with text";
      }
      if (end == std::string::npos) {
        EXPECT_FALSE(row.empty()) << "no blank line to scroll into at the end";
        break;
      }
      start = end + 2;
      line++;
    }
  }
  // The worked examples: at least 40 characters with their codes.
  bool found;
  std::string examples = to_utf8(load_section(file, 6, found));
  std::istringstream rows(examples);
  int shown = 0;
  for (std::string row; std::getline(rows, row);) {
    size_t at = row.find("  全码 ");
    // Counts the head lines of characters. In UTF-8 the searched text is 9 bytes, three spaces and
    // two characters of 3 bytes, so at + 9 is the first letter of the code. Indented rows are not
    // head lines.
    if (at != std::string::npos && row[0] != ' ' && std::islower(row[at + 9])) shown++;
  }
  EXPECT_GE(shown, 40);
}

}  // namespace
