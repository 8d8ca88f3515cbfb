// Stroke classes from median lines, the stroke dictionary reader, and the
// figures of zlvstrokes on the small fixtures.
#include <gtest/gtest.h>

#include "zlv_testing.h"
#include "zlvgen.h"
#include "zlvstrokes.h"

namespace {

// Checks the stroke code at three levels: classify_stroke on literal median lines, the readers on
// literal JSON and small fixture files, and the zlvstrokes program run as a subprocess. The
// in-process tests compare returned maps and vectors, while the last test looks for report lines
// in the captured output and checks exit statuses. The tests share no mutable state; what they
// have in common is the fixture directory, whose contents the expected counts and sequences depend
// on, so a fixture edit usually means new figures here.
const std::string kFixtures = std::string(ZLV_SOURCE_DIR) + "/tests/fixtures/";

// The points of a median run in writing order, so direction decides as much as shape: with y
// growing upwards, a falling stroke has decreasing y. Several rows are borderline shapes, such as
// a hook or a brush entry, that must not turn a plain stroke into 折.
TEST(StrokeClass, MedianLinesGiveTheFiveClasses) {
  using zlvgen::Median;
  const struct {
    const char* what;
    Median median;  // y grows upwards
    int stroke;
  } cases[] = {
      {"横", {{100, 500}, {500, 510}, {900, 505}}, zlvgen::kHeng},
      {"提 counts as 横", {{300, 200}, {500, 320}, {650, 420}}, zlvgen::kHeng},
      {"竖", {{500, 800}, {505, 400}, {500, 0}}, zlvgen::kShu},
      {"竖 with the brush's entry", {{470, 820}, {500, 790}, {505, 400}, {500, 0}}, zlvgen::kShu},
      {"竖钩 counts as 竖", {{500, 800}, {505, 300}, {500, 80}, {470, 60}, {400, 110}}, zlvgen::kShu},
      {"撇", {{600, 800}, {500, 600}, {300, 350}}, zlvgen::kPie},
      {"竖撇 sweeps left at its end", {{500, 800}, {500, 500}, {470, 300}, {380, 150}, {250, 60}},
       zlvgen::kPie},
      {"flat 撇", {{700, 800}, {400, 760}, {200, 740}}, zlvgen::kPie},
      {"点", {{400, 700}, {440, 660}, {480, 610}}, zlvgen::kDian},
      {"short steep 点", {{500, 700}, {515, 660}, {530, 620}}, zlvgen::kDian},
      {"捺 counts as 点", {{300, 700}, {500, 450}, {800, 150}}, zlvgen::kDian},
      {"横折", {{200, 700}, {700, 705}, {700, 200}}, zlvgen::kZhe},
      {"竖提 is 折", {{300, 800}, {300, 300}, {450, 400}, {550, 470}}, zlvgen::kZhe},
      {"横钩", {{200, 600}, {750, 610}, {650, 520}, {600, 480}}, zlvgen::kZhe},
      {"撇点", {{500, 800}, {420, 600}, {350, 450}, {550, 300}, {700, 200}}, zlvgen::kZhe},
  };
  // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the label names
  // the row that failed.
  for (const auto& c : cases) EXPECT_EQ(zlvgen::classify_stroke(c.median), c.stroke) << c.what;
}

TEST(StrokeData, MediansAreReadFromTheJson) {
  std::vector<zlvgen::Median> ms;
  // The ASSERTs stop the test before ms is indexed, since a failed parse could leave it too short.
  ASSERT_TRUE(zlvgen::parse_medians(
      R"({"strokes": ["M 1 2 Z"], "medians": [[[121, 393], [920, 401]], [[5, -24], [6.5, 7]]]})", ms));
  ASSERT_EQ(ms.size(), 2u);
  ASSERT_EQ(ms[1].size(), 2u);
  EXPECT_EQ(ms[0][1].x, 920);
  EXPECT_EQ(ms[1][0].y, -24);
  // 6.5 has an exact binary form, so plain equality holds for the double.
  EXPECT_EQ(ms[1][1].x, 6.5);
  EXPECT_FALSE(zlvgen::parse_medians(R"({"strokes": []})", ms));
  EXPECT_FALSE(zlvgen::parse_medians(R"({"medians": [[[1, 2]]})", ms)) << "unclosed";

  auto st = zlvgen::load_stroke_data(kFixtures + "strokes", {"一", "十", "口", "无"});
  // Each stroke class becomes one character of the sequence: 口 is 竖, 横折, 横 and so gives 丨乙一. 无 was
  // asked for but is absent from the result, not mapped to an empty string.
  EXPECT_EQ(st, (std::map<std::string, std::string>{{"一", "一"}, {"十", "一丨"}, {"口", "丨乙一"}}));
}

TEST(StrokeData, DictionaryKeepsEverySequenceOnce) {
  std::map<std::string, std::vector<std::string>> d;
  std::string error;
  ASSERT_TRUE(zlvgen::load_stroke_dict(kFixtures + "strokes-dict.txt", d, error)) << error;
  // The size has to be checked before the lookups below, because operator[] inserts a missing key
  // and would change the count.
  EXPECT_EQ(d.size(), 6u) << "header lines and a two-letter key are not entries";
  EXPECT_EQ(d["口"], std::vector<std::string>{"丨乙一"});
  EXPECT_EQ(d["日"], std::vector<std::string>{"丨乙一一"});
  // Two different sequences for one character are both kept, in this order.
  EXPECT_EQ(d["木"], (std::vector<std::string>{"一丨丿丶", "一丨丿丨"}));
  EXPECT_EQ(d["好"], std::vector<std::string>{"乙丿一乙丨一"}) << "a third column is left out";
  EXPECT_FALSE(zlvgen::load_stroke_dict(kFixtures + "missing.txt", d, error));
  EXPECT_NE(error.find("cannot open"), std::string::npos);
}

// The figures on the small fixture: 大 is the chart's one exception, 安 the
// stroke dictionary's one listed error, and the fixture's median lines of 日
// start with a 横 on purpose (a disagreement of the sources).
TEST(Zlvstrokes, FiguresOfTheFixtureTable) {
  const std::string bin = std::string(ZLV_BIN_DIR) + "/zlvstrokes";
  // The string starts with a space so that it can follow the program path directly; paths are not
  // quoted.
  const std::string sources = " --chart " + kFixtures + "chart-small.txt --decomp " + kFixtures +
                              "decomp-small.txt --dict " + kFixtures + "decomp-small-dict.txt --strokes " +
                              kFixtures + "strokes-small.txt --stroke-fixes " + kFixtures +
                              "stroke-fixes-small.txt";
  const std::string golden = std::string(ZLV_SOURCE_DIR) + "/tests/golden/";
  zlv_testing::Ran r = zlv_testing::run(bin + sources + " --medians " + kFixtures + "strokes --table " +
                                        golden + "zlvgen-ample-table.txt");
  EXPECT_EQ(r.status, 0) << r.out;
  // Each entry is searched for separately, so other report lines may change freely. Most entries
  // end in a newline to pin the whole line end, whereas the frequent figure stops at its semicolon
  // and leaves the rest open. In the 日 line the fixture's median sequence comes before the slash.
  for (const char* line : {
           "characters measured: 65\n",
           "elements: 36, shown by 41 glyphs\n",
           "  elements on their key: 35 of 36 (97.2 %)\n",
           "  exceptions by key: h: 大\n",
           "look-alike and variant groups: 4; over more than one key: 0\n",
           "  all characters: 64 of 65 equal; the others:\n    安 (a listed error)\n",
           "  first key in the zone of the first stroke (the listed errors corrected): 65 of 65\n",
           "  frequent: 3 of 4 agree;",
           "    日 一乙一一/丨乙一一\n",
           "splitting: 31 characters by their parts, 2 (partly) by strokes\n",
           "  families: 5 of 5 uses of a component split as most uses of it (100.00 %)\n",
           "table: 65 of 65 characters under the full code the rules give\n",
       })
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  // Three bad command lines: no arguments, a lone --chart, and a full set of sources whose final
  // --table lacks its value. The last one must get the more specific message, and all three exit
  // with 2.
  for (const std::string args : {std::string(), std::string(" --chart x"), sources + " --table"}) {
    r = zlv_testing::run(bin + args);
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_NE(r.out.find(args.empty() || args == " --chart x" ? "usage" : "needs a value"), std::string::npos)
        << args << r.out;
  }
  // Here the command line is well formed but the medians directory does not exist, which is a
  // failure of the input and exits with 1, not 2.
  r = zlv_testing::run(bin + sources + " --medians " + kFixtures + "missing --table " + golden +
                       "zlvgen-ample-table.txt");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("no median lines in"), std::string::npos) << r.out;
}

}  // namespace
