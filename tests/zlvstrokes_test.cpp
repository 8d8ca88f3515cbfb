// Stroke classes from median lines, the stroke dictionary reader, and the
// figures of zlvstrokes on the small fixtures.
#include <gtest/gtest.h>

#include "zlv_testing.h"
#include "zlvgen.h"
#include "zlvstrokes.h"

namespace {

const std::string kFixtures = std::string(ZLV_SOURCE_DIR) + "/tests/fixtures/";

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
  for (const auto& c : cases) EXPECT_EQ(zlvgen::classify_stroke(c.median), c.stroke) << c.what;
}

TEST(StrokeData, MediansAreReadFromTheJson) {
  std::vector<zlvgen::Median> ms;
  ASSERT_TRUE(zlvgen::parse_medians(
      R"({"strokes": ["M 1 2 Z"], "medians": [[[121, 393], [920, 401]], [[5, -24], [6.5, 7]]]})", ms));
  ASSERT_EQ(ms.size(), 2u);
  ASSERT_EQ(ms[1].size(), 2u);
  EXPECT_EQ(ms[0][1].x, 920);
  EXPECT_EQ(ms[1][0].y, -24);
  EXPECT_EQ(ms[1][1].x, 6.5);
  EXPECT_FALSE(zlvgen::parse_medians(R"({"strokes": []})", ms));
  EXPECT_FALSE(zlvgen::parse_medians(R"({"medians": [[[1, 2]]})", ms)) << "unclosed";

  auto st = zlvgen::load_stroke_data(kFixtures + "strokes", {"一", "十", "口", "无"});
  EXPECT_EQ(st, (std::map<std::string, std::string>{{"一", "一"}, {"十", "一丨"}, {"口", "丨乙一"}}));
}

TEST(StrokeData, DictionaryKeepsEverySequenceOnce) {
  std::map<std::string, std::vector<std::string>> d;
  std::string error;
  ASSERT_TRUE(zlvgen::load_stroke_dict(kFixtures + "strokes-dict.txt", d, error)) << error;
  EXPECT_EQ(d.size(), 6u) << "header lines and a two-letter key are not entries";
  EXPECT_EQ(d["口"], std::vector<std::string>{"丨乙一"});
  EXPECT_EQ(d["日"], std::vector<std::string>{"丨乙一一"});
  EXPECT_EQ(d["木"], (std::vector<std::string>{"一丨丿丶", "一丨丿丨"}));
  EXPECT_EQ(d["好"], std::vector<std::string>{"乙丿一乙丨一"}) << "a third column is left out";
  EXPECT_FALSE(zlvgen::load_stroke_dict(kFixtures + "missing.txt", d, error));
  EXPECT_NE(error.find("cannot open"), std::string::npos);
}

// The fixture's 日 starts with a 横 on purpose: its code starts on a key of
// the 竖 zone, so it is outside; it carries all the fixture's weight.
TEST(Zlvstrokes, FiguresOfTheFixtureTable) {
  const std::string bin = std::string(ZLV_BIN_DIR) + "/zlvstrokes";
  const std::string golden = std::string(ZLV_SOURCE_DIR) + "/tests/golden/";
  zlv_testing::Ran r = zlv_testing::run(bin + " --strokes " + kFixtures + "strokes --rime " + kFixtures +
                        "strokes-dict.txt --decomp " + kFixtures + "decomp-small.txt --dict " +
                        kFixtures + "decomp-small-dict.txt --table " + golden +
                        "zlvgen-ample-table.txt --layout " + golden + "zlvgen-ample-layout.txt");
  EXPECT_EQ(r.status, 0) << r.out;
  for (const char* line : {
           "stroke data: 4 of 6763 characters\n",
           "  characters with one sequence there:   3 of 4 (75.00 %); strokes 90.00 %\n",
           "  the most frequent characters that differ (ours/the dictionary's last):\n"
           "    日 一乙一一/丨乙一一\n",
           "  by frequency 0.00 %; characters 3 of 4\n",
           "  level-1 characters of the 1000 most frequent outside it: 1\n    日 kvb\n",
           "strokes corrected by the elements of characters not trusted: 0 characters, 0 strokes\n",
           "elements in stroke order, in an order of the decomposition's parts: 4 of 4 characters"
           " (100.00 %)\n",
       })
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  for (const std::string args : {"", " --strokes x --table y", " --strokes"}) {
    r = zlv_testing::run(bin + args);
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_NE(r.out.find("usage"), std::string::npos) << args;
  }
}

}  // namespace
