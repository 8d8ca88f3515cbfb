// The text reader on the bundled help file and on help files of our own:
// every section, scrolling by line and by page, short and missing sections,
// empty and overlong lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell_e2e.h"
#include "typing.h"

namespace {

using shell::Nav;
using shell::Snap;
using shell::SnapText;
using typing::gb;
using typing::utf8;

// Line i (from 0) of section `code` of a sectioned file, as the reader shows
// it: UTF-8, padded to 76 columns.
std::string Line(const std::string& file, int code, int i) {
  const std::string mark = "#" + std::to_string(code);
  size_t at = file.find(mark) + mark.size();
  const std::string text = file.substr(at, file.find('^', at) - at);
  size_t from = 0;
  for (int k = 0; k < i && from != std::string::npos; ++k) {
    from = text.find("\r\n", from);
    if (from != std::string::npos) from += 2;
  }
  std::string line = from == std::string::npos ? "" : text.substr(from, text.find("\r\n", from) - from);
  line.resize(76, ' ');
  return utf8(line);
}

std::string Blank() { return std::string(76, ' '); }
std::string Padded(const std::string& utf8_ascii) { return utf8_ascii + std::string(76 - utf8_ascii.size(), ' '); }

constexpr int kSections[9] = {1, 2, 3, 4, 5, 6, 7, 20, 21};  // items of sections 0 to 8

// Each section of the bundled help.hlp opens on its first lines; section 0
// is the golden screen of each display.
class Help : public ::testing::TestWithParam<shell::Display> {};

TEST_P(Help, EverySectionOpensOnItsFirstLines) {
  const std::string d = GetParam().name;
  e2e::Run run;
  run.copy_data("help.hlp");
  const std::string help = run.read("help.hlp");
  Nav nav;
  std::string keys = "xN<enter>";
  for (int s = 0; s < 9; ++s) keys += nav.Go(kSections[s]) + Snap(run, "s" + std::to_string(s)) + "<esc>";
  keys += nav.Go(22);
  e2e::Result r = run.tutor(d, keys);
  ASSERT_EQ(0, r.status) << r.err;
  for (int s = 0; s < 9; ++s) {
    const auto rows = shell::ReaderRows(SnapText(run, "s" + std::to_string(s)), d);
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(Line(help, s, int(i)), rows[i]) << "section " << s << " row " << i;
  }
  EXPECT_TRUE(e2e::matches_golden("reader-" + d + ".txt", SnapText(run, "s0")));
}

INSTANTIATE_TEST_SUITE_P(Displays, Help, ::testing::ValuesIn(shell::kDisplays), shell::DisplayName);

// A help file of our own in the learner's folder; the reader's window shows
// section 3 (item 4).
std::vector<std::string> Show(const std::string& help, const std::string& keys, int item = 4) {
  e2e::Run run;
  run.write("help.hlp", help);
  Nav nav;
  e2e::Result r =
      run.tutor("vga", shell::Keys({"xN<enter>", nav.Go(item), keys, Snap(run, "page"), "<esc>", nav.Go(22)}));
  EXPECT_EQ(0, r.status) << r.err;
  return shell::ReaderRows(SnapText(run, "page"), "vga");
}

// Forty numbered lines: a row shows "L01" .. "L40".
std::string Numbered() {
  std::string s = "#0zero^#3";
  for (int i = 1; i <= 40; ++i) s += (i < 10 ? "L0" : "L") + std::to_string(i) + (i < 40 ? "\r\n" : "");
  return s + "^#4four^";
}

TEST(ReaderE2E, ScrollByLineAndByPage) {
  const struct {
    const char* keys;
    int top;   // the line shown in the first row
  } cases[] = {
      {"", 1},
      {"<up>", 1},                                   // at the first line: unchanged
      {"<down>", 2},
      {"<down><wait:0><down>", 3},
      {"<down><down><down><wait:0>", 4},             // typed ahead: scrolled together
      {"<down><pgdn>", 2},                           // another key ends the count and is dropped
      {"<down><wait:0><up>", 1},
      {"<pgdn>", 19},                                // a page is the window less two rows
      {"<pgdn><pgdn>", 37},
      {"<pgdn><pgdn><pgdn>", 40},                    // stops with the last line on top
      {"<pgdn><pgdn><pgdn><down><wait:0>", 40},
      {"<pgdn><pgup>", 1},
      {"<down><wait:0><pgup>", 1},                   // near the start: stops at the first line
      {"<f1>a<home><enter><space>", 1},              // other keys do nothing
  };
  for (const auto& c : cases) {
    const auto rows = Show(Numbered(), c.keys);
    ASSERT_EQ(20u, rows.size());
    for (int i = 0; i < 20; ++i) {
      const int line = c.top + i;
      char want[4];
      std::snprintf(want, sizeof want, "L%02d", line);
      EXPECT_EQ(line <= 40 ? Padded(want) : Blank(), rows[size_t(i)]) << c.keys << " row " << i;
    }
  }
}

TEST(ReaderE2E, SectionShapes) {
  const std::string ascii75(75, 'a');
  const struct {
    const char* what;
    std::string help, keys;
    std::vector<std::string> rows;   // the first rows; the rest blank
  } cases[] = {
      {"shorter than the window", "#3one\r\ntwo^", "", {Padded("one"), Padded("two")}},
      {"starting with an empty line", "#3\r\nA\r\n^", "", {Blank(), Padded("A"), Blank()}},
      {"the empty line is a scroll step", "#3\r\nA\r\nB^", "<down>", {Padded("A"), Padded("B")}},
      {"missing", "#0zero^#33x^", "", {}},
      {"at the end of the file without its end mark", "#3end", "", {Padded("end")}},
      {"the first marker of the number counts, even in a text", "#0see #3here^#3there^", "", {Padded("here")}},
      {"a line longer than the window is cut", "#3" + std::string(80, 'b') + "\r\nnext^", "",
       {std::string(76, 'b'), Padded("next")}},
      {"a character that does not fit is left out", "#3" + ascii75 + gb("中") + "\r\nnext^", "",
       {ascii75 + " ", Padded("next")}},
      {"a lead byte without its trail byte shows blank", "#3x\xB0\r\n\xB0y\r\n" + gb("中") + "^", "",
       {Padded("x"), Padded(" y"), utf8(gb("中")) + std::string(74, ' ')}},
  };
  for (const auto& c : cases) {
    const auto rows = Show(c.help, c.keys);
    ASSERT_EQ(20u, rows.size()) << c.what;
    for (size_t i = 0; i < 20; ++i) EXPECT_EQ(i < c.rows.size() ? c.rows[i] : Blank(), rows[i]) << c.what << " row " << i;
  }
}

// A page moved by one line keeps the rows it still shows and draws only the
// one that comes in: the same pixels and text as a page drawn whole.
class Steps : public ::testing::TestWithParam<shell::Display> {};

TEST_P(Steps, OneLineStepsShowWhatAWholePageShows) {
  const std::string d = GetParam().name;
  auto page = [&](const std::string& keys) {
    e2e::Run run;
    run.copy_data("help.hlp");
    Nav nav;
    e2e::Result r = run.tutor(d, shell::Keys({"xN<enter>", nav.Go(1), keys, shell::Shot(run, "page"),
                                              Snap(run, "page"), "<esc>", nav.Go(22)}));
    EXPECT_EQ(0, r.status) << r.err;
    return std::make_pair(shell::ShotPng(run, "page").rgb, SnapText(run, "page"));
  };
  // A page is the window's rows less two: one line less than that at once.
  std::string page_less_one;
  for (size_t i = 0; i + 3 < shell::ReaderRows("", d).size(); ++i) page_less_one += "<down>";
  const auto whole3 = page("<down><down><down><wait:0>"), whole = page(page_less_one + "<wait:0>");
  EXPECT_TRUE(whole3 == page("<down><wait:0><down><wait:0><down><wait:0>")) << "down";
  EXPECT_TRUE(whole == page("<pgdn><up><wait:0>")) << "up";
}

INSTANTIATE_TEST_SUITE_P(Displays, Steps, ::testing::ValuesIn(shell::kDisplays), shell::DisplayName);

}  // namespace
