// The Rime schema and the fcitx5 table that the build writes from the
// bundled code table, typed through the engines' own libraries and
// compared with what the tutor's composer commits for the same keys. Every
// code comes from the table at run time. String literals here are ASCII:
// texts are UTF-8 (the frameworks') or GB 2312 (the tutor's), converted.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "clearbox.h"
#include "gb2312.h"
#include "ime_drivers.h"
#include "szlfile.h"
#include "szlv.h"
#include "tutor_env.h"
#include "zlv_tabl.h"
#include "zlv_testing.h"

namespace fs = std::filesystem;

namespace {

constexpr int kEnginePage = 10;  // candidates on a page of the Rime schema and the fcitx5 table

std::string utf8(const std::string& gb) {
  std::string out;
  if (!gb2312::to_utf8(gb, out)) ADD_FAILURE() << "not GB 2312";
  return out;
}

// The tutor's composer on the headless display, on the bundled szl.dat.
class Tutor {
 public:
  Tutor() {
    tutor_env::start("vga");
    ClearBox(0, 0, 639, 479, 1, 15);
    SetZlvColor(0, 15);
    InitZlv();
  }

  // The outcome of a key script from an empty code (see ime_drivers.h).
  std::string type(const std::string& script) {
    ResetBm();
    std::string out;
    for (const std::string& key : ime::split_keys(script)) {
      char chin[ZLV_COMMIT_SIZE];
      int used = ZLV(keycode(key), chin);
      out += utf8(chin);
      if (!used) out += "{" + ime::key_name(key) + "}";
    }
    return out;
  }

  // The keys that type `gb` with the code F1 shows for it: the code, then
  // "." for each page before the one that shows it and Space or its digit
  // (nothing when the fourth letter commits it). "" when F1 shows no code.
  std::string keys_for(const std::string& gb, int* first_page = nullptr) {
    char code[5];
    fromLMtoZLV(gb.c_str(), int(gb.size()), code);
    if (!code[0]) return "";
    ResetBm();
    char chin[ZLV_COMMIT_SIZE];
    std::string keys;
    for (const char* c = code; *c; c++) {
      ZLV(*c, chin);
      keys += *c;
      if (chin[0]) return chin == gb ? keys : "";
    }
    if (first_page) *first_page = page_num;
    while (true) {
      for (int k = 0; k < page_num; k++) {
        LoadHanzi(chin, k);
        if (chin == gb) return keys + (k == 0 ? std::string("{space}") : std::string(1, char('0' + (k + 1) % 10)));
      }
      if (count + page_num >= num) return "";
      ZLV('.', chin);
      keys += ".";
    }
  }

  // How many candidates the first page of `code` shows, and how many it has.
  std::pair<int, int> first_page(const std::string& code) {
    type(code);
    return {page_num, num};
  }

 private:
  static int keycode(const std::string& key) {
    static const std::map<std::string, int> named = {{"space", ' '}, {"BackSpace", 8}, {"Return", 13}, {"Escape", 27}};
    return key.size() == 1 ? (unsigned char)key[0] : named.at(ime::key_name(key));
  }
};

// The bundled table: texts by code, in candidate order.
struct Table {
  std::map<std::string, std::vector<std::string>> texts;  // code -> GB texts
  Table() {
    std::vector<szl::Entry> entries;
    std::string error;
    if (!szl::read_dat(std::string(ZLV_DATA_DIR) + "/szl.dat", entries, error)) ADD_FAILURE() << error;
    for (const auto& e : entries) texts[e.code].push_back(e.text);
  }
  size_t count(const std::string& code) const {
    auto it = texts.find(code);
    return it == texts.end() ? 0 : it->second.size();
  }
  bool all_chars(const std::string& code) const {
    auto it = texts.find(code);
    return it != texts.end() && std::all_of(it->second.begin(), it->second.end(), [](auto& t) { return t.size() == 2; });
  }
  // The first code of b..z (in code order) for which `want` holds, or "".
  template <class F>
  std::string find(F want) const {
    for (const auto& [code, list] : texts)
      if (code[0] != 'a' && want(code, list)) return code;
    return "";
  }
};

// Texts by frequency, from Debian's jieba word list: a character weighs
// the frequencies of the words it occurs in; a phrase, its own as a word.
struct Frequencies {
  std::unordered_map<std::string, double> chars, words;  // UTF-8
  Frequencies() {
    std::ifstream in(ZLV_JIEBA_DICT);
    EXPECT_TRUE(in) << "cannot read " << ZLV_JIEBA_DICT;
    std::string word;
    double freq;
    std::string rest;
    while (in >> word >> freq) {
      std::getline(in, rest);
      words[word] += freq;
      for (size_t i = 0; i < word.size();) {
        size_t n = (unsigned char)word[i] < 0x80 ? 1 : (unsigned char)word[i] < 0xE0 ? 2 : (unsigned char)word[i] < 0xF0 ? 3 : 4;
        chars[word.substr(i, n)] += freq;
        i += n;
      }
    }
  }
};

// The `n` most frequent single characters (or phrases) of sections b..z,
// the texts F1 can show a code for; GB 2312.
std::vector<std::string> most_frequent(const Table& table, bool phrases, size_t n) {
  static const Frequencies freq;
  std::set<std::string> seen;
  std::vector<std::pair<double, std::string>> ranked;
  for (const auto& [code, list] : table.texts) {
    if (code[0] == 'a') continue;
    for (const std::string& gb : list) {
      if ((gb.size() > 2) != phrases || !seen.insert(gb).second) continue;
      std::string u = utf8(gb);
      const auto& f = phrases ? freq.words : freq.chars;
      auto it = f.find(u);
      if (it != f.end() && it->second > 0) ranked.push_back({it->second, gb});
    }
  }
  std::sort(ranked.begin(), ranked.end(), [](auto& a, auto& b) { return a.first != b.first ? a.first > b.first : a.second < b.second; });
  std::vector<std::string> out;
  for (size_t i = 0; i < ranked.size() && i < n; i++) out.push_back(ranked[i].second);
  return out;
}

// Key cases on codes of each kind found in the table: what the keys show,
// and why Rime and fcitx5 differ from the tutor there ("" where they do not).
struct Case {
  std::string what, keys, rime_differs, fcitx5_differs;
};

void key_cases(const Table& t, Tutor* tutor, std::vector<Case>& cases) {
  // a key with more than a page of elements, all single characters
  std::string many = t.find([&](auto& c, auto& l) { return c.size() == 1 && l.size() > size_t(kEnginePage) && t.all_chars(c); });
  // a code to choose from: two or three letters if the table has one, else one
  std::string choice;
  for (const auto& [c, l] : t.texts)
    if (c[0] != 'a' && c.size() >= 2 && c.size() <= 3 && l.size() >= 3 && t.all_chars(c) && choice.empty()) choice = c;
  if (choice.empty()) choice = many;
  std::string lone2 = t.find([](auto& c, auto& l) { return c.size() == 2 && l.size() == 1; });
  std::string lone4 = t.find([](auto& c, auto& l) { return c.size() == 4 && l.size() == 1; });
  std::string several4 = t.find([](auto& c, auto& l) { return c.size() == 4 && l.size() >= 2; });
  for (const std::string* code : {&many, &lone2, &lone4, &several4})
    ASSERT_FALSE(code->empty()) << "the table lacks a code of a kind the cases need";
  std::string none4, none2;
  for (char c = 'a'; c <= 'z' && none4.empty(); c++)
    if (!t.count(lone4.substr(0, 3) + c)) none4 = lone4.substr(0, 3) + c;
  for (char c = 'a'; c <= 'z' && none2.empty(); c++)
    if (!t.count(lone2.substr(0, 1) + c)) none2 = lone2.substr(0, 1) + c;
  // a code whose first page in the tutor holds fewer than ten of its candidates
  std::string narrow = t.find([&](auto& c, auto& l) {
    if (l.size() <= size_t(kEnginePage)) return false;
    auto [shown, all] = tutor->first_page(c);
    return shown < kEnginePage && all > shown + 1;
  });
  // a wildcard pattern under which a phrase comes before any character
  std::string phrase_first;
  for (const auto& [code, list] : t.texts) {
    if (code.size() != 4 || code[0] == 'a' || list[0].size() == 2) continue;
    std::string prefix = code.substr(0, 3);
    auto first = t.texts.lower_bound(prefix + "a");
    if (first != t.texts.end() && first->first.compare(0, 3, prefix) == 0 && first->second[0].size() > 2) {
      phrase_first = prefix + "/";
      break;
    }
  }
  // the first symbol on a, the first of its code
  std::string symbol;
  for (const auto& [code, list] : t.texts)
    if (code[0] == 'a' && code.size() > 1 && symbol.empty()) symbol = code;
  for (const std::string* code : {&none4, &none2, &phrase_first, &symbol})
    ASSERT_FALSE(code->empty()) << "the table lacks a code of a kind the cases need";

  const std::string kEsc = "Esc drops the code in a desktop input method; the tutor hands Esc to its screen and keeps the code";
  const std::string kEnterFcitx = "fcitx5's table commits the typed letters on Enter (the tutor drops them)";
  const std::string kNotOnPage = "the engines take a digit that names no candidate (the tutor hands it on)";
  const std::string kNoHit = "fcitx5's table takes Space on a code without candidates (the tutor hands it on)";
  const std::string kNoA = "fcitx5's table starts a code only with a letter that has candidates of its own; no code is a lone a";
  const std::string kOtherKey = "fcitx5's table commits the first candidate before a key it does not use";
  const std::string kCommaFirst = "fcitx5's table lets \",\" on the first page through, after committing the first candidate";
  const std::string kPhrases = "the engines' wildcard matches phrases too (the tutor's only characters)";
  const std::string kAlone = "fcitx5's wildcard alone matches every one-letter code (the tutor's matches nothing)";
  const std::string kPages = "pages of the tutor hold as many candidates as fit in 50 columns, the engines' ten";
  cases = {
      {"Space takes the first candidate", choice + "{space}", "", ""},
      {"a digit takes its candidate", choice + "3", "", ""},
      {"0 takes the tenth", many + "0", "", ""},
      {"\".\" turns to the next page", many + ".2", "", ""},
      {"\",\" turns back", many + ".,{space}", "", ""},
      {"Space takes the first of the page shown", many + ".{space}", "", ""},
      {"a fourth letter that leaves one candidate commits it", lone4, "", ""},
      {"a letter after four commits the first and starts a new code", several4 + lone2 + "{space}", "", ""},
      {"a letter after four without candidates starts a new code", none4 + lone2 + "{space}", "", ""},
      {"codes in a row", choice + "2" + lone4 + many + "{space}" + several4 + "{space}" + lone2 + "{space}", "", ""},
      {"Backspace takes back a letter", lone2 + "{BackSpace}{space}", "", ""},
      {"Backspace without a code reaches the program", many + "{BackSpace}{BackSpace}", "", ""},
      {"Enter drops the code", lone2 + "{Return}{space}", "", kEnterFcitx},
      {"Esc while composing", lone2 + "{Escape}{space}", kEsc, kEsc},
      {"a digit without a code reaches the program", "1", "", ""},
      {"a digit that names no candidate", lone2 + "2{space}", kNotOnPage, kNotOnPage},
      {"Space on a code without candidates", none2 + "{space}", "", kNoHit},
      {"an upper-case letter while composing", lone2 + "A{space}", "", kOtherKey},
      {"\",\" on the first page", many + ",{space}", "", kCommaFirst},
      {"a symbol on a", symbol + "{space}", "", kNoA},
      {"a wildcard first", "/" + lone2.substr(1) + "{space}", "", ""},
      {"a wildcard after the first letter", lone2.substr(0, 1) + "/3", "", ""},
      {"a wildcard over codes of phrases", phrase_first + "{space}", kPhrases, kPhrases},
      {"a wildcard alone", "/{space}", "", kAlone},
  };
  // Only a table with such a code shows the pages' difference.
  if (!narrow.empty()) cases.push_back({"a page narrower than ten", narrow + ".{space}", kPages, kPages});
}

// One process holds the tutor's composer, the Rime engine (deployed into
// a scratch user folder) and the fcitx5 table.
class InputMethods : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    tutor = new Tutor;
    table = new Table;
    // Rime merges the defaults of rime-prelude, where installed, into every
    // schema: the shared folder has them, as a user's has.
    fs::path shared = zlv_testing::fresh_dir("rime-shared");
    for (const char* f : {"zelvan.schema.yaml", "zelvan.dict.yaml"}) fs::copy_file(fs::path(ZLV_INPUT_DIR) / "rime" / f, shared / f);
    for (const char* f : {"default.yaml", "key_bindings.yaml", "punctuation.yaml", "symbols.yaml"})
      if (fs::exists(fs::path("/usr/share/rime-data") / f)) fs::copy_file(fs::path("/usr/share/rime-data") / f, shared / f);
    rime = new ime::Rime(shared, zlv_testing::fresh_dir("rime-user"), {"zelvan"});
    fcitx5 = new ime::Fcitx5Table(ZLV_INPUT_DIR "/fcitx5", "zelvan");
  }
  static void TearDownTestSuite() {
    delete fcitx5;
    delete rime;
    delete table;
    delete tutor;
  }
  static Tutor* tutor;
  static Table* table;
  static ime::Rime* rime;
  static ime::Fcitx5Table* fcitx5;

  // The frequent texts typed as F1 shows them, in both engines: how many
  // differ from the tutor, each listed with its reason; a difference with
  // no known reason fails.
  void type_frequent(bool phrases, size_t n, size_t* rime_diffs, size_t* fcitx5_diffs) {
    std::vector<std::string> items = most_frequent(*table, phrases, n);
    EXPECT_EQ(items.size(), n) << "fewer frequent texts with a frequency than asked for";
    *rime_diffs = *fcitx5_diffs = 0;
    for (const std::string& gb : items) {
      int page = 0;
      std::string keys = tutor->keys_for(gb, &page);
      ASSERT_FALSE(keys.empty()) << utf8(gb) << ": F1 shows no code that types it";
      std::string want = tutor->type(keys);
      ASSERT_EQ(want, utf8(gb)) << keys;
      std::string by_rime = rime->simulate("zelvan", keys), by_fcitx5 = fcitx5->type(keys);
      // The one known cause: the tutor fills a page up to 50 columns, so a
      // page of phrases holds fewer than ten and "." pages differently.
      std::string reason = keys.find('.') != std::string::npos && page < kEnginePage
                               ? "pages of the tutor hold fewer than ten candidates here"
                               : "";
      for (auto [engine, got, diffs] : {std::tuple{"Rime", by_rime, rime_diffs}, {"fcitx5", by_fcitx5, fcitx5_diffs}}) {
        if (got == want) continue;
        ++*diffs;
        std::cout << engine << ": " << want << " typed " << keys << " gives " << got << ": "
                  << (reason.empty() ? "NO KNOWN REASON" : reason) << "\n";
        EXPECT_FALSE(reason.empty()) << engine << ": " << want << " typed " << keys << " gives " << got;
      }
    }
  }
};

Tutor* InputMethods::tutor;
Table* InputMethods::table;
ime::Rime* InputMethods::rime;
ime::Fcitx5Table* InputMethods::fcitx5;

TEST_F(InputMethods, FrequentCharactersTypeAsInTheTutor) {
  size_t rime_diffs, fcitx5_diffs;
  type_frequent(false, 3000, &rime_diffs, &fcitx5_diffs);
  std::cout << "3000 characters: Rime differs on " << rime_diffs << ", fcitx5 on " << fcitx5_diffs << "\n";
  EXPECT_EQ(rime_diffs, 0u);
  EXPECT_EQ(fcitx5_diffs, 0u);
}

TEST_F(InputMethods, FrequentPhrasesTypeAsInTheTutor) {
  size_t rime_diffs, fcitx5_diffs;
  type_frequent(true, 2000, &rime_diffs, &fcitx5_diffs);
  std::cout << "2000 phrases: Rime differs on " << rime_diffs << ", fcitx5 on " << fcitx5_diffs << "\n";
}

// An engine's outcome equals the tutor's unless the case names why that
// engine differs; a named difference that no longer shows fails as well, so
// the list stays true.
TEST_F(InputMethods, KeysComposeAsInTheTutor) {
  std::vector<Case> cases;
  ASSERT_NO_FATAL_FAILURE(key_cases(*table, tutor, cases));
  for (const Case& c : cases) {
    std::string want = tutor->type(c.keys);
    for (auto [engine, got, why] : {std::tuple{"Rime", rime->type("zelvan", c.keys), c.rime_differs},
                                    {"fcitx5", fcitx5->type(c.keys), c.fcitx5_differs}}) {
      if (why.empty()) {
        EXPECT_EQ(got, want) << engine << ", " << c.what << ": " << c.keys;
      } else {
        EXPECT_NE(got, want) << engine << ", " << c.what << " no longer differs: " << c.keys;
        std::cout << engine << ", " << c.what << " (" << c.keys << "): tutor " << want << ", " << engine << " "
                  << got << ": " << why << "\n";
      }
    }
  }
}

// The libime model of fcitx5's table engine, beside fcitx5 itself: the key
// cases and the first frequent characters and phrases, typed into an input
// context of fcitx5's D-Bus front end with the table as the user's.
TEST_F(InputMethods, Fcitx5ItselfKeysAsItsModel) {
  if (!ime::Fcitx5Process::available()) GTEST_SKIP() << "fcitx5, fcitx5-table or dbus-daemon is not installed";
  std::vector<Case> cases;
  ASSERT_NO_FATAL_FAILURE(key_cases(*table, tutor, cases));
  std::vector<std::string> scripts;
  for (const Case& c : cases) scripts.push_back(c.keys);
  for (bool phrases : {false, true})
    for (const std::string& gb : most_frequent(*table, phrases, 100)) scripts.push_back(tutor->keys_for(gb));
  ime::Fcitx5Process real(ZLV_INPUT_DIR "/fcitx5", "zelvan", zlv_testing::fresh_dir("fcitx5-process"));
  for (const std::string& keys : scripts) EXPECT_EQ(real.type(keys), fcitx5->type(keys)) << keys;
}

}  // namespace
