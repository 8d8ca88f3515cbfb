// The comprehensive and the free test on the real program, from the menu,
// with small articles written by each test: rows and their breaks, typing
// right and wrong, Backspace, the scores for a known time, another run.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "shell_e2e.h"
#include "screen_text.h"
#include "typing.h"

namespace {

using shell::Nav;
using shell::Snap;
using shell::SnapText;
using typing::bundled;
using typing::gb;
using typing::utf8;

struct Display {
  const char* name;
  int char_top, prompt_line;
  int high, wide;                 // the page: rows and columns
  int right, wrong, background;   // CharColor2, CharColor3, CharBkColor
};
const Display kDisplays[] = {
    {"cga", 0, 176, 6, 76, 0, 1, 1},
    {"ega", 4, 326, 14, 76, 9, 15, 15},
    {"hercules", 2, 324, 14, 86, 0, 1, 1},
    {"vga", 5, 456, 20, 76, 9, 15, 15},
};
const Display& kVga = kDisplays[3];
const Display& kCga = kDisplays[0];
void PrintTo(const Display& d, std::ostream* os) { *os << d.name; }

// Pixel rows of text row `line` of a comprehensive-test page and of its
// input row, and of row `line` of a free-test page (the page starts at
// text row 4, column 3).
int text_y(const Display& d, int line) { return (3 + 2 * line) * 18 + d.char_top; }
int input_y(const Display& d, int line) { return text_y(d, line) + 18; }
int free_y(const Display& d, int line) { return (3 + line) * 18 + d.char_top; }

const std::string kNewLearner = "x<enter>";

// The k-th level-1 character that the bundled table can type.
std::string hanzi(int k) {
  static std::vector<std::string> typable;
  for (int i = int(typable.size()) * 2; int(typable.size()) <= k; i++) {
    std::string c{char(0xB0 + i / 94), char(0xA1 + i % 94)};
    if (!bundled().keys(c).empty()) typable.push_back(c);
  }
  return typable[k];
}

std::string hanzi_run(int from, int n) {
  std::string s;
  for (int k = from; k < from + n; k++) s += hanzi(k);
  return s;
}

// The keys that type a GB 2312 text into the test: Chinese with its codes,
// ASCII as itself; spaces and line ends take no key.
std::string type(const std::string& text) {
  std::string keys;
  for (size_t i = 0; i < text.size(); i++) {
    unsigned char c = text[i];
    if (c >= 0xA0) keys += bundled().keys(text.substr(i++, 2));
    else if (c == '<') keys += "<lt>";
    else if (c > ' ') keys += char(c);
  }
  return keys;
}

std::string article(const std::string& text) { return "$1\r\n#0" + text + "^\r\n"; }

std::string row(const std::string& dump, int y, int from, int to) {
  return screen_text::row(e2e::parse_dump(dump), y, from, to);
}

std::string result(int speed, const char* accuracy, int effective) {
  return "您的速度是每分钟 " + std::to_string(speed) + " 个汉字|您的正确率为 " + accuracy + "％|您的有效速度为 " +
         std::to_string(effective) + " 个汉字";
}

// The three score lines of a result window, joined by "|".
std::string scores(const std::string& dump) {
  std::string out;
  for (const e2e::Cell& c : e2e::parse_dump(dump))
    if (c.text.rfind("您的", 0) == 0) out += (out.empty() ? "" : "|") + c.text;
  return out;
}

int saved(const e2e::Run& run, int field) {
  std::vector<shell::Rec> recs = shell::Records(run.read("user.tst"));
  return recs.size() == 1 ? recs[0].score[field] : -1;
}

// An empty first row, a space, and rows that no line end ends: 40
// characters break after 38 (76 columns), "C" and 38 after 37 (75).
const std::string kLayout = "\r\nA 1B\r\n" + hanzi_run(0, 40) + "\r\nC" + hanzi_run(40, 38);

class TestPages : public ::testing::TestWithParam<Display> {};

// The first page of each test on each display: golden screens. Then the
// free test's rows: Enter, a row that fills up, and Enter on the last row
// of a page, which starts a cleared page.
TEST_P(TestPages, RowsOfBothTests) {
  const Display& d = GetParam();
  e2e::Run run;
  run.write("testtext.txt", article(kLayout));
  Nav nav;
  std::string keys = shell::Keys({kNewLearner, nav.Go(11), Snap(run, "test"), "<esc>x", nav.Go(12), "AB<enter>",
                                  std::string(d.wide + 4, 'X'), Snap(run, "free")});
  for (int line = 2; line < d.high; line++) keys += "<enter>";
  e2e::Result r = run.tutor(d.name, shell::Keys({keys, "Q", Snap(run, "fresh"), "<esc>x", nav.Go(22)}));
  ASSERT_EQ(0, r.status) << r.err << r.out;
  EXPECT_TRUE(e2e::matches_golden("test-page-" + std::string(d.name) + ".txt", SnapText(run, "test")));
  EXPECT_TRUE(e2e::matches_golden("free-page-" + std::string(d.name) + ".txt", SnapText(run, "free")));

  const std::string free = SnapText(run, "free");
  EXPECT_EQ("AB↓", row(free, free_y(d, 0), 3, 5));
  EXPECT_EQ(std::string(d.wide - 1, 'X') + " ", row(free, free_y(d, 1), 3, 2 + d.wide));
  EXPECT_EQ("XXXXX■", row(free, free_y(d, 2), 3, 9));
  const std::string fresh = SnapText(run, "fresh");
  EXPECT_EQ("Q■", row(fresh, free_y(d, 0), 3, 5));
  for (int line = 1; line < d.high; line++)
    EXPECT_EQ(std::string(d.wide, ' '), row(fresh, free_y(d, line), 3, 2 + d.wide)) << line;
}

INSTANTIATE_TEST_SUITE_P(Displays, TestPages, ::testing::ValuesIn(kDisplays),
                         [](const auto& info) { return std::string(info.param.name); });

// The whole article without an error: 160 bytes in 80 s are 60 characters
// a minute, 100.00, and the same effective speed. Y starts another run on
// the article, Esc there after three bytes in 30 s still scores them, and
// another key leaves; the better effective speed is saved.
TEST(ComprehensiveTest, WholeArticleThenAnotherRun) {
  e2e::Run run;
  run.write("testtext.txt", article(kLayout));
  Nav nav;
  // The clock moves on before the last character, whose answer ends the run.
  const std::string rest = kLayout.substr(3, kLayout.size() - 5), last = kLayout.substr(kLayout.size() - 2);
  e2e::Result r = run.tutor(
      "vga", shell::Keys({kNewLearner, nav.Go(11), "A", Snap(run, "first"), type(rest), "<wait:80>", type(last),
                          Snap(run, "typed"), "Y", Snap(run, "again"), "A1B<wait:30><esc>", Snap(run, "esc"), "x",
                          Snap(run, "menu"), nav.Go(22)}));
  ASSERT_EQ(0, r.status) << r.err << r.out;
  const Display& d = kVga;
  // The empty first row has no input; typing starts under "A 1B".
  const std::string first = SnapText(run, "first");
  EXPECT_EQ(std::string(10, ' '), row(first, input_y(d, 0), 3, 12));
  EXPECT_EQ("A", row(first, input_y(d, 1), 3, 3));
  // Every row typed as it stands, the space filled in, rows broken alike.
  const std::string typed = SnapText(run, "typed");
  for (int line = 1; line <= 5; line++)
    EXPECT_EQ(row(typed, text_y(d, line), 3, 78), row(typed, input_y(d, line), 3, 78)) << line;
  EXPECT_EQ(utf8(hanzi_run(0, 38)), row(typed, text_y(d, 2), 3, 78));
  EXPECT_EQ(utf8(hanzi_run(38, 2)) + std::string(72, ' '), row(typed, text_y(d, 3), 3, 78));
  EXPECT_EQ("C" + utf8(hanzi_run(40, 37)) + " ", row(typed, text_y(d, 4), 3, 78));
  EXPECT_EQ(result(60, "100.00", 60), scores(typed));
  EXPECT_TRUE(shell::Has(typed, "再进行一次测试(Y/N)?"));

  const std::string again = SnapText(run, "again");
  EXPECT_EQ(std::string(76, ' '), row(again, input_y(d, 2), 3, 78)) << "a fresh page";
  EXPECT_EQ(result(3, "100.00", 3), scores(SnapText(run, "esc")));
  EXPECT_TRUE(shell::Has(SnapText(run, "menu"), "【Kesti】"));
  EXPECT_EQ(60, saved(run, 3));
}

// Wrong characters in CharColor3 on colour 0, each counted; Backspace
// takes back exactly what the column added. Keys that do not fit the
// position are ignored, F1 shows the character's code and typing goes on
// with the key after it, and Backspace right after a space lands on the
// space, which is passed again. The same on a two-colour display, and
// across midnight.
TEST(ComprehensiveTest, ErrorsAndBackspace) {
  const struct {
    const Display* d;
    const char* clock;
  } cases[] = {{&kVga, "08:00:00"}, {&kCga, "23:59:40"}};
  const std::string one = hanzi(0), two = hanzi(1), three = hanzi(2), four = hanzi(3), wrong = hanzi(4);
  for (const auto& c : cases) {
    const Display& d = *c.d;
    SCOPED_TRACE(d.name);
    e2e::Run run;
    run.write("testtext.txt", article(one + two + "A" + three + " " + four));
    Nav nav;
    std::string shown_code;
    for (const std::string& code : bundled().codes(three))
      if (shown_code.empty() && code[0] != 'a') shown_code = code;
    e2e::Result r = run.tutor(
        d.name,
        shell::Keys({kNewLearner, nav.Go(11), type(wrong), Snap(run, "wrong"), shell::Shot(run, "wrong"), "<bs>",
                     type(one + wrong), type(wrong), "B<bs>A", "Q<f1>", Snap(run, "f1"), type(three), "<bs>",
                     "<wait:60>", type(four), Snap(run, "done"), "n", nav.Go(22)}),
        {"--clock", c.clock});
    ASSERT_EQ(0, r.status) << r.err << r.out;
    // The wrong character: reverse colours, black behind its ink.
    const auto cells = e2e::parse_dump(SnapText(run, "wrong"));
    const e2e::Cell* cell = screen_text::cell_at(cells, input_y(d, 0), 3);
    ASSERT_NE(nullptr, cell);
    EXPECT_EQ(utf8(wrong), cell->text);
    EXPECT_EQ(d.wrong, cell->colour);
    EXPECT_EQ(0, cell->background);
    EXPECT_EQ(0, shell::ShotPng(run, "wrong").colour(16 + 15, input_y(d, 0) + 17));
    EXPECT_EQ(15, shell::ShotPng(run, "wrong").colour(16 + 15, text_y(d, 0) + 17));

    const std::string f1 = SnapText(run, "f1");
    EXPECT_EQ(0u, row(f1, d.prompt_line, 3, 40).find("※该字的Zelvan是 [ " + shown_code + " ]"));
    const std::string done = SnapText(run, "done");
    EXPECT_EQ(utf8(one + wrong) + "A" + utf8(three) + " " + utf8(four), row(done, input_y(d, 0), 3, 12));
    const std::vector<e2e::Cell> done_cells = e2e::parse_dump(done);
    const e2e::Cell* right = screen_text::cell_at(done_cells, input_y(d, 0), 3);
    ASSERT_NE(nullptr, right);
    EXPECT_EQ(d.right, right->colour);
    // 9 bytes, 2 of them wrong, in 60 s.
    EXPECT_EQ(result(4, "77.78", 3), scores(done));
    EXPECT_EQ(3, saved(run, 3));
  }
}

TEST(ComprehensiveTest, WithoutArticlesTheProgramEnds) {
  e2e::Run run;
  Nav nav;
  e2e::Result r = run.tutor("vga", shell::Keys({kNewLearner, nav.Go(11), "x"}));
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("Error: cannot open file testtext.txt!", r.out);
}

// Free text: 82 bytes kept after Backspace took back a letter and a
// Chinese character; cursor and function keys do nothing; 30 s give 82 a
// minute, and the best is kept.
TEST(FreeTest, SpeedForAKnownTime) {
  e2e::Run run;
  Nav nav;
  e2e::Result r = run.tutor(
      "vga", shell::Keys({kNewLearner, nav.Go(12), "AB<enter>", std::string(80, 'X'), type(hanzi(0)), "Z",
                          Snap(run, "typed"), "<bs><bs><f1><up><left>", Snap(run, "back"), "<wait:30><esc>",
                          Snap(run, "result"), "x", nav.Go(22)}));
  ASSERT_EQ(0, r.status) << r.err << r.out;
  EXPECT_EQ("XXXXX" + utf8(hanzi(0)) + "Z■", row(SnapText(run, "typed"), free_y(kVga, 2), 3, 12));
  EXPECT_EQ("XXXXX■   ", row(SnapText(run, "back"), free_y(kVga, 2), 3, 12));
  EXPECT_TRUE(shell::Has(SnapText(run, "result"), "您的速度是每分钟 82 个汉字"));
  EXPECT_EQ(82, saved(run, 4));
}

}  // namespace
