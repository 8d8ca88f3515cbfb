// The Zelvan rules on a small decomposition fixture, and the bundled table.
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

// The options the fixture is generated with: every part counts as an
// element, and a short layout search.
zlvgen::Options fixture_options() {
  zlvgen::Options opt;
  opt.min_element_use = 1;
  opt.layout_moves = 2000;
  return opt;
}

// The table of the small fixture; every character of it is in the set.
zlvgen::Table generate_small(const zlvgen::Options& opt, std::vector<std::string>* charset_out = nullptr) {
  zlvgen::DecompMap decomp;
  std::vector<zlvgen::Word> dict;
  std::string error;
  EXPECT_TRUE(zlvgen::load_decomp(kFixtures + "decomp-small.txt", decomp, error)) << error;
  EXPECT_TRUE(zlvgen::load_dict(kFixtures + "decomp-small-dict.txt", dict, error)) << error;
  std::vector<std::string> charset;
  std::ifstream in(kFixtures + "decomp-small.txt");
  std::string line;
  while (std::getline(in, line)) charset.push_back(line.substr(0, line.find(':')));
  if (charset_out) *charset_out = charset;
  return zlvgen::generate(decomp, dict, charset, opt);
}

struct Small : ::testing::Test {
  static zlvgen::Table table;
  static std::vector<std::string> charset;
  static void SetUpTestSuite() { table = generate_small(fixture_options(), &charset); }
  static char key(const std::string& element) {
    for (const auto& e : table.elements)
      if (e.shown == element) return e.key;
    ADD_FAILURE() << element << " is not an element";
    return '?';
  }
  // "{女}{子}bg": braces stand for the key of an element.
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
};
zlvgen::Table Small::table;
std::vector<std::string> Small::charset;

TEST_F(Small, RulesGiveTheDocumentedCodes) {
  struct Case {
    const char* ch;
    const char* elements;  // writing order
    const char* code;
  } cases[] = {
      // two elements: keys, identifier (末笔 of 子 横, 左右 -> b), stroke
      // letter (second stroke of 子 竖, last stroke of 女 横 -> g)
      {"好", "女 子", "{女}{子}bg"},
      // 上下 with 末笔 点 (of 林) -> r; 林 second stroke 竖, 木 last 点 -> j
      {"森", "木 林", "{木}{林}rj"},
      // 包围: 末笔 横 -> d; 口 second stroke 折, 门 last stroke 折 -> z
      {"问", "门 口", "{门}{口}dz"},
      // the dot on top is written first
      {"主", "丶 王", "{丶}{王}ee"},
      // three elements: keys and identifier (末笔 横, 独体杂合 -> e)
      {"品", "口 口 口", "{口}{口}{口}e"},
      // more than four: first, second, third and last
      {"器", "口 口 人 口 口", "{口}{口}{人}{口}"},
      // an element: its key, (second, third stroke), (fourth, last stroke)
      {"口", "口", "{口}vb"},
      {"一", "一", "{一}bb"},
      {"日", "日", "{日}vb"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ch);
    const auto& cc = table.chars.at(c.ch);
    std::string elements;
    for (const auto& e : cc.elems) elements += (elements.empty() ? "" : " ") + e;
    EXPECT_EQ(elements, c.elements);
    EXPECT_EQ(cc.full, expand(c.code));
  }
}

TEST_F(Small, EveryCharacterHasAFullCodeAndShortCodesArePrefixes) {
  ASSERT_EQ(table.chars.size(), charset.size());
  std::map<std::string, std::string> first_short;
  for (const auto& c : charset) {
    const auto& cc = table.chars.at(c);
    ASSERT_GE(cc.full.size(), 3u) << c;
    ASSERT_LE(cc.full.size(), 4u) << c;
    for (char l : cc.full) EXPECT_TRUE(l >= 'b' && l <= 'z') << c;
    if (!cc.short_code.empty()) {
      EXPECT_EQ(cc.full.compare(0, cc.short_code.size(), cc.short_code), 0) << c;
      EXPECT_LT(cc.short_code.size(), cc.full.size()) << c;
    }
  }
  // The most frequent character of the fixture has its two-letter prefix.
  EXPECT_EQ(table.chars.at("好").short_code, table.chars.at("好").full.substr(0, 2));
}

TEST_F(Small, PhrasesFollowThePhraseRules) {
  auto full = [](const char* c) { return table.chars.at(c).full; };
  std::map<std::string, std::string> code;
  for (const auto& p : table.phrases) code[p.text] = p.code;
  EXPECT_EQ(code["他们"], full("他").substr(0, 2) + full("们").substr(0, 2));
  EXPECT_EQ(code["他们好"], (std::string{full("他")[0], full("们")[0]} + full("好").substr(0, 2)));
  EXPECT_EQ(code["明日安好"],
            (std::string{full("明")[0], full("日")[0], full("安")[0], full("好")[0]}));
  EXPECT_FALSE(code.count("字")) << "one character is no phrase";
}

TEST_F(Small, TableKeepsTheLimitsAndElementsComeLast) {
  EXPECT_EQ(zlvgen::check_limits(table.entries), std::vector<std::string>{});
  // Within a section the one-letter element entries follow every other
  // entry, and shorter codes come before longer ones, so the reverse lookup
  // meets a character's shortest code first.
  for (size_t i = 1; i < table.entries.size(); ++i) {
    const auto& a = table.entries[i - 1].code;
    const auto& b = table.entries[i].code;
    if (a[0] != b[0] || a[0] == 'a') continue;
    if (a.size() == 1) {
      EXPECT_EQ(b.size(), 1u) << a << " before " << b;
    } else if (b.size() > 1) {
      EXPECT_LE(a.size(), b.size()) << a << " before " << b;
    }
  }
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
// change meant to keep the codes keeps every one of them. The smaller
// budgets turn some phrases away, then every phrase and the three-letter
// short code too.
TEST(ZlvgenSmall, OutputMatchesTheGoldenFiles) {
  struct Budget {
    const char* name;
    int section, reserve;
  } budgets[] = {{"ample", 7600, 300}, {"some-phrases", 24, 0}, {"no-room", 14, 3}};
  const std::string dir = zlv_testing::fresh_dir("zlvgen-golden");
  for (const auto& b : budgets) {
    SCOPED_TRACE(b.name);
    zlvgen::Options opt = fixture_options();
    opt.section_budget = b.section;
    opt.short_reserve = b.reserve;
    zlvgen::Table t = generate_small(opt);
    std::string error;
    ASSERT_TRUE(zlvgen::write_table(t, dir + "/table.txt", error) &&
                zlvgen::write_layout(t, dir + "/layout.txt", error) &&
                zlvgen::write_examples(t, dir + "/examples.txt", error))
        << error;
    for (const char* part : {"table", "layout", "examples"})
      EXPECT_TRUE(e2e::matches_golden(std::string("zlvgen-") + b.name + "-" + part + ".txt",
                                      zlv_testing::read_file(dir + "/" + part + ".txt")));
  }
}

TEST(ZlvgenSmall, GenerationIsDeterministic) {
  zlvgen::DecompMap decomp;
  std::vector<zlvgen::Word> dict;
  std::string error;
  ASSERT_TRUE(zlvgen::load_decomp(kFixtures + "decomp-small.txt", decomp, error));
  ASSERT_TRUE(zlvgen::load_dict(kFixtures + "decomp-small-dict.txt", dict, error));
  std::vector<std::string> charset = {"好", "女", "子", "字", "宀", "安"};
  zlvgen::Options opt;
  opt.min_element_use = 1;
  opt.layout_moves = 500;
  auto a = zlvgen::generate(decomp, dict, charset, opt);
  auto b = zlvgen::generate(decomp, dict, charset, opt);
  ASSERT_EQ(a.entries.size(), b.entries.size());
  for (size_t i = 0; i < a.entries.size(); ++i) {
    EXPECT_EQ(a.entries[i].code, b.entries[i].code);
    EXPECT_EQ(a.entries[i].text, b.entries[i].text);
  }
}

// Splits in writing order, on decompositions written for the purpose: each
// case is one way the decomposition data and the strokes can disagree.
TEST(ZlvgenSplits, ElementsComeInWritingOrder) {
  zlvgen::DecompMap d = {
      {"好", {"a", {"子", "女"}}},    // the parts listed the wrong way round
      {"国", {"s", {"囗", "玉"}}},    // 玉 is written before the box is closed
      {"囗", {"d/t", {"冂", "一"}}},
      {"笑", {"d", {"⺮", "夭"}}},    // ⺮ is 竹 with two strokes that differ
      {"安", {"d", {"宀", "女"}}},    // the stroke data misreads a dot of 宀
      {"字", {"d", {"宀", "子"}}},    // the same misreading, in a trusted character
      {"史", {"d", {"中", "乂"}}},    // no order of its parts fits its strokes
      {"乂", {"rrefr", {"㇒"}}},
  };
  zlvgen::StrokeData data;
  data.strokes = {{"好", "乙丿一乙丨一"}, {"女", "乙丿一"},      {"子", "乙丨一"},
                  {"国", "丨乙一一丨一丶一"}, {"囗", "丨乙一"},  {"冂", "丨乙"},
                  {"一", "一"},           {"玉", "一一丨一丶"}, {"笑", "丿一丶丿一丶丿一一丿丶"},
                  {"竹", "丿一丨丿一丨"},  {"夭", "丿一一丿丶"}, {"宀", "丶丶乙"},
                  {"安", "丶丨乙乙丿一"},   {"字", "丶丨乙乙丨一"}, {"史", "丨乙一丿丶"},
                  {"中", "丨乙一丨"},     {"口", "丨乙一"}};
  for (const auto& [c, st] : data.strokes)
    if (c != "安") data.trusted.insert(c);
  d["中"] = {"lock", {"口", "丨"}};
  std::vector<std::string> charset;
  for (const auto& [c, st] : data.strokes) charset.push_back(c);
  zlvgen::Options opt;
  opt.min_element_use = 1;
  opt.own_elements = 0;
  auto splits = zlvgen::element_splits(d, charset, {}, opt, data);
  struct Case {
    const char* ch;
    const char* elements;
    const char* strokes;  // each element's, as written in the character
    bool regrouped;
  } cases[] = {
      {"好", "女 子", "乙丿一 乙丨一", false},
      {"国", "冂 玉 一", "丨乙 一一丨一丶 一", false},
      {"笑", "竹 夭", "丿一丶丿一丶 丿一一丿丶", false},
      {"安", "宀 女", "丶丶乙 乙丿一", false},
      {"字", "丶 丨 乙 子", "丶 丨 乙 乙丨一", true},
      {"史", "口 丿 丶", "丨乙一 丿 丶", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ch);
    const zlvgen::CharCode& cc = splits.at(c.ch);
    std::string elements, strokes;
    for (size_t i = 0; i < cc.elems.size(); ++i) {
      elements += (i ? " " : "") + cc.elems[i];
      strokes += (i ? " " : "") + cc.elem_strokes[i];
    }
    EXPECT_EQ(elements, c.elements);
    EXPECT_EQ(strokes, c.strokes);
    EXPECT_EQ(cc.regrouped, c.regrouped);
  }
  EXPECT_EQ(splits.at("安").strokes, "丶丶乙乙丿一") << "宀 corrects the misread dot";
  EXPECT_EQ(splits.at("字").strokes, "丶丨乙乙丨一") << "a trusted character keeps its strokes";

  // A character among the most frequent whose split begins with two strokes
  // is an element of its own.
  opt.own_elements = 1;
  std::unordered_map<std::string, long long> weights = {{"字", 20}, {"史", 10}};
  EXPECT_EQ(zlvgen::element_splits(d, charset, weights, opt, data).at("字").elems,
            std::vector<std::string>{"字"});

  // Each element sits in the zone of its own first stroke.
  std::vector<zlvgen::Word> dict = {{"好", 10}, {"国", 5}};
  opt.layout_moves = 2000;
  zlvgen::Table t = zlvgen::generate(d, dict, charset, opt, data);
  std::map<std::string, int> zone;
  for (const auto& e : t.elements) zone[e.shown] = e.family;
  EXPECT_EQ(zone["宀"], zlvgen::kDian);
  EXPECT_EQ(zone["冂"], zlvgen::kShu);
  EXPECT_EQ(zone["竹"], zlvgen::kPie);
  EXPECT_EQ(zone["女"], zlvgen::kZhe);
}

TEST(ZlvgenCommand, RejectsBadStrokeOptions) {
  const std::string bin = std::string(ZLV_BIN_DIR) + "/zlvgen --decomp " + kFixtures +
                          "decomp-small.txt --dict " + kFixtures + "decomp-small-dict.txt";
  const std::string empty = zlv_testing::fresh_dir("zlvgen-no-strokes");
  const struct {
    std::string args;
    int status;
    const char* says;
  } cases[] = {
      {" --rime " + kFixtures + "strokes-dict.txt", 2, "usage"},  // a cross-check of nothing
      {" --strokes " + empty, 1, "no stroke data in"},
      {" --strokes " + kFixtures + "strokes --rime " + empty + "/missing.txt", 1, "cannot open"},
  };
  for (const auto& c : cases) {
    zlv_testing::Ran r = zlv_testing::run(bin + c.args + " --out " + empty);
    EXPECT_EQ(r.status, c.status) << c.args;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << c.args << "\n" << r.out;
  }
  EXPECT_FALSE(std::filesystem::exists(empty + "/zelvan-table.txt"));
}

// ---- the bundled table

std::vector<szl::Entry> bundled() {
  std::vector<szl::Entry> entries;
  std::string error;
  EXPECT_TRUE(szl::read_dat(std::string(ZLV_DATA_DIR) + "/szl.dat", entries, error)) << error;
  return entries;
}

TEST(BundledTable, EveryLevel1And2CharacterHasItsShortestCodeFirst) {
  auto entries = bundled();
  std::map<std::string, std::string> first, shortest;  // GB text -> code
  for (const auto& e : entries) {
    if (e.code[0] == 'a' || e.text.size() != 2) continue;
    first.emplace(e.text, e.code);  // what the reverse lookup finds
    if (e.code.size() < 2) continue;
    auto& s = shortest[e.text];
    if (s.empty() || e.code.size() < s.size()) s = e.code;
  }
  int missing = 0;
  for (int lead = 0xB0; lead <= 0xF7; ++lead)
    for (int trail = 0xA1; trail <= 0xFE; ++trail) {
      if (lead == 0xD7 && trail > 0xF9) continue;
      std::string c{char(lead), char(trail)};
      if (!shortest.count(c)) {
        ++missing;
        continue;
      }
      EXPECT_EQ(first[c], shortest[c]) << "F1 would not show the shortest code";
    }
  EXPECT_EQ(missing, 0);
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

// The codes and splits the tutorial sections quote must be the table's.
TEST(BundledTable, TutorialExamplesMatchTheTable) {
  const std::pair<const char*, const char*> quoted[] = {
      {"好", "xybg"},   {"好", "xy"},    {"一", "bbb"},   {"中", "ivh"},   {"国", "lebd"},
      {"天", "hdt"},    {"安", "wuv"},   {"门", "wkf"},   {"人", "oqe"},   {"民", "zff"},
      {"政", "hpqb"},   {"府", "sosi"},  {"中国", "ivle"}, {"天安门", "hwwk"},
      {"人民政府", "ozhs"}, {"中华人民共和国", "iqol"}};
  std::set<std::pair<std::string, std::string>> have;
  for (const auto& e : bundled()) {
    std::string utf8;
    ASSERT_TRUE(gb2312::to_utf8(e.text, utf8));
    have.insert({utf8, e.code});
  }
  for (const auto& [text, code] : quoted) EXPECT_TRUE(have.count({text, code})) << text << " " << code;

  const std::pair<const char*, const char*> splits[] = {
      {"好", "女 子"},       {"他", "亻 也"},        {"想", "相 心"},       {"要", "西 女"},
      {"问", "门 口"},       {"国", "冂 玉 一"},     {"困", "冂 木 一"},    {"器", "口 口 犬 口 口"},
      {"赢", "亡 口 月 贝 凡"}, {"这", "文 辶"},     {"建", "聿 廴"},       {"凶", "丿 丶 凵"},
      {"笑", "竹 夭"},       {"输", "车 俞"},        {"说", "讠 丶 丿 兄"}, {"谢", "讠 身 寸"}};
  std::map<std::string, std::string> split_of;
  for (const auto& f : records(kData + "zelvan-examples.txt"))
    if (f[0] == "char") split_of[f[1]] = f[2];
  for (const auto& [ch, elements] : splits) EXPECT_EQ(split_of[ch], elements) << ch;
  std::set<std::string> elements;
  for (const auto& f : records(kData + "zelvan-layout.txt"))
    if (f[0] == "key")
      for (const auto& e : words(f[3])) elements.insert(e);
  for (const char* e : {"木", "口", "人", "中", "上", "为", "学", "道", "竹", "西", "止", "车"})
    EXPECT_TRUE(elements.count(e)) << e << " is quoted as an element";
}

// Every worked example of the tutorial: its elements give its strokes one
// after the other, each as the element is written (or as one of the forms
// it takes in other characters), it starts in the zone of its first stroke,
// and its codes are what the rules of the tutorial make of them.
TEST(BundledTable, TutorialExamplesFollowTheRules) {
  const std::string& data = kData;
  const std::vector<std::string> stroke_names = {"一", "丨", "丿", "丶", "乙"};
  const std::vector<std::string> zone_names = {"横", "竖", "撇", "点", "折"};
  const std::vector<std::string> shape_names = {"左右", "上下", "包围", "独体杂合"};
  auto index = [](const std::vector<std::string>& v, const std::string& x) {
    return int(std::find(v.begin(), v.end(), x) - v.begin());
  };
  std::map<std::string, std::string> key_of;  // element -> key
  std::map<char, int> zone_of;
  for (const auto& f : records(data + "zelvan-layout.txt"))
    if (f[0] == "key" && f.size() == 4) {
      zone_of[f[1][0]] = index(zone_names, f[2]);
      for (const auto& e : words(f[3])) key_of[e] = f[1];
    }
  std::map<std::string, std::vector<std::string>> forms;  // element -> its strokes
  for (const auto& f : records(data + "zelvan-examples.txt")) {
    if (f[0] != "element") continue;
    ASSERT_EQ(f.size(), 4u);
    EXPECT_EQ(key_of[f[1]], f[2]) << f[1];
    forms[f[1]] = words(f[3]);
  }
  auto letter = [](int row, int column) { return char('b' + 5 * row + column); };
  int checked = 0;
  for (const auto& f : records(data + "zelvan-examples.txt")) {
    if (f[0] != "char") continue;
    ASSERT_EQ(f.size(), 10u);
    SCOPED_TRACE(f[1]);
    std::vector<std::string> elems = words(f[2]), groups = words(f[9]);
    ASSERT_EQ(elems.size(), groups.size());
    std::string joined;
    for (const auto& g : groups) joined += g;
    EXPECT_EQ(joined, f[8]) << "the elements' strokes make the character's";
    std::vector<int> st;
    for (const auto& s : zlvgen::utf8_chars(f[8])) st.push_back(index(stroke_names, s));
    ASSERT_FALSE(st.empty());
    for (size_t i = 0; i < elems.size(); ++i) {
      const auto& own = forms[elems[i]];
      if (elems.size() > 1) {
        EXPECT_TRUE(std::count(own.begin(), own.end(), groups[i])) << elems[i] << " " << groups[i];
      }
      ASSERT_TRUE(key_of.count(elems[i])) << elems[i];
    }
    EXPECT_EQ(zone_of[key_of[elems[0]][0]], st[0]) << "the first key is in the first stroke's zone";
    EXPECT_EQ(f[4], zone_names[st.back()]) << "the last stroke";
    auto stroke = [&](const std::vector<int>& v, int i) {
      if (i < 0) return v.back();
      return size_t(i) < v.size() ? v[i] : 0;  // a stroke that is not there counts as 横
    };
    auto strokes_of = [&](const std::string& g) {
      std::vector<int> v;
      for (const auto& s : zlvgen::utf8_chars(g)) v.push_back(index(stroke_names, s));
      return v;
    };
    char ident = letter(st.back(), index(shape_names, f[3]));
    std::string code;
    if (elems.size() >= 4) {
      for (size_t i : {size_t(0), size_t(1), size_t(2), elems.size() - 1}) code += key_of[elems[i]];
    } else if (elems.size() == 3) {
      for (const auto& e : elems) code += key_of[e];
      code += ident;
    } else if (elems.size() == 2) {
      code = key_of[elems[0]] + key_of[elems[1]] + ident +
             letter(stroke(strokes_of(groups[1]), 1), stroke(strokes_of(groups[0]), -1));
    } else {
      code = key_of[elems[0]] + letter(stroke(st, 1), stroke(st, 2)) + letter(stroke(st, 3), stroke(st, -1));
    }
    EXPECT_EQ(f[6], code);
    if (f[7] != "-") {
      EXPECT_TRUE(f[7].size() == 2 || f[7].size() == 3) << f[7];
      EXPECT_EQ(f[6].compare(0, f[7].size(), f[7]), 0) << f[7] << " is not a prefix of " << f[6];
    }
    ++checked;
  }
  EXPECT_GE(checked, 40);
}

}  // namespace
