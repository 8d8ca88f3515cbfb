// The three drills on the real program, from the menu: pages on every
// display, answers typed with the bundled table's codes, F1, Esc, the
// speed for a known time, the best score and its saving at "退出".
//
// A page is random but fixed by the clock, so a run first shows it and
// the run after, started the same way, answers it.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "shell_e2e.h"
#include "screen_text.h"
#include "typing.h"

namespace {

using shell::Nav;
using shell::Record;
using shell::Snap;
using shell::SnapText;
using typing::bundled;
using typing::gb;
using typing::utf8;

struct Display {
  const char* name;
  int char_top, prompt_line, top, wide;  // the drill's item line: text row and width
};
const Display kDisplays[] = {
    {"cga", 0, 176, 5, 70}, {"ega", 4, 326, 10, 70}, {"hercules", 2, 324, 10, 80}, {"vga", 5, 456, 10, 70}};
const Display& kVga = kDisplays[3];
void PrintTo(const Display& d, std::ostream* os) { *os << d.name; }

int pixel_row(const Display& d, int text_row) { return (text_row - 1) * 18 + d.char_top; }

// A fresh register: the title, then Enter registers a blank name.
const std::string kNewLearner = "x<enter>";
// A register with one learner: the title, then that learner picked.
const std::string kOldLearner = "x<down><enter>";

struct Drill {
  int item;
  const char* title;
  const char* unit;   // of the speed
  const char* label;  // of the F1 help
};
const Drill kElements = {8, "字元练习：  F1 ～ 帮助；ESC ～ 退出", "字元", "※该字元的Zelvan是"};
const Drill kCharacters = {9, "单字练习：  F1 ～ 帮助；ESC ～ 退出", "汉字", "※该单字的Zelvan是"};
const Drill kPhrases = {10, "词组练习：  F1 ～ 帮助；ESC ～ 退出", "汉字", "※该词组的Zelvan是"};

std::string item_line(const std::string& dump, const Display& d) {
  return gb(screen_text::row(e2e::parse_dump(dump), pixel_row(d, d.top), 6, 5 + d.wide));
}

// The page a drill shows first, as GB 2312 bytes of its item line.
std::string first_page(const Drill& drill, const std::string& login, const std::string& user_tst,
                       const std::vector<std::string>& extra = {}) {
  e2e::Run run;
  if (!user_tst.empty()) run.write("user.tst", user_tst);
  Nav nav;
  e2e::Result r = run.tutor("vga", shell::Keys({login, nav.Go(drill.item), Snap(run, "page"), "<esc>x", nav.Go(22)}), extra);
  EXPECT_EQ(0, r.status) << r.err << r.out;
  return item_line(SnapText(run, "page"), kVga);
}

// The code of an element: its one-letter code.
std::string key_of(const std::string& element) {
  for (const std::string& c : bundled().codes(element))
    if (c.size() == 1) return c;
  ADD_FAILURE() << utf8(element) << " is no element";
  return "";
}

std::string keys(const std::string& text) {
  std::string k = bundled().keys(text);
  EXPECT_NE("", k) << utf8(text) << " cannot be typed";
  return k;
}

// What F1 shows: the label and the first code of the text outside section a.
std::string help(const Drill& drill, const std::string& text) {
  for (const std::string& c : bundled().codes(text))
    if (c[0] != 'a') return drill.label + std::string(" [ ") + c + " ]";
  return "";
}

std::vector<std::string> phrases_of(const std::string& line) {
  std::vector<std::string> out;
  for (size_t at = 0, sp; at < line.size() && line[at] != ' '; at = sp + 1) {
    sp = line.find(' ', at);
    out.push_back(line.substr(at, sp - at));
  }
  return out;
}

// ---- pages ----

class DrillPages : public ::testing::TestWithParam<Display> {};

// Each drill's first page on each display: the item line at column 6 of
// its row, wide / 2 items or whole phrases within `wide`, and the marker
// under the first item in the answer colour. The single-character page,
// which does not hang on the table, is a golden screen.
TEST_P(DrillPages, LaidDownOnTheItemLine) {
  const Display& d = GetParam();
  e2e::Run run;
  Nav nav;
  std::string script = kNewLearner;
  for (const Drill* drill : {&kElements, &kCharacters, &kPhrases})
    script += nav.Go(drill->item) + Snap(run, std::to_string(drill->item)) + "<esc>x";
  e2e::Result r = run.tutor(d.name, script + nav.Go(22));
  ASSERT_EQ(0, r.status) << r.err;
  const bool planar = std::string(d.name) == "ega" || std::string(d.name) == "vga";
  for (const Drill* drill : {&kElements, &kCharacters, &kPhrases}) {
    SCOPED_TRACE(drill->item);
    const std::string dump = SnapText(run, std::to_string(drill->item));
    EXPECT_TRUE(shell::Has(dump, drill->title));
    const std::string line = item_line(dump, d);
    if (drill == &kPhrases) {
      size_t used = 0;
      for (const std::string& p : phrases_of(line)) {
        EXPECT_GE(p.size(), 4u) << utf8(p);
        EXPECT_FALSE(bundled().codes(p).empty()) << utf8(p) << " is no phrase of the table";
        used += p.size() + 1;
      }
      EXPECT_LE(used, size_t(d.wide));
      EXPECT_EQ(std::string(d.wide - used, ' '), line.substr(used));
    } else {
      for (int i = 0; i < d.wide; i += 2) {
        const std::string item = line.substr(i, 2);
        ASSERT_GE(uint8_t(item[0]), 0xB0) << i;
        if (drill == &kElements) key_of(item);
        else EXPECT_LE(uint8_t(item[0]), 0xD7) << "level 1";
      }
    }
    const auto cells = e2e::parse_dump(dump);
    const e2e::Cell* marker = screen_text::cell_at(cells, pixel_row(d, d.top + 1), 6);
    ASSERT_NE(nullptr, marker);
    EXPECT_EQ("▲", marker->text);
    EXPECT_EQ(planar ? 9 : 0, marker->colour);
  }
  EXPECT_TRUE(e2e::matches_golden("drill-page-" + std::string(d.name) + ".txt", SnapText(run, "9")));
}

INSTANTIATE_TEST_SUITE_P(Displays, DrillPages, ::testing::ValuesIn(kDisplays),
                         [](const auto& info) { return std::string(info.param.name); });

// With "国标二级汉字" chosen in the options the page draws from both
// levels, never from the five empty places at the end of row 55.
TEST(DrillLevel, OptionTwoDrawsFromBothLevels) {
  e2e::Run run;
  Nav nav;
  e2e::Result r = run.tutor("vga", shell::Keys({kNewLearner, nav.Go(18), "<down><enter>", nav.Go(9), Snap(run, "page"),
                                                "<esc>x", nav.Go(22)}));
  ASSERT_EQ(0, r.status) << r.err << r.out;
  const std::string line = item_line(SnapText(run, "page"), kVga);
  bool level2 = false;
  for (int i = 0; i < kVga.wide; i += 2) {
    unsigned v = uint8_t(line[i]) << 8 | uint8_t(line[i + 1]);
    EXPECT_TRUE(v >= 0xB0A1 && v <= 0xF7FE && !(v >= 0xD7FA && v <= 0xD7FE)) << std::hex << v;
    level2 |= v >= 0xD8A1;
  }
  EXPECT_TRUE(level2);
}

// ---- runs ----

// One drill run: answers on the first page, then Esc after `seconds`.
struct RunCase {
  const char* name;
  const Drill* drill;
  int best;             // the learner's best before (0: a new learner)
  int seconds;
  int speed, saved;     // shown, and the best saved at "退出"; -1: the speed of the answers
  const char* clock = "08:00:00";
};

// The keys that answer the first page: a few items with wrong input and
// F1 on the way, and the start of one more left at Esc. `counted` gets what
// the drill counts for them.
std::string answers(const Drill& drill, const std::string& page, const e2e::Run& run, int& counted) {
  std::string k;
  if (&drill == &kElements) {
    for (int i = 0; i < 5; i++) {
      const std::string item = page.substr(2 * i, 2), key = key_of(item);
      if (i == 1) {  // a, a digit, the key in upper case and another key are ignored
        const std::vector<std::string> codes = bundled().codes(item);
        char other = 'b';
        while (std::find(codes.begin(), codes.end(), std::string(1, other)) != codes.end()) other++;
        k += "a1" + std::string(1, char(key[0] - 32)) + other;
      }
      if (i == 2) k += "<f1>" + Snap(run, "f1");
      k += key;
    }
    counted = 5;
    return k;
  }
  if (&drill == &kCharacters) {
    const std::string wrong = page.substr(0, 2) == gb("的") ? gb("是") : gb("的");
    k += keys(wrong);  // committed, but not the item: passed over
    for (int i = 0; i < 3; i++) {
      if (i == 1) k += "<f1>" + Snap(run, "f1");
      k += keys(page.substr(2 * i, 2));
    }
    counted = 3;
    return k + keys(page.substr(6, 2)).substr(0, 1);  // a code left unfinished at Esc
  }
  // A wrong character, passed over; the first phrase at once, the second
  // character by character, the first character of the third.
  const std::vector<std::string> p = phrases_of(page);
  k += keys(p[0].substr(0, 2) == gb("的") ? gb("是") : gb("的")) + keys(p[0]) + "<f1>" + Snap(run, "f1");
  for (size_t c = 0; c < p[1].size(); c += 2) k += keys(p[1].substr(c, 2));
  counted = int(p[0].size() + p[1].size());
  return k + keys(p[2].substr(0, 2));
}

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

class DrillRuns : public ::testing::TestWithParam<RunCase> {};

TEST_P(DrillRuns, SpeedForAKnownTimeAndTheBestSaved) {
  const RunCase& c = GetParam();
  const Drill& drill = *c.drill;
  const std::string user_tst = c.best ? Record("", c.best, c.best, c.best) : "";
  const std::string login = c.best ? kOldLearner : kNewLearner;
  const std::vector<std::string> clock = {"--clock", c.clock};
  const std::string page = first_page(drill, login, user_tst, clock);

  e2e::Run run;
  if (!user_tst.empty()) run.write("user.tst", user_tst);
  Nav nav;
  int counted = 0;
  const std::string script =
      shell::Keys({login, nav.Go(drill.item), answers(drill, page, run, counted),
                   "<wait:" + std::to_string(c.seconds) + "><esc>", Snap(run, "result"), "x", nav.Go(22)});
  e2e::Result r = run.tutor("vga", script, clock);
  ASSERT_EQ(0, r.status) << r.err;
  const int per_minute = &drill == &kPhrases ? counted * 30 / c.seconds : counted * 60 / c.seconds;
  const int speed = c.speed < 0 ? per_minute : c.speed, saved = c.saved < 0 ? per_minute : c.saved;
  EXPECT_EQ(speed, per_minute) << "the case's own figure";

  // The answers stand over their markers; Esc took the marker of the
  // item being answered.
  const std::string result = SnapText(run, "result");
  const auto cells = e2e::parse_dump(result);
  const std::string typed = gb(screen_text::row(cells, pixel_row(kVga, kVga.top + 1), 6, 5 + kVga.wide));
  if (&drill == &kPhrases) {
    // Two spaces, a character; as far as the result window (from x = 160,
    // column 21) leaves the row in sight.
    const size_t n = std::min(size_t(counted + 4), size_t(160 / 8 + 1 - 6) / 2 * 2);
    EXPECT_EQ(page.substr(0, n), typed.substr(0, n));
  } else {
    EXPECT_EQ(page.substr(0, 2 * counted), typed.substr(0, 2 * counted));
    EXPECT_EQ("  ", typed.substr(2 * counted, 2));
  }
  if (&drill == &kCharacters) {  // Esc left the unfinished code in the engine
    EXPECT_EQ(keys(page.substr(6, 2)).substr(0, 1) + "   ", screen_text::row(cells, kVga.prompt_line, 11, 14));
  }
  const std::string f1 = SnapText(run, "f1");
  EXPECT_NE("", f1);
  const std::string bar = screen_text::row(e2e::parse_dump(f1), kVga.prompt_line, 3, 40);
  const size_t help_item = &drill == &kElements ? 4 : &drill == &kCharacters ? 2 : 0;
  const std::string shown = &drill == &kPhrases ? phrases_of(page)[1] : page.substr(help_item, 2);
  EXPECT_EQ(0u, bar.find(help(drill, shown))) << bar;

  char message[64];
  std::snprintf(message, sizeof message, "您的速度是每分钟 %d 个%s", speed, drill.unit);
  EXPECT_TRUE(shell::Has(result, message)) << result;
  EXPECT_TRUE(shell::Has(result, "按任意键继续。"));
  const std::vector<shell::Rec> recs = shell::Records(run.read("user.tst"));
  ASSERT_EQ(1u, recs.size());
  const int field = drill.item - 8;
  EXPECT_EQ(saved, recs[0].score[field]);
}

// 5 elements in 30 s: 10 a minute; 3 characters in 60 s: 3; phrases count
// bytes with K = 30, so characters a minute.
const RunCase kRuns[] = {
    {"elements", &kElements, 0, 30, 10, 10},
    {"elements_equal_best_kept", &kElements, 10, 30, 10, 10},
    {"elements_higher_best_kept", &kElements, 11, 30, 10, 11},
    {"elements_lower_best_raised", &kElements, 9, 30, 10, 10},
    {"elements_across_midnight", &kElements, 0, 20, 15, 15, "23:59:50"},
    {"characters", &kCharacters, 0, 60, 3, 3},
    {"phrases", &kPhrases, 0, 60, -1, -1},
    {"phrases_higher_best_kept", &kPhrases, 500, 60, -1, 500},
};

INSTANTIATE_TEST_SUITE_P(Cases, DrillRuns, ::testing::ValuesIn(kRuns),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
