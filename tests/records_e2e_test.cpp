// The learner's record and the register: personal record, leaderboard,
// both resets, re-login, and the two options.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "shell_e2e.h"
#include "typing.h"

namespace {

using shell::Has;
using shell::Nav;
using shell::Record;
using shell::Snap;
using shell::SnapText;
using typing::gb;
using typing::utf8;

// The leaderboard file as laid down, GB 2312; `field` is the name column as
// written, padded here to 20 bytes when shorter.
struct Rank {
  std::string field;
  int score[5];
};
std::string Board(const std::vector<Rank>& ranked) {
  auto pad = [](const std::string& s, size_t w) { return s + std::string(s.size() < w ? w - s.size() : 0, ' '); };
  auto rule = [](const char* cross) {
    const std::string c = gb(cross), four = gb("━━━━");
    return gb("━━") + c + gb("━━━━━━━━━━") + c + four + c + four + c + four + c + four + c + four;
  };
  const std::string bar = gb("┃");
  std::string out = "#0" + rule("┳") + "\r\n" + pad(gb("名次"), 4) + bar + pad(gb("姓名"), 20);
  for (const char* h : {"字元练习", "单字练习", "词组练习", "综合测试", "自由测试"}) out += bar + gb(h);
  for (size_t r = 0; r < ranked.size(); ++r) {
    const std::string n = std::to_string(r + 1);
    out += "\r\n" + rule("╋") + "\r\n" + std::string(4 - n.size(), ' ') + n + bar + pad(ranked[r].field, 20);
    for (int v : ranked[r].score) out += bar + pad(std::to_string(v), 8);
  }
  return out + "\r\n" + rule("┻") + "^";
}

// Line k of a board file, UTF-8, as the reader shows it.
std::string BoardLine(const std::string& board, int k) {
  std::istringstream in(board.substr(2));   // after "#0"
  std::string line;
  for (int i = 0; i <= k; ++i) std::getline(in, line);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (!line.empty() && line.back() == '^') line.pop_back();
  return utf8(line);
}

// Three learners with zhcs 5 (A, first in the file), 5 (B) and 7 (C) are
// ranked C, B, A; the reader scrolls the board by line and by page.
TEST(BoardE2E, RankingAndTheFileByteForByte) {
  e2e::Run run;
  run.write("user.tst", Record("A", 1, 2, 3, 5, 4) + Record("B", 0, 0, 0, 5, 0) + Record("C", 9, 8, 7, 7, 6));
  Nav nav;
  e2e::Result r = run.tutor("cga", shell::Keys({"x<down><down><enter>", nav.Go(14), Snap(run, "top"), "<down>",
                                                Snap(run, "down"), "<pgdn>", Snap(run, "pgdn"), "<pgdn>",
                                                Snap(run, "last"), "<pgup>", Snap(run, "pgup"), "<up>",
                                                Snap(run, "up"), "<esc>", nav.Go(22)}));
  ASSERT_EQ(0, r.status) << r.err;
  const std::string board =
      Board({{"C", {9, 8, 7, 7, 6}}, {"B", {0, 0, 0, 5, 0}}, {"A", {1, 2, 3, 5, 4}}});
  EXPECT_EQ(board, run.read("lfb.tmp"));
  // CGA shows six rows; a page is four lines. Lines: the top rule, the
  // heading, then a rule and a row per rank, the bottom rule (8).
  const struct {
    const char* snap;
    int top;
  } views[] = {{"top", 0}, {"down", 1}, {"pgdn", 5}, {"last", 8}, {"pgup", 4}, {"up", 3}};
  for (const auto& v : views) {
    const auto rows = shell::ReaderRows(SnapText(run, v.snap), "cga");
    for (int i = 0; i < 6; ++i)
      EXPECT_EQ(v.top + i <= 8 ? BoardLine(board, v.top + i) : std::string(76, ' '), rows[size_t(i)])
          << v.snap << " row " << i;
  }
  EXPECT_TRUE(e2e::matches_golden("board-cga.txt", SnapText(run, "top")));
}

// One learner: top rule, heading, one rule, one row, bottom rule. After the
// register is emptied the board lists only the current learner.
TEST(BoardE2E, OneLearnerAndAnEmptiedRegister) {
  for (const bool emptied : {false, true}) {
    e2e::Run run;
    run.write("user.tst", emptied ? Record("A", 1) + Record("B", 2, 0, 0, 9) : Record("A", 1));
    Nav nav;
    const std::string empty = emptied ? nav.Go(16) : "";
    e2e::Result r = run.tutor("vga", shell::Keys({"x<down><enter>", empty, nav.Go(14), "<esc>", nav.Go(22)}));
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_EQ(Board({{"A", {1, 0, 0, 0, 0}}}), run.read("lfb.tmp")) << emptied;
    EXPECT_EQ(Record("A", 1), run.read("user.tst")) << emptied;
  }
}

// A "^" in a name would end the section early: it is written as "＾", the
// name keeping its 20 columns while its trailing blanks make room, and the
// learners ranked after it stay on the board.
TEST(BoardE2E, CaretInANameKeepsTheRest) {
  e2e::Run run;
  run.write("user.tst", Record("A^B", 0, 0, 0, 9) + Record("C^", 0, 0, 0, 1) + Record(std::string(20, '^')));
  Nav nav;
  e2e::Result r =
      run.tutor("vga", shell::Keys({"x<down><enter>", nav.Go(14), Snap(run, "board"), "<esc>", nav.Go(22)}));
  ASSERT_EQ(0, r.status) << r.err;
  std::string carets;
  for (int i = 0; i < 20; ++i) carets += gb("＾");
  EXPECT_EQ(Board({{"A" + gb("＾") + "B", {0, 0, 0, 9, 0}}, {"C" + gb("＾"), {0, 0, 0, 1, 0}}, {carets, {}}}),
            run.read("lfb.tmp"));
  EXPECT_TRUE(Has(SnapText(run, "board"), "   2┃C＾                 ┃0"));
  EXPECT_TRUE(Has(SnapText(run, "board"), "   3┃＾＾＾＾＾＾＾＾＾＾＾＾＾＾＾＾＾＾＾＾┃0"));
}

// A lead byte without its trail byte at the end of a damaged name, or
// before a "^", would take the frame or the "＾" after it as its trail: it
// is written as a blank, as the pick list shows it.
TEST(BoardE2E, LoneLeadByteIsBlank) {
  e2e::Run run;
  run.write("user.tst", Record("ABCDEFGHIJKLMNOPQRS\xB0", 0, 0, 0, 2) + Record("A\xB0^", 0, 0, 0, 1));
  Nav nav;
  e2e::Result r =
      run.tutor("vga", shell::Keys({"x<down><enter>", nav.Go(14), Snap(run, "board"), "<esc>", nav.Go(22)}));
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ(Board({{"ABCDEFGHIJKLMNOPQRS ", {0, 0, 0, 2, 0}}, {"A " + gb("＾"), {0, 0, 0, 1, 0}}}),
            run.read("lfb.tmp"));
  EXPECT_TRUE(Has(SnapText(run, "board"), "   1┃ABCDEFGHIJKLMNOPQRS ┃0"));
  EXPECT_TRUE(Has(SnapText(run, "board"), "   2┃A ＾                ┃0"));
}

// The board is written beside lfb.tmp and renamed over it: a link named
// lfb.tmp is replaced, and what it pointed at stays as it was, an endless
// device too (it kept the reader busy for ever); no other file is left.
TEST(BoardE2E, ALinkIsReplacedNotWrittenThrough) {
  for (const char* target : {"target", "/dev/zero"}) {
    e2e::Run run;
    run.write("user.tst", Record("A", 1));
    run.write("target", "kept");
    std::filesystem::create_symlink(target, run.dir() + "/lfb.tmp");
    Nav nav;
    e2e::Result r = run.tutor("vga", shell::Keys({"x<down><enter>", nav.Go(14), "<esc>", nav.Go(22)}));
    ASSERT_EQ(0, r.status) << target << ": " << r.err;
    EXPECT_FALSE(std::filesystem::is_symlink(run.dir() + "/lfb.tmp")) << target;
    EXPECT_EQ(Board({{"A", {1, 0, 0, 0, 0}}}), run.read("lfb.tmp")) << target;
    EXPECT_EQ("kept", run.read("target")) << target;
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(run.dir())) files.push_back(e.path().filename());
    std::sort(files.begin(), files.end());
    EXPECT_EQ((std::vector<std::string>{"lfb.tmp", "target", "user.tst"}), files) << target;
  }
}

// A board that cannot be written (here past the file-size limit) says so,
// its reason on standard error, and is tried again after a key; nothing of
// it is left behind. Leaving still saves the record.
TEST(BoardE2E, ABoardThatCannotBeWrittenSaysSo) {
  e2e::Run run;
  std::string learners;
  for (int i = 0; i < 500; ++i) learners += Record("L" + std::to_string(i), i);
  run.write("user.tst", learners);
  run.file_size_limit = 64 << 10;   // the board takes 156 bytes a learner
  Nav nav;
  e2e::Result r = run.tutor("vga", shell::Keys({"x<down><down><enter>", nav.Go(15), nav.Go(14), "x", "<close>"}));
  EXPECT_EQ(0, r.status) << r.err;
  const std::string once = "Error: Write Protected of diskette!\nPress any key to retry!";
  EXPECT_EQ(once + once, r.out);
  const std::string why = "tutor: lfb.tmp: File too large\n";
  EXPECT_EQ(why + why, r.err);
  learners.replace(31 + 21, 10, std::string(10, '\0'));   // L1's reset, saved
  EXPECT_TRUE(learners == run.read("user.tst"));
  for (const auto& e : std::filesystem::directory_iterator(run.dir()))
    EXPECT_NE(0u, e.path().filename().string().rfind("lfb.tmp", 0)) << e.path() << " left behind";
}

// The personal record shows the scores in memory; "初始化个人纪录" zeroes them
// there and the next save writes the zeros. Each display's record window is
// a golden screen.
class PersonalRecord : public ::testing::TestWithParam<shell::Display> {};

TEST_P(PersonalRecord, ShowResetAndSave) {
  const std::string d = GetParam().name;
  e2e::Run run;
  run.write("user.tst", Record("A", 1, 2, 3, 4, 5) + Record("B", 6));
  Nav nav;
  const std::string keys = shell::Keys({"x<down><enter>", nav.Go(13), Snap(run, "record"), "x", nav.Go(15),
                                         nav.Go(13), Snap(run, "zeros"), "<enter>", nav.Esc(), Snap(run, "closed"),
                                         nav.Go(22)});
  e2e::Result r = run.tutor(d, keys);
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_TRUE(e2e::matches_golden("record-" + d + ".txt", SnapText(run, "record")));
  const std::string zeros = SnapText(run, "zeros");
  for (const char* v : {"\t1\n", "\t2\n", "\t3\n", "\t4\n", "\t5\n"}) EXPECT_FALSE(Has(zeros, v)) << v;
  EXPECT_TRUE(Has(SnapText(run, "closed"), "\t0\t15\t您的个人纪录\n")) << "the title bar turns inactive";
  EXPECT_EQ(Record("A") + Record("B", 6), run.read("user.tst"));
}

INSTANTIATE_TEST_SUITE_P(Displays, PersonalRecord, ::testing::ValuesIn(shell::kDisplays), shell::DisplayName);

// "初始化用户表" empties the file at once; the learner stays logged in and the
// next save appends the record. Of two records with one name the first is
// saved.
TEST(RegisterE2E, EmptyingAndDuplicateNames) {
  e2e::Run run;
  run.write("user.tst", Record("A", 1) + Record("B", 2) + Record("A", 3));
  Nav nav;
  e2e::Result r = run.tutor("vga", "x<down><down><down><enter>" + nav.Go(22));
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ(Record("A", 3) + Record("B", 2) + Record("A", 3), run.read("user.tst"));

  Nav nav2;
  const std::string empty = "x<down><down><enter>" + nav2.Go(16);
  r = run.tutor("vga", empty);   // ends when the keys run out, right after
  EXPECT_EQ(3, r.status);
  EXPECT_EQ("", run.read("user.tst"));
  run.write("user.tst", Record("A", 1) + Record("B", 2));
  r = run.tutor("vga", shell::Keys({empty, nav2.Go(22)}));
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ(Record("B", 2), run.read("user.tst"));
}

// Re-login: Esc in the list comes back to the menu with the same learner;
// picking another drops the first one's unsaved changes.
TEST(RegisterE2E, ReLogin) {
  const std::string file = Record("A", 5, 5, 5, 5, 5) + Record("B", 1, 1, 1, 1, 1);
  const struct {
    const char* what;
    std::string pick;
    std::string file_after;
  } cases[] = {
      {"Esc keeps the learner", "<down><esc>", Record("A") + Record("B", 1, 1, 1, 1, 1)},
      {"another learner", "<down><down><enter>", file},
  };
  for (const auto& c : cases) {
    e2e::Run run;
    run.write("user.tst", file);
    Nav nav;
    e2e::Result r = run.tutor("vga", shell::Keys({"x<down><enter>", nav.Go(15), nav.Go(17), c.pick, nav.Go(13),
                                                  Snap(run, "record"), "x", nav.Go(22)}));
    ASSERT_EQ(0, r.status) << c.what << ": " << r.err;
    EXPECT_EQ(c.file_after, run.read("user.tst")) << c.what;
    const std::string record = SnapText(run, "record");
    EXPECT_EQ(c.pick == "<down><esc>", Has(record, "\t0\n") && !Has(record, "\t1\n")) << c.what;
  }
}

// The sound option: the first item selected on a fresh start; each answer
// and Esc, the sweep playing whenever sound is on after the dialog. After a
// dialog the menu comes back on its item: Enter opens it again.
TEST(OptionsE2E, Sound) {
  const struct {
    const char* what;
    std::string keys;
    int sweeps;
  } cases[] = {
      {"off stays off", "<enter>", 0},
      {"Esc with sound off", "<esc>", 0},
      {"switched on", "<down><enter>", 1},
      {"on, then Esc", "<down><enter><enter><esc>", 2},
      {"on, then off", "<down><enter><enter><up><enter>", 1},
  };
  for (const auto& c : cases) {
    e2e::Run run;
    Nav nav;
    const std::string log = run.dir() + ".out/sound.log";
    e2e::Result r = run.tutor("ega", shell::Keys({"xN<enter>", nav.Go(19), Snap(run, "dialog"), c.keys, nav.Go(22)}),
                              {"--sound-log", log});
    ASSERT_EQ(0, r.status) << c.what << ": " << r.err;
    std::istringstream tones(e2e::read_file(log));
    std::vector<std::string> lines;
    for (std::string l; std::getline(tones, l);) lines.push_back(l);
    EXPECT_EQ(size_t(49 * c.sweeps), lines.size()) << c.what;
    if (!lines.empty()) {
      EXPECT_EQ("tone 100 9", lines[0]) << c.what;
    }
    bool first_selected = false;
    for (const e2e::Cell& cell : shell::Cells(SnapText(run, "dialog")))
      first_selected |= cell.text == "   关     闭   " && cell.colour == 14 && cell.background == 5;
    EXPECT_TRUE(first_selected) << c.what;
  }
}

TEST(OptionsE2E, LevelIsKeptUntilChanged) {
  e2e::Run run;
  Nav nav;
  e2e::Result r = run.tutor("vga", shell::Keys({"xN<enter>", nav.Go(18), Snap(run, "first"), "<down><enter><enter>",
                                                Snap(run, "second"), "<up><esc><enter>", Snap(run, "kept"), "<esc>",
                                                nav.Go(22)}));
  ASSERT_EQ(0, r.status) << r.err;
  auto selected = [&](const std::string& snap) {
    for (const e2e::Cell& c : shell::Cells(SnapText(run, snap)))
      if (c.colour == 14 && c.background == 5) return c.text;
    return std::string("?");
  };
  EXPECT_EQ(" 国标一级汉字 ", selected("first"));
  EXPECT_EQ(" 国标二级汉字 ", selected("second"));
  EXPECT_EQ(" 国标二级汉字 ", selected("kept"));
  EXPECT_TRUE(e2e::matches_golden("level-vga.txt", SnapText(run, "first")));
}

}  // namespace
