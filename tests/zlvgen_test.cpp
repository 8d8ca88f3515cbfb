// The Zelvan rules on a small decomposition fixture, and the bundled table.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <string>

#include "e2e.h"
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

// The codes the tutorial sections quote must be the table's.
TEST(BundledTable, TutorialExamplesMatchTheTable) {
  const std::pair<const char*, const char*> quoted[] = {
      {"好", "zzbg"},   {"好", "zz"},    {"一", "bbb"},   {"中", "lvh"},   {"国", "ifsb"},
      {"天", "hdt"},    {"安", "uzcp"},  {"门", "vkf"},   {"人", "rqe"},   {"民", "yxbd"},
      {"政", "fnqb"},   {"府", "spsi"},  {"中国", "lvif"}, {"天安门", "huvk"},
      {"人民政府", "ryfs"}, {"中华人民共和国", "lmri"}};
  std::set<std::pair<std::string, std::string>> have;
  for (const auto& e : bundled()) {
    std::string utf8;
    ASSERT_TRUE(szl::gb_to_utf8(e.text, utf8));
    have.insert({utf8, e.code});
  }
  for (const auto& [text, code] : quoted) EXPECT_TRUE(have.count({text, code})) << text << " " << code;
}

}  // namespace
