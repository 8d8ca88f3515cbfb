// The drills in this process on the headless display: the clock rule, code
// tables a drill must survive, the level ranges over many pages, what a
// committed phrase answers, and how a phrase page ends. String literals are
// GB 2312 bytes, as in the program; the screen-text dump is UTF-8. Runs
// from the menu are end-to-end tests (drills_e2e_test.cpp).
#include "practice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "clearbox.h"
#include "platform/host.h"
#include "screen.h"
#include "szlfile.h"
#include "szlv.h"
#include "tutor_env.h"
#include "screen_text.h"
#include "typing.h"
#include "zlv_tabl.h"
#include "zlv_testing.h"

namespace {

using typing::bundled;
using typing::utf8;

std::vector<e2e::Cell> screen() { return e2e::parse_dump(platform::text_dump()); }

int pixel_row(int text_row) { return (text_row - 1) * 18 + graph_screen.CharTop; }

// A fresh machine with the engine ready, as after a login.
void start(const std::string& display = "vga", const std::string& keys = "") {
  tutor_env::start(display, keys);
  ClearBox(0, 0, int16_t(graph_screen.ScrWide - 1), int16_t(graph_screen.ScrHigh - 1), 1, 15);
  SetZlvColor(0, 15);
  InitZlv();  // loads the bundled table the first time
  InitZlvPara(graph_driver.graph_driver);
  ResetBm();
}

// A code table of our own, loaded in place of the bundled one until the
// test ends.
bool own_table = false;
void load_table(const std::vector<szl::Entry>& entries) {
  own_table = true;
  std::string dir = zlv_testing::fresh_dir("practice-table");
  std::vector<uint8_t> dat = szl::build_dat(entries);
  std::ofstream(dir + "/szl.dat", std::ios::binary).write(reinterpret_cast<const char*>(dat.data()), dat.size());
  zlv_load((dir + "/szl.dat").c_str());
}

// The k-th level-1 character.
std::string level1(int k) { return {char(0xB0 + k / 94), char(0xA1 + k % 94)}; }

// One element on each key b..z, then `more`.
std::vector<szl::Entry> elements_and(std::vector<szl::Entry> more) {
  std::vector<szl::Entry> e;
  for (char k = 'b'; k <= 'z'; k++) e.push_back({std::string(1, k), level1(k - 'b')});
  e.insert(e.end(), more.begin(), more.end());
  return e;
}

// Keys for text, failing the test when the table cannot type it.
std::string keys(const std::string& gb) {
  std::string k = bundled().keys(gb);
  EXPECT_NE("", k) << utf8(gb) << " cannot be typed";
  return k;
}

TEST(DrillClock, ElapsedSecondsAndSpeed) {
  struct Case {
    dos::time start, end;
    long count, k, seconds;
    int16_t speed;
  };
  const Case cases[] = {
      {{0, 8, 0, 0}, {0, 8, 0, 0}, 10, 60, 0, 0},     // no time: no speed
      {{0, 8, 0, 0}, {1, 8, 0, 0}, 10, 60, 60, 10},   // min, hour, hund, sec
      {{0, 8, 0, 0}, {0, 8, 99, 9}, 7, 60, 9, 46},    // truncated, hundredths ignored
      {{59, 9, 0, 50}, {0, 10, 0, 5}, 4, 30, 15, 8},  // across an hour
      {{59, 23, 0, 30}, {0, 0, 0, 30}, 5, 60, 60, 5}, // across midnight
      {{0, 23, 0, 0}, {0, 1, 0, 0}, 20, 30, 7200, 0},
  };
  for (const Case& c : cases) {
    long s = ElapsedSeconds(c.start, c.end);
    EXPECT_EQ(c.seconds, s) << c.start.ti_hour << ":" << int(c.start.ti_min);
    EXPECT_EQ(c.speed, Speed(c.count, c.k, s));
  }
}

class Drills : public ::testing::Test {
 protected:
  void SetUp() override { start(); }
  void TearDown() override {
    if (own_table) zlv_init();
    own_table = false;
  }
  // Runs GetPage of drill d on `script`, which must end the page or press Esc.
  template <class D>
  int answer(D& d, const std::string& script) {
    platform::push_keys(script);
    return d.GetPage();
  }
};

// ---- element drill ----

TEST_F(Drills, ElementUnderTwoKeysIsAnsweredByEither) {
  const std::string x = level1(100);
  load_table(elements_and({{"c", x}, {"d", x}}));
  Prac_zy d{};
  d.Init();
  for (int i = 0; i < d.wide; i += 2) std::memcpy(d.buf + i, x.data(), 2);
  EXPECT_EQ(1, answer(d, "cbd<esc>"));
  EXPECT_EQ(2, d.count);
}

// A key b..z whose elements do not fit the drill's 200-byte buffer keeps
// to those that do; the listing stops there.
TEST_F(Drills, CrowdedKeyKeepsToTheElementBuffer) {
  std::vector<szl::Entry> crowded;
  for (int k = 0; k < 90; k++) crowded.push_back({"b", level1(200 + k)});
  load_table(elements_and(crowded));
  Prac_zy d{};
  d.Init();
  std::set<std::string> seen;
  for (int page = 0; page < 30; page++) {
    d.SetPage();
    for (int i = 0; i < d.wide; i += 2) seen.insert(std::string(d.buf + i, 2));
  }
  // The key's own element and 65 more fit: 66 records of 3 bytes.
  for (int k = 65; k < 90; k++) EXPECT_EQ(0u, seen.count(level1(200 + k))) << k;
  EXPECT_GT(seen.size(), 30u);
}

// A table the element or phrase drill cannot work with says so and goes
// back to the menu; nothing is scored.
TEST_F(Drills, UnfitTableGivesAMessage) {
  std::vector<szl::Entry> no_q;
  for (const szl::Entry& e : elements_and({{"qq", level1(300)}, {"bb", level1(1) + level1(2)}}))
    if (e.code != "q") no_q.push_back(e);
  std::vector<szl::Entry> phrase_on_k;
  for (szl::Entry e : elements_and({{"kk", level1(301)}})) {
    if (e.code == "k") e.text = level1(10) + level1(11);
    phrase_on_k.push_back(e);
  }
  const struct {
    const char* name;
    std::vector<szl::Entry> table;
    bool phrases;
    const char* message;
  } cases[] = {
      {"key without elements", no_q, false, "码表的 q 键没有字元。"},
      {"key with a phrase only", phrase_on_k, false, "码表的 k 键没有字元。"},
      {"no phrases", elements_and({{"a", level1(1) + level1(2)}}), true, "码表中没有可以练习的词组。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    start("vga", "x");
    load_table(c.table);
    user.zylx = user.czlx = 7;
    if (c.phrases) Prac_cz().Play();
    else Prac_zy().Play();
    auto cells = screen();
    e2e::Result r;
    r.cells = cells;
    EXPECT_NE(nullptr, r.find(utf8(c.message)));
    EXPECT_NE(nullptr, r.find(utf8("按任意键继续。")));
    EXPECT_EQ(nullptr, r.find(utf8("练习：  F1"))) << "no drill window";
    EXPECT_EQ(7, user.zylx);
    EXPECT_EQ(7, user.czlx);
  }
}

// ---- single-character drill ----

TEST_F(Drills, CharacterLevelsDrawOnlyTheirRange) {
  for (int level : {0, 1}) {
    Prac_dz::level = level;
    Prac_dz d{};
    d.Init();
    bool level2 = false;
    for (int page = 0; page < 300; page++) {
      d.SetPage();
      for (int i = 0; i < d.wide; i += 2) {
        unsigned v = uint8_t(d.buf[i]) << 8 | uint8_t(d.buf[i + 1]);
        ASSERT_GE(v, 0xB0A1u);
        ASSERT_LE(v, level ? 0xF7FEu : 0xD7F9u);
        ASSERT_FALSE(v >= 0xD7FA && v <= 0xD7FE) << std::hex << v;
        ASSERT_GE(v & 0xFF, 0xA1u);
        ASSERT_LE(v & 0xFF, 0xFEu);
        level2 |= v >= 0xD8A1;
      }
    }
    EXPECT_EQ(level == 1, level2) << level;
  }
  Prac_dz::level = 0;
}

// A committed phrase answers the items it matches one after the other,
// but never with the trail byte of one character and the lead byte of the
// next.
TEST_F(Drills, CharacterPhraseAnswersWholeCharactersOnly) {
  // A two-character phrase whose first trail byte and second lead byte
  // make a character too.
  std::string across;
  for (const std::string& t : bundled().phrases())
    if (t.size() == 4 && uint8_t(t[1]) >= 0xB0 && uint8_t(t[1]) <= 0xF7 && !bundled().keys(t).empty()) {
      across = t;
      break;
    }
  ASSERT_NE("", across) << "no phrase to try";
  const std::string straddle = across.substr(1, 2);
  const struct {
    const char* name;
    std::string items;
    int count;
  } cases[] = {{"both characters", across + across, 2}, {"a pair across characters", straddle + across, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    start();
    Prac_dz d{};
    d.Init();
    d.SetPage();
    std::memcpy(d.buf, c.items.data(), 4);
    EXPECT_EQ(1, answer(d, keys(across) + "<esc>"));
    EXPECT_EQ(c.count, d.count);
  }
}

// ---- phrase drill ----

TEST_F(Drills, PhrasePagesHoldWholePhrasesWithinTheLine) {
  Prac_cz d{};
  d.Init();
  d.SetPage();
  // Drawn again from the same seed, the page is the phrases drawn until
  // the first one that does not fit.
  std::vector<std::string> drawn;
  Prac_cz again{};
  again.Init();
  for (int i = 0;;) {
    char p[41];
    do again.GetCZ(p);
    while (!p[0]);
    drawn.push_back(p);
    if (i + int(std::strlen(p)) + 1 > d.wide) break;
    i += int(std::strlen(p)) + 1;
  }
  std::string line;
  for (size_t k = 0; k + 1 < drawn.size(); k++) line += drawn[k] + std::string(1, '\0');
  if (int(line.size()) < d.wide) line += '\0';
  EXPECT_EQ(line, std::string(d.buf, line.size()));
  std::string shown;
  for (size_t k = 0; k + 1 < drawn.size(); k++) shown += drawn[k] + " ";
  EXPECT_EQ(utf8(shown), screen_text::row(screen(), pixel_row(d.top), 6, 5 + int(shown.size())));

  for (int page = 0; page < 50; page++) {
    d.SetPage();
    int i = 0;
    while (i < d.wide && d.buf[i]) {
      size_t len = std::strlen(d.buf + i);
      ASSERT_GE(len, 4u);
      ASSERT_EQ(0u, len % 2);
      i += int(len) + 1;
    }
    ASSERT_LE(i, d.wide);
  }
}

}  // namespace
