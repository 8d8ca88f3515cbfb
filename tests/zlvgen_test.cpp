// The Zelvan rules on a small fixture (chart, decompositions, stroke
// dictionary, words), and the bundled table against its own rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "e2e.h"
#include "gb2312.h"
#include "szlfile.h"
#include "zlv_testing.h"
#include "zlvgen.h"

namespace {

const std::string kFixtures = std::string(ZLV_SOURCE_DIR) + "/tests/fixtures/";

// The fixture's sources; `fixes` adds the stroke fixes fixture.
zlvgen::Sources small_sources(bool fixes = true) {
  zlvgen::SourcePaths p;
  p.chart = kFixtures + "chart-small.txt";
  p.decomp = kFixtures + "decomp-small.txt";
  p.dict = kFixtures + "decomp-small-dict.txt";
  p.strokes = kFixtures + "strokes-small.txt";
  if (fixes) p.stroke_fixes = kFixtures + "stroke-fixes-small.txt";
  zlvgen::Sources s;
  std::string error;
  EXPECT_TRUE(zlvgen::load_sources(p, {}, s, error)) << error;
  return s;
}

// Every character of the decomposition fixture that is not a numbered part.
std::vector<std::string> small_charset() {
  std::vector<std::string> out;
  std::ifstream in(kFixtures + "decomp-small.txt");
  for (std::string line; std::getline(in, line);) {
    std::string c = line.substr(0, line.find(':'));
    if (zlvgen::utf8_chars(c).size() == 1) out.push_back(c);
  }
  return out;
}

zlvgen::Table generate_small(const zlvgen::Sources& s, const zlvgen::ShortList* shorts = nullptr,
                             const zlvgen::Options& opt = {}) {
  return zlvgen::generate(s.decomp, s.chart, s.strokes, s.dict, small_charset(), shorts, opt);
}

struct Small : ::testing::Test {
  static zlvgen::Table table;
  static void SetUpTestSuite() { table = generate_small(small_sources()); }
  static char key(const std::string& glyph) {
    for (const auto& e : table.chart.elements)
      for (const auto& f : e.forms)
        if (f.glyph == glyph) return e.key;
    ADD_FAILURE() << glyph << " is not an element";
    return '?';
  }
  // "{女}{子}ss": braces stand for the key of an element.
  static std::string expand(const std::string& pattern) {
    std::string out;
    for (size_t i = 0; i < pattern.size();) {
      if (pattern[i] == '{') {
        size_t end = pattern.find('}', i);
        out += key(pattern.substr(i + 1, end - i - 1));
        i = end + 1;
      } else {
        out += pattern[i++];
      }
    }
    return out;
  }
  static std::string shown(const zlvgen::CharCode& cc) {
    std::string out;
    for (size_t i = 0; i < cc.elems.size(); ++i)
      out += (i ? " " : "") + table.chart.elements[cc.elems[i]].forms[cc.forms[i]].shown;
    return out;
  }
};
zlvgen::Table Small::table;

TEST_F(Small, RulesGiveTheDocumentedCodes) {
  const struct {
    const char* ch;
    const char* elements;  // writing order, as shown
    const char* shape;
    const char* code;
  } cases[] = {
      // two elements: keys, identification letter (末笔 横, 左右: s), the
      // letter of 女's last stroke and 子's third (横, 横: s)
      {"好", "女 子", "左右", "{女}{子}ss"},
      {"明", "日 月", "左右", "{日}{月}ss"},
      // 包围 is the third column; 门's last stroke is 折, 口's third 横
      {"问", "门 口", "包围", "{门}{口}fz"},
      // three elements: keys and identification letter
      {"品", "口 口 口", "上下", "{口}{口}{口}d"},
      {"森", "木 木 木", "上下", "{木}{木}{木}u"},
      // a full frame: 冂, what it holds, then its closing 横
      {"国", "冂 王 丶 一", "包围", "{冂}{王}{丶}{一}"},
      // 匚: its 横, what it holds, its 竖折; the crossed 撇 and 捺 is 人
      {"区", "一 人 乙", "包围", "{一}{人}{乙}c"},
      // 凵 and 辶 come after what they hold
      {"凶", "人 凵", "包围", "{人}{凵}ly"},
      {"这", "文 辶", "包围", "{文}{辶}io"},
      // a dot set on top is written first
      {"主", "丶 王", "独体杂合", "{丶}{王}gu"},
      // 月 at the foot, its first stroke a 竖, is still 月
      {"肯", "止 月", "上下", "{止}{月}ds"},
      // a part the data numbers, the same elements as 分, is 分
      {"份", "亻 分", "左右", "{亻}{分}qm"},
      // parts that cross: by strokes; four or more: first, second, third, last
      {"器", "口 口 大 丶 口 口", "独体杂合", "{口}{口}{大}{口}"},
      {"想", "木 日 一 心", "上下", "{木}{日}{一}{心}"},
      // an error of the dictionary left uncorrected: 宀 written 丶丨乙 is
      // no form of 宀, so its strokes go one by one
      {"字", "丶 丨 乙 子", "上下", "{丶}{丨}{乙}{子}"},
      // a listed error of the dictionary corrected: 女 ends with a 提 (横)
      {"安", "宀 女", "上下", "{宀}{女}dz"},
      // an element: its key, (third, fourth stroke), (fifth, last stroke)
      {"口", "口", "独体杂合", "{口}ss"},
      {"一", "一", "独体杂合", "{一}ss"},
      {"火", "火", "独体杂合", "{火}rg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ch);
    const auto& cc = table.chars.at(c.ch);
    EXPECT_EQ(shown(cc), c.elements);
    EXPECT_EQ(zlvgen::shape_name(cc.shape), std::string(c.shape));
    EXPECT_EQ(cc.full, expand(c.code));
  }
  EXPECT_FALSE(table.chars.at("好").by_strokes);
  EXPECT_TRUE(table.chars.at("器").by_strokes);
}

TEST_F(Small, KeysFollowTheGridButWhereTheChartSaysOtherwise) {
  EXPECT_EQ(zlvgen::grid_key("一"), 's');
  EXPECT_EQ(zlvgen::grid_key("丨乙一"), 'l');     // 竖, three strokes
  EXPECT_EQ(zlvgen::grid_key("丿一丨丿一丨"), 'q');  // 撇, six strokes: the first column again
  EXPECT_EQ(zlvgen::grid_key("丨乙丶丿一丨一一丶丶丶丶"), 'k');  // twelve: the second
  EXPECT_EQ(key("大"), 'h') << "the chart's exception";
  EXPECT_EQ(zlvgen::grid_key("一丿丶"), 'f');
  EXPECT_EQ(key("亻"), key("人")) << "a variant shares its element's key";
}

TEST_F(Small, PhrasesFollowThePhraseRules) {
  auto full = [](const char* c) { return table.chars.at(c).full; };
  std::map<std::string, std::string> code;
  for (const auto& p : table.phrases) code[p.text] = p.code;
  EXPECT_EQ(code["他们"], full("他").substr(0, 2) + full("们").substr(0, 2));
  EXPECT_EQ(code["他们好"], (std::string{full("他")[0], full("们")[0]} + full("好").substr(0, 2)));
  EXPECT_EQ(code["明日安好"], (std::string{full("明")[0], full("日")[0], full("安")[0], full("好")[0]}));
  EXPECT_FALSE(code.count("字")) << "one character is no phrase";
}

// F1 shows the first entry the reverse lookup meets: each text's first
// entry is the shortest code under which it is the first candidate.
TEST_F(Small, EachTextFirstMeetsItsShortestFirstCandidateCode) {
  EXPECT_EQ(zlvgen::check_limits(table.entries), std::vector<std::string>{});
  std::map<std::string, std::vector<std::string>> under;  // code -> texts in order
  std::map<std::string, std::string> first_entry;
  for (const auto& e : table.entries) {
    if (e.code[0] == 'a') continue;
    under[e.code].push_back(e.text);
    first_entry.emplace(e.text, e.code);
  }
  int checked = 0;
  for (const auto& [text, code] : first_entry) {
    std::string best;
    for (const auto& [c, texts] : under)
      if (texts.front() == text && (best.empty() || c.size() < best.size())) best = c;
    if (best.empty()) continue;
    EXPECT_EQ(code.size(), best.size()) << text << " first under " << code << ", first candidate of " << best;
    ++checked;
  }
  EXPECT_GT(checked, 40);
  EXPECT_EQ(first_entry["一"], std::string(1, key("一"))) << "the key's first element: its letter";
}

// A fixture of its own for 或 (戈 around 口) and for shapes at the borders
// (尚 with ⺌ over 冂, 凡 with 几 around a dot, 朵 with 几 on top, 昼 with
// 尺 over 旦).
struct Borders : ::testing::Test {
  zlvgen::Sources s;
  std::string dir = zlv_testing::fresh_dir("zlvgen-borders");
  void SetUp() override {
    zlv_testing::write_file(dir + "/chart.txt",
                            "elem\ts\t一:一\t-\nelem\tj\t丨:丨\t-\nelem\tq\t丿:丿\t-\nelem\ty\t丶:丶\t-\n"
                            "elem\tz\t乙:乙 乚:乙\t-\nelem\tl\t口:丨乙一\t-\nelem\tg\t戈:一乙丿丶\t-\n"
                            "elem\tt\t几:丿乙\t-\nelem\tg\t木:一丨丿丶\t-\nelem\tl\t小:丨丿丶 ⺌:丨丶丿\t-\n"
                            "elem\tk\t冂:丨乙\t-\nelem\tc\t尸:乙一丿\t-\nelem\tn\t日:丨乙一一\t-\n"
                            "cover\t尸\nframe\t几\n");
    zlv_testing::write_file(dir + "/decomp.txt",
                            "或:str(戓,一)\n戓:st(戈,口)\n尚:st(37737,口)\n37737:d(⺌,冂)\n凡:w(几,丶)\n"
                            "朵:d(几,木)\n昼:sbl(尺,旦)\n尺:stl(尸,㇏)\n旦:d(日,一)\n");
    zlv_testing::write_file(dir + "/strokes.txt",
                            "或\thszhhzpn\n戈\thzpn\n口\tszh\n尚\tsnpszszh\n凡\tpzn\n朵\tpzhspn\n"
                            "昼\tzhpnszhhh\n尺\tzhpn\n日\tszhh\n几\tpz\n木\thspn\n");
    zlv_testing::write_file(dir + "/words.txt", "或 1\n");
    zlvgen::SourcePaths p;
    p.chart = dir + "/chart.txt";
    p.decomp = dir + "/decomp.txt";
    p.dict = dir + "/words.txt";
    p.strokes = dir + "/strokes.txt";
    std::string error;
    ASSERT_TRUE(zlvgen::load_sources(p, {"或", "尚", "凡", "朵", "昼"}, s, error)) << error;
  }
  std::string split(const std::map<std::string, zlvgen::CharCode>& all, const std::string& c) {
    std::string out;
    for (int e : all.at(c).elems) out += (out.empty() ? "" : " ") + s.chart.elements[e].shown();
    return out;
  }
};

// 或 as written: the long 横 of 戈, 口, the 提 under it, then the 斜钩, 撇
// and 点 of 戈. The strokes decide, not where they stand: the 提 and the
// rest of 戈 are written as 戈.
TEST_F(Borders, TheStrokesThatComeNextDecide) {
  auto all = zlvgen::split_all(s.decomp, s.chart, s.strokes, {"或"});
  EXPECT_EQ(split(all, "或"), "一 口 戈");
}

TEST_F(Borders, ShapeFollowsTheFramesAndCovers) {
  auto all = zlvgen::split_all(s.decomp, s.chart, s.strokes, {"尚", "凡", "朵", "昼"});
  const std::pair<const char*, const char*> cases[] = {
      {"尚", "上下"},  // ⺌ over the rest: 冂 is no frame of the whole
      {"凡", "包围"},  // 几 holds the dot
      {"朵", "上下"},  // 几 on top holds nothing
      {"昼", "包围"},  // 尺 over 旦 begins with the cover 尸
  };
  for (const auto& [c, shape] : cases) EXPECT_EQ(zlvgen::shape_name(all.at(c).shape), std::string(shape)) << c;
}

TEST(ZlvgenLimits, CheckFindsBrokenLimits) {
  std::vector<zlvgen::Entry> bad = {{"b", "一"}, {"b", "一二"}, {"bb", ""}};
  std::string twenty_one;
  for (int i = 0; i < 21; ++i) twenty_one += "一";
  bad.push_back({"bbbb", twenty_one});
  for (int i = 0; i < 2700; ++i) bad.push_back({"cccc", "一"});  // 8100 listing bytes
  auto problems = zlvgen::check_limits(bad);
  auto has = [&](const std::string& what) {
    for (const auto& p : problems)
      if (p.find(what) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(has("one-letter code b holds a phrase"));
  EXPECT_TRUE(has("empty text under bb"));
  EXPECT_TRUE(has("phrase longer than 20 characters"));
  EXPECT_TRUE(has("section c lists"));
  EXPECT_TRUE(has("key d has 0 elements"));
}

// The generator's whole output on the fixture, byte for byte, so that a
// change meant to keep the codes keeps every one of them. The small budget
// turns some phrases away.
TEST(ZlvgenSmall, OutputMatchesTheGoldenFiles) {
  const std::string dir = zlv_testing::fresh_dir("zlvgen-golden");
  zlvgen::Sources s = small_sources();
  for (int budget : {8000, 60}) {
    SCOPED_TRACE(budget);
    zlvgen::Options opt;
    opt.section_budget = budget;
    zlvgen::Table t = generate_small(s, nullptr, opt);
    std::string error;
    ASSERT_TRUE(zlvgen::write_table(t, dir + "/table.txt", error) &&
                zlvgen::write_layout(t, dir + "/layout.txt", error) &&
                zlvgen::write_examples(t, dir + "/examples.txt", error) &&
                zlvgen::write_splits(t, dir + "/splits.txt", error) &&
                zlvgen::write_short_list(t, dir + "/short.txt", error))
        << error;
    std::string name = budget == 8000 ? "ample" : "some-phrases";
    for (const char* part : {"table", "layout", "examples", "splits", "short"})
      EXPECT_TRUE(e2e::matches_golden("zlvgen-" + name + "-" + part + ".txt",
                                      zlv_testing::read_file(dir + "/" + part + ".txt")));
  }
}

// A fix of one character's strokes changes that character's codes and the
// phrases that hold it, and nothing else: the chart, the short list and the
// phrases do not move with it.
TEST(ZlvgenSmall, OneStrokeFixChangesOnlyThatCharacter) {
  zlvgen::Table before = generate_small(small_sources(false));
  zlvgen::ShortList shorts;
  for (const auto& [c, cc] : before.chars)
    if (!cc.short_code.empty()) shorts[c] = int(cc.short_code.size());
  before = generate_small(small_sources(false), &shorts);
  zlvgen::Table after = generate_small(small_sources(true), &shorts);
  ASSERT_NE(before.chars.at("安").full, after.chars.at("安").full);
  auto moved = [](const zlvgen::Table& a, const zlvgen::Table& b) {
    std::set<std::pair<std::string, std::string>> x, y, out;
    for (const auto& e : a.entries) x.insert({e.code, e.text});
    for (const auto& e : b.entries) y.insert({e.code, e.text});
    std::set_symmetric_difference(x.begin(), x.end(), y.begin(), y.end(), std::inserter(out, out.end()));
    return out;
  };
  auto changed = moved(before, after);
  EXPECT_FALSE(changed.empty());
  for (const auto& [code, text] : changed)
    EXPECT_NE(text.find("安"), std::string::npos) << code << " " << text << " moved";
  for (const auto& [c, cc] : before.chars)
    if (c != "安") {
      EXPECT_EQ(cc.full, after.chars.at(c).full) << c;
      EXPECT_EQ(cc.short_code, after.chars.at(c).short_code) << c;
    }
}

TEST(ZlvgenChart, BadChartsAreRefusedWithTheLine) {
  const struct {
    const char* text;
    const char* says;
  } cases[] = {
      {"elem\ts\t一:一\t-\nkey\ta\tx\n", ":2: expected key<TAB>letter<TAB>mnemonic"},
      {"elem\ts\t一\t-\n", "a form is glyph[=shown]:strokes"},
      {"elem\ts\t一:一\t-\nelem\td\t十:一x\t-\n", "a form is glyph[=shown]:strokes"},
      {"elem\tj\t一:一\t-\n", "not in the zone of its first stroke"},
      {"elem\ts\t一:一\t-\nelem\ts\t𠂇:一丿\t-\n", "needs a GB 2312 glyph"},
      {"elem\ts\t一:一\t-\nelem\td\t一:一\t-\n", "is a form of 一 already"},
      {"elem\ts\t一:一\t-\nelem\tj\t丨:丨\t-\n", "the stroke 丿 is not an element"},
      {"what\n", "unknown line"},
  };
  const std::string dir = zlv_testing::fresh_dir("zlvgen-chart");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    zlv_testing::write_file(dir + "/chart.txt", c.text);
    zlvgen::Chart chart;
    std::string error;
    EXPECT_FALSE(zlvgen::load_chart(dir + "/chart.txt", chart, error));
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
}

TEST(ZlvgenCommand, RefusesIncompleteOrBadSources) {
  const std::string bin = std::string(ZLV_BIN_DIR) + "/zlvgen";
  const std::string out = zlv_testing::fresh_dir("zlvgen-command");
  const std::string sources = " --chart " + kFixtures + "chart-small.txt --decomp " + kFixtures +
                              "decomp-small.txt --dict " + kFixtures + "decomp-small-dict.txt --strokes " +
                              kFixtures + "strokes-small.txt";
  const struct {
    std::string args;
    int status;
    const char* says;
  } cases[] = {
      {sources, 2, "usage"},  // neither --short nor --new-short
      {sources + " --short a --new-short b", 2, "usage"},
      {" --chart x --new-short " + out + "/s.txt", 2, "usage"},
      {sources + " --stroke-fixes " + out + "/missing.txt --new-short " + out + "/s.txt", 1, "cannot open"},
      {sources + " --short " + kFixtures + "chart-small.txt", 1, "expected character<TAB>2 or 3"},
  };
  for (const auto& c : cases) {
    zlv_testing::Ran r = zlv_testing::run(bin + c.args + " --out " + out);
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << c.args << "\n" << r.out;
  }
  EXPECT_FALSE(std::filesystem::exists(out + "/zelvan-table.txt"));
}

// ---- the bundled table

std::vector<szl::Entry> bundled() {
  std::vector<szl::Entry> entries;
  std::string error;
  EXPECT_TRUE(szl::read_dat(std::string(ZLV_DATA_DIR) + "/szl.dat", entries, error)) << error;
  return entries;
}

// Fields of the tab-separated lines of a data file, comments left out.
std::vector<std::vector<std::string>> records(const std::string& path) {
  std::vector<std::vector<std::string>> out;
  std::istringstream in(zlv_testing::read_file(path));
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f;
    std::istringstream ls(line);
    for (std::string x; std::getline(ls, x, '\t');) f.push_back(x);
    out.push_back(f);
  }
  return out;
}

std::vector<std::string> words(const std::string& s) {
  std::vector<std::string> out;
  std::istringstream in(s);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

const std::string kData = std::string(ZLV_SOURCE_DIR) + "/data/";

TEST(BundledTable, F1ShowsTheShortestCodeThatTypesTheCharacter) {
  std::map<std::string, std::vector<std::string>> under;  // code -> GB texts in order
  std::map<std::string, std::string> first;               // GB text -> what the reverse lookup finds
  std::map<std::string, size_t> shortest;                 // GB text -> its shortest code's length
  for (const auto& e : bundled()) {
    if (e.code[0] == 'a') continue;
    under[e.code].push_back(e.text);
    first.emplace(e.text, e.code);
    auto& n = shortest[e.text];
    if (n == 0 || e.code.size() < n) n = e.code.size();
  }
  std::map<std::string, std::string> best;  // the shortest code that makes it the first candidate
  for (const auto& [code, texts] : under) {
    auto& b = best[texts.front()];
    if (b.empty() || code.size() < b.size()) b = code;
  }
  int missing = 0, never_first = 0;
  for (int lead = 0xB0; lead <= 0xF7; ++lead)
    for (int trail = 0xA1; trail <= 0xFE; ++trail) {
      if (lead == 0xD7 && trail > 0xF9) continue;
      std::string c{char(lead), char(trail)};
      if (!first.count(c)) {
        ++missing;
        continue;
      }
      if (best.count(c)) {
        EXPECT_EQ(first[c].size(), best[c].size()) << first[c] << " " << best[c];
        continue;
      }
      // First under none of its codes (a more frequent one shares them all):
      // its shortest code.
      ++never_first;
      EXPECT_EQ(first[c].size(), shortest[c]);
    }
  EXPECT_EQ(missing, 0);
  EXPECT_LT(never_first, 700);
}

// The key of every element, from the layout; the zone of a key.
struct Keys {
  std::map<std::string, char> of;  // shown glyph -> key
  std::map<std::string, std::string> strokes;
  std::map<std::string, char> grid;  // element -> the key its strokes give
  Keys() {
    for (const auto& f : records(kData + "zelvan-layout.txt"))
      if (f[0] == "elem")
        for (const auto& g : words(f[2])) {
          of[g] = f[1][0];
          if (g == words(f[2]).front()) strokes[g] = f[3], grid[g] = f[4][0];
        }
  }
};

int zone_of(char key) {
  int row, col;
  return zlvgen::grid_cell(key, row, col) ? row : -1;
}

// Every code the rules give from the split, the elements' keys and the
// shape, worked out here again; every split starts in the zone of its
// first stroke and its strokes are the character's.
TEST(BundledTable, EveryCodeFollowsTheRules) {
  Keys keys;
  const std::vector<std::string> shapes = {"左右", "上下", "包围", "独体杂合"};
  std::set<std::pair<std::string, std::string>> have;
  for (const auto& e : bundled()) {
    std::string utf8;
    ASSERT_TRUE(gb2312::to_utf8(e.text, utf8));
    have.insert({utf8, e.code});
  }
  auto nth = [](const std::vector<int>& st, int i) {
    if (i < 0) return st.back();
    return size_t(i) < st.size() ? st[i] : 0;
  };
  size_t checked = 0;
  for (const auto& f : records(kData + "zelvan-splits.txt")) {
    ASSERT_EQ(f.size(), 8u);
    SCOPED_TRACE(f[0]);
    std::vector<std::string> elems = words(f[3]), groups = words(f[4]);
    ASSERT_EQ(elems.size(), groups.size());
    std::string joined;
    for (const auto& g : groups) joined += g;
    std::vector<int> st = zlvgen::families(joined);
    std::vector<char> k;
    for (const auto& e : elems) {
      ASSERT_TRUE(keys.of.count(e)) << e;
      k.push_back(keys.of.at(e));
    }
    EXPECT_EQ(zone_of(k[0]), st[0]) << "the first key is in the zone of the first stroke";
    int shape = int(std::find(shapes.begin(), shapes.end(), f[5]) - shapes.begin());
    ASSERT_LT(shape, 4);
    char ident = zlvgen::grid_letter(st.back(), shape);
    std::string code;
    if (elems.size() >= 4) code = {k[0], k[1], k[2], k.back()};
    else if (elems.size() == 3) code = {k[0], k[1], k[2], ident};
    else if (elems.size() == 2)
      code = {k[0], k[1], ident,
              zlvgen::grid_letter(nth(zlvgen::families(groups[0]), -1), nth(zlvgen::families(groups[1]), 2))};
    else code = {k[0], zlvgen::grid_letter(nth(st, 2), nth(st, 3)), zlvgen::grid_letter(nth(st, 4), nth(st, -1))};
    EXPECT_EQ(f[1], code);
    EXPECT_TRUE(have.count({f[0], f[1]})) << "the table has not " << f[1];
    if (f[2] != "-") {
      EXPECT_EQ(f[1].compare(0, f[2].size(), f[2]), 0);
      EXPECT_TRUE(have.count({f[0], f[2]})) << "the table has not " << f[2];
    }
    ++checked;
  }
  EXPECT_EQ(checked, 6763u);
}

// At most 220 elements; look-alikes and variants on one key; at least 80 %
// of the elements and of their uses in the 3000 most frequent characters
// on the key the grid gives them.
TEST(BundledTable, ChartKeepsItsPromises) {
  Keys keys;
  EXPECT_LE(keys.strokes.size(), 220u);
  size_t groups = 0;
  for (const auto& f : records(kData + "zelvan-layout.txt")) {
    if (f[0] != "group") continue;
    ++groups;
    std::set<char> on;
    for (const auto& g : words(f[1])) on.insert(keys.of.at(g));
    EXPECT_EQ(on.size(), 1u) << f[1];
  }
  EXPECT_GE(groups, 12u);
  size_t follow = 0;
  for (const auto& [e, k] : keys.grid) follow += keys.of.at(e) == k;
  EXPECT_GE(follow * 5, keys.grid.size() * 4) << follow << " of " << keys.grid.size();
  // A use follows when the element is on the key the strokes of the form
  // written there give (月 at the foot of 肯 is written 丨乙一一: not).
  size_t uses = 0, uses_follow = 0;
  for (const auto& f : records(kData + "zelvan-splits.txt")) {
    if (std::stoi(f[7]) > 3000) continue;
    std::vector<std::string> elems = words(f[3]), groups_here = words(f[4]);
    if (elems.size() < 2) continue;
    for (size_t i = 0; i < elems.size(); ++i) {
      ++uses;
      uses_follow += keys.of.at(elems[i]) == zlvgen::grid_key(groups_here[i]);
    }
  }
  EXPECT_GE(uses_follow * 5, uses * 4) << uses_follow << " of " << uses;
}

// What the tutorial says of its examples (拆字规则, 单字取码, 字元布局):
// their shapes, the elements the hard cases share or do not take, and the
// variant forms it teaches by example.
TEST(BundledTable, TutorialClaimsHold) {
  std::map<std::string, std::vector<std::string>> split;
  for (const auto& f : records(kData + "zelvan-splits.txt")) split[f[0]] = f;
  const std::pair<const char*, const char*> shapes[] = {
      {"左右", "好 他 做 树 谢 剧"},
      {"上下", "字 思 意 品 森 尚 常 党 当 向 朵 名 孝 考 差 君 寿"},
      {"包围", "国 问 同 区 凶 这 建 句 司 习 飞 病 起 厅 左 右 在 存 有 灰 尺 层 昼 尽 凡 风 凤 丸 久 "
               "或 式 咸 题 魁 毯 旭 尴 勉 爬 翅 处 反 后 盾"},
      {"独体杂合", "东 乐 史 半 来 夹 乘 坐 果 才 世"},
  };
  for (const auto& [shape, chars] : shapes)
    for (const auto& c : words(chars)) EXPECT_EQ(split.at(c)[5], shape) << c;
  auto holds = [&](const std::string& c, const std::string& element) {
    auto es = words(split.at(c)[3]);
    return std::count(es.begin(), es.end(), element) > 0;
  };
  const std::pair<const char*, const char*> share[] = {
      {"老", "考 孝 教 烤"},       {"分", "份 纷 粉 盼"},       {"告", "靠 造 酷 浩"},
      {"千", "乘 剩 垂"},          {"衣", "农 浓"},             {"七", "东 陈 冻 栋"},
      {"月", "背 肯 育 胃 前"},    {"ソ", "首 关"},             {"人", "区 凶"},
      {"ナ", "在 左"},             {"土", "在"},                {"工", "左"},
      {"戈", "战 或 域"},          {"二", "专"},                {"业", "晋 普 亚"},
      {"八", "甚 勘 堪"},          {"力", "万 厉 敖 傲 熬"},    {"勹", "尔 你 弥"},
      {"小", "当 常 尚"},          {"卜", "卓 桌 版"},          {"干", "择 拌 半 陆 击"},
      {"凵", "陆 击"},             {"口", "吏"},                {"月", "涌 通"},
      {"矢", "失 跌 铁 秩 迭"},
  };
  for (const auto& [element, chars] : share)
    for (const auto& c : words(chars)) EXPECT_TRUE(holds(c, element)) << c << " holds no " << element;
  // Made of two parts' strokes, or not written as the element.
  const std::pair<const char*, const char*> lacks[] = {{"二", "武"}, {"水", "永 泳"}};
  for (const auto& [element, chars] : lacks)
    for (const auto& c : words(chars)) EXPECT_FALSE(holds(c, element)) << c << " holds " << element;
  for (const char* c : {"乘", "剩", "垂"}) EXPECT_EQ(words(split.at(c)[3]).front(), "千") << c;
  // 字元布局's variant forms: each example holds the element written so.
  const struct {
    const char* element;
    const char* strokes;
    const char* chars;
  } forms[] = {
      {"西", "一丨乙丨丨一", "要 票 腰"},   {"老", "一丨一丿", "考 孝 教"},
      {"雨", "一丶乙丨丶丶丶丶", "雪 需 雷"}, {"丰", "一一丨一", "表 素 责 麦 敖"},
      {"丰", "一一一丿", "春 奉 泰"},       {"卜", "丨一", "卓 桌 贞"},
      {"足", "丨乙一丨一丨一", "路 跑 跟"}, {"小", "丨丶丿", "当 常 尚 党 光"},
      {"水", "丨丶一丿丶", "康 录 泰"},     {"止", "丨一丿丶", "是 定 提"},
      {"四", "丨乙丨丨一", "罗 置 德"},     {"竹", "丿一丶丿一丶", "等 笑 第"},
      {"人", "丿丶", "个 会 区 凶 风"},     {"勹", "丿乙", "色 角 危 负 你 尔 弥"},
      {"牛", "丿一丨一", "物 特 牧"},       {"月", "丨乙一一", "背 肯 育 胃 前 有"},
      {"爪", "丿丶丶丿", "受 爱 采"},       {"手", "丿一一丿", "看 拜"},
      {"羊", "丶丿一一一丿", "着 养 差"},   {"羊", "丶丿一一丨一", "美 盖"},
      {"辛", "丶一丶丿一一丿", "辩 辣"},    {"冫", "丶丶", "冬 寒 尽"},
      {"衣", "丿乙丿丶", "表 农 哀"},       {"巾", "一丨乙丨", "师 佩"},
      {"己", "乙乙", "危 犯 卷"},           {"疋", "乙丨一丨一", "疏 蔬"},
      {"又", "乙丶", "予 矛 勇 通"},
  };
  for (const auto& f : forms)
    for (const auto& c : words(f.chars)) {
      auto es = words(split.at(c)[3]), st = words(split.at(c)[4]);
      bool found = false;
      for (size_t i = 0; i < es.size(); ++i) found |= es[i] == f.element && st[i] == f.strokes;
      EXPECT_TRUE(found) << c << " holds no " << f.element << " written " << f.strokes;
    }
  // The elements 字元布局 shows the grid with, on the keys it gives them.
  Keys keys;
  for (const char* e : {"口", "子", "竹", "一", "丨", "丿", "丶", "乙", "黑"})
    EXPECT_EQ(keys.of.at(e), keys.grid.at(e)) << e;
}

// Characters that begin alike have one shape where the tutorial's rule
// gives them one: a frame that is always the first division (疒 门 走 气),
// 几 holding what follows (凡 风 as 凤, only 朵 剁 with 几 on top), the
// three strokes of 小 on top (尚 as 常: never 包围).
TEST(BundledTable, ShapeFamiliesAgree) {
  std::map<std::string, std::set<std::string>> shapes;  // first element and its strokes -> shapes
  std::map<std::string, std::vector<std::string>> members;
  for (const auto& f : records(kData + "zelvan-splits.txt")) {
    auto es = words(f[3]), st = words(f[4]);
    if (es.size() < 2) continue;
    std::string first = es[0] + st[0];
    if (first == "几丿乙" && (f[0] == "朵" || f[0] == "剁")) continue;
    shapes[first].insert(f[5]);
    members[first].push_back(f[0]);
  }
  for (const char* first : {"疒丶一丿丶一", "门丶丨乙", "走一丨一丨一丿丶", "气丿一一乙", "几丿乙"}) {
    SCOPED_TRACE(first);
    EXPECT_GE(members[first].size(), 8u);
    EXPECT_EQ(shapes[first], std::set<std::string>{"包围"});
  }
  EXPECT_GE(members["小丨丶丿"].size(), 10u);
  EXPECT_FALSE(shapes["小丨丶丿"].count("包围"));
  EXPECT_FALSE(shapes["小丨丶丿"].count("独体杂合"));
}

// Every worked example of the tutorial is a character of the splits file
// with the same split and codes, and each of its codes stands in the table.
TEST(BundledTable, TutorialExamplesAreTheTables) {
  std::map<std::string, std::vector<std::string>> split;
  for (const auto& f : records(kData + "zelvan-splits.txt")) split[f[0]] = f;
  int checked = 0;
  for (const auto& f : records(kData + "zelvan-examples.txt")) {
    if (f[0] != "char") continue;
    ASSERT_EQ(f.size(), 10u);
    SCOPED_TRACE(f[1]);
    const auto& s = split.at(f[1]);
    EXPECT_EQ(f[2], s[3]);
    EXPECT_EQ(f[3], s[5]);
    EXPECT_EQ(f[6], s[1]);
    EXPECT_EQ(f[7], s[2]);
    EXPECT_EQ(f[9], s[4]);
    ++checked;
  }
  EXPECT_GE(checked, 60);
}

}  // namespace
