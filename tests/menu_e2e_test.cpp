// The main loop over the menu bar: every item reached by keys on every
// display, the bar's wrap-around, pull-downs restoring what lay under them,
// and leaving by the menu, by the window's close or by a signal.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <iterator>
#include <string>

#include "shell_e2e.h"

namespace {

using shell::Has;
using shell::Nav;
using shell::Record;
using shell::Snap;
using shell::SnapText;

// The first learner, registered on a fresh start.
const std::string kLogin = "xN<enter>";

struct Item {
  int id;
  const char* entry;   // the entry's text, UTF-8, padded to 20 columns
  const char* shows;   // text of the screen it opens; nullptr: nothing is drawn
  const char* leave;   // the keys that leave that screen
};
const Item kItems[] = {
    {1, "概述                ", "简介：↑,↓ ～ 滚动一行", "<esc>"},
    {2, "基本概念            ", "基本概念：↑,↓", "<esc>"},
    {3, "字元布局            ", "字元布局：↑,↓", "<esc>"},
    {4, "拆字规则            ", "拆字规则：↑,↓", "<esc>"},
    {5, "单字取码            ", "单字取码：↑,↓", "<esc>"},
    {6, "词组取码            ", "词组取码：↑,↓", "<esc>"},
    {7, "拆字示例            ", "拆字示例：↑,↓", "<esc>"},
    {8, "字元练习            ", "字元练习：  F1 ～ 帮助；ESC ～ 退出", "<esc>x"},
    {9, "单字练习            ", "单字练习：  F1 ～ 帮助；ESC ～ 退出", "<esc>x"},
    {10, "词组练习            ", "词组练习：  F1 ～ 帮助；ESC ～ 退出", "<esc>x"},
    {11, "综合测试            ", "综合测试：  F1 ～ 帮助；ESC ～ 退出", "<esc>n"},
    {12, "自由测试            ", "自由测试：  ESC ～ 退出", "<esc>n"},
    {13, "个人纪录            ", "您的个人纪录", "x"},
    {14, "龙虎榜              ", "龙虎榜：↑,↓", "<esc>"},
    {15, "初始化个人纪录      ", nullptr, ""},
    {16, "初始化用户表        ", nullptr, ""},
    {17, "重新注册            ", "用户注册", "<esc>"},
    {18, "单字练习难度设置    ", "单字练习难度设置", "<esc>"},
    {19, "声音                ", "声音设置", "<esc>"},
    {20, "使用说明            ", "使用说明：↑,↓", "<esc>"},
    {21, "版本信息            ", "版本信息：↑,↓", "<esc>"},
    {23, "弱字练习            ", "弱字练习：  F1 ～ 帮助；ESC ～ 退出", "<esc>x"},
    {24, "学习记录            ", "学习记录：", "<esc>"},
};

// The keys up to the item's Enter, and the Enter.
std::string Path(Nav& nav, int item) {
  std::string keys = nav.Go(item);
  return keys.substr(0, keys.size() - 7);
}

const e2e::Cell* Highlighted(const std::vector<e2e::Cell>& cells, int y) {
  for (const e2e::Cell& c : cells)
    if (c.y == y && c.colour == 15 && c.background == 1) return &c;
  return nullptr;
}

class Main : public ::testing::TestWithParam<shell::Display> {};

// One run walks all items in order: each opens its screen (or draws
// nothing), and after it the bar comes back with the same heading and
// pull-down, the item still selected.
TEST_P(Main, EveryItemAndTheMenuComesBackAsLeft) {
  e2e::Run run;
  run.copy_data("help.hlp");
  run.copy_data("testtext.txt");
  Nav nav;
  std::string keys = kLogin;
  // Re-login (17) before the register is emptied (16), so that its list
  // has the learner to leave with Esc.
  std::vector<Item> walk(std::begin(kItems), std::end(kItems));
  std::swap(walk[15], walk[16]);
  for (const Item& it : walk) {
    const std::string n = std::to_string(it.id);
    keys += Path(nav, it.id) + Snap(run, "open" + n) + "<enter>" + Snap(run, "shows" + n) + it.leave +
            Snap(run, "back" + n);
  }
  keys += nav.Go(22);
  e2e::Result r = run.tutor(GetParam().name, keys);
  ASSERT_EQ(0, r.status) << r.err;
  for (const Item& it : kItems) {
    const std::string n = std::to_string(it.id);
    const std::string open = SnapText(run, "open" + n), shows = SnapText(run, "shows" + n),
                      back = SnapText(run, "back" + n);
    if (it.shows)
      EXPECT_TRUE(Has(shows, it.shows)) << "item " << n << "\n" << shows;
    else
      EXPECT_EQ(open, shows) << "item " << n << " drew something";
    // The heading and the entry are highlighted again, white on blue.
    const auto cells = shell::Cells(back);
    const e2e::Cell* head = Highlighted(cells, 8);
    const e2e::Cell* entry = nullptr;
    for (const e2e::Cell& c : cells)
      if (c.y > 8 && c.colour == 15 && c.background == 1 && c.text == it.entry) entry = &c;
    ASSERT_NE(nullptr, head) << "item " << n;
    EXPECT_NE(nullptr, entry) << "item " << n << "\n" << back;
    EXPECT_EQ(head->col, entry ? entry->col : -1) << "item " << n;
  }
  // Item 16 emptied the register; leaving saved the learner into it.
  EXPECT_EQ(Record("N"), run.read("user.tst"));
}

// Left from the first heading wraps to "退出", Right from it back to the
// first; in a pull-down Down from the last entry wraps to the first and Up
// from the first to the last. The bar with the "用户管理" pull-down is the
// golden screen of each display.
TEST_P(Main, WrapAroundAndTheBar) {
  const char* d = GetParam().name;
  e2e::Run run;
  e2e::Result r = run.tutor(d, kLogin + "<left>" + Snap(run, "left") + "<right>" + Snap(run, "right") +
                                   "<right><right><right><down><up>" + Snap(run, "up") + "<down>" +
                                   Snap(run, "down") + "<esc><left><left><left><left><enter>");
  ASSERT_EQ(0, r.status) << r.err;
  auto text_of = [](const e2e::Cell* c) { return c ? c->text : std::string("(none)"); };
  EXPECT_EQ("退出", text_of(Highlighted(shell::Cells(SnapText(run, "left")), 8)));
  EXPECT_EQ("教程", text_of(Highlighted(shell::Cells(SnapText(run, "right")), 8)));
  EXPECT_EQ("学习记录            ", text_of(Highlighted(shell::Cells(SnapText(run, "up")), 27 + 5 * 18)));
  EXPECT_EQ("个人纪录            ", text_of(Highlighted(shell::Cells(SnapText(run, "down")), 27)));
  EXPECT_TRUE(e2e::matches_golden("menu-" + std::string(d) + ".txt", SnapText(run, "up")));
}

// Each pull-down, opened over a screen left by an action and moved in,
// closes with Esc and with Left or Right leaving exactly the pixels and the
// text that lay under it.
TEST_P(Main, PullDownsRestoreWhatLayUnder) {
  const char* d = GetParam().name;
  e2e::Run run;
  run.copy_data("help.hlp");
  std::string keys = kLogin + "<down><enter><esc><esc>";   // section 0 stays on the screen
  for (int h = 0; h < 7; ++h) {
    const std::string n = std::to_string(h);
    keys += shell::Shot(run, "under" + n) + Snap(run, "under" + n) + "<down><down><up><up><up>" +
            shell::Shot(run, "open" + n) + "<esc>" + shell::Shot(run, "closed" + n) + Snap(run, "closed" + n) +
            "<down><right><left><esc>" + shell::Shot(run, "moved" + n) + "<right>";
  }
  e2e::Result r = run.tutor(d, keys + "<left><enter>");
  ASSERT_EQ(0, r.status) << r.err;
  for (int h = 0; h < 7; ++h) {
    const std::string n = std::to_string(h);
    const e2e::Png under = shell::ShotPng(run, "under" + n);
    ASSERT_TRUE(under.ok());
    if (h < 6) {
      EXPECT_NE(under.rgb, shell::ShotPng(run, "open" + n).rgb) << "heading " << h;
    }
    EXPECT_EQ(under.rgb, shell::ShotPng(run, "closed" + n).rgb) << "heading " << h;
    EXPECT_EQ(under.rgb, shell::ShotPng(run, "moved" + n).rgb) << "heading " << h;
    EXPECT_EQ(SnapText(run, "under" + n), SnapText(run, "closed" + n)) << "heading " << h;
  }
  EXPECT_TRUE(Has(SnapText(run, "closed0"), "欢迎使用"));
}

INSTANTIATE_TEST_SUITE_P(Displays, Main, ::testing::ValuesIn(shell::kDisplays), shell::DisplayName);

// Colours of the bar and a pull-down where pixels matter: sixteen colours
// on VGA, black and white on CGA.
TEST(MainE2E, PullDownPixels) {
  for (const char* d : {"vga", "cga"}) {
    e2e::Run run;
    e2e::Result r = run.tutor(d, kLogin + "<right><right><right><down><down>" + shell::Shot(run, "bar") +
                                     "<left><left><left><left><enter>");
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_TRUE(e2e::matches_golden_png("menu-" + std::string(d) + ".png", shell::ShotPng(run, "bar")));
  }
}

// Leaving through "退出", by closing the window or by SIGTERM or SIGHUP in
// the main loop, also deep inside a screen, saves the record: here the
// reset of item 15, which reaches the file only by a save.
TEST(MainE2E, LeavingSavesTheRecord) {
  Nav nav;
  const std::string reset = nav.Go(15);
  const struct {
    const char* what;
    std::string then;
  } ways[] = {
      {"退出", nav.Go(22)},
      {"window closed", "<close>"},
      {"SIGTERM", "<signal:term>"},
      {"SIGHUP", "<signal:hup>"},
      {"closed in the reader", "<left><left><left><down><enter><down><close>"},
      {"SIGTERM in the name entry of a re-login", "<down><down><enter><enter>AB<signal:term>"},
  };
  for (const auto& w : ways) {
    e2e::Run run;
    run.copy_data("help.hlp");
    run.write("user.tst", Record("A", 1, 2, 3, 4, 5) + Record("B", 6));
    e2e::Result r = run.tutor("vga", "x<down><enter>" + reset + w.then);
    EXPECT_EQ(0, r.status) << w.what << ": " << r.err;
    EXPECT_EQ(Record("A") + Record("B", 6), run.read("user.tst")) << w.what;
  }
}

// Before a learner is logged in there is nothing to save: the window's
// close ends the program at once with status 0, a signal as it always does.
TEST(MainE2E, LeavingBeforeLoginSavesNothing) {
  e2e::Run run;
  run.write("user.tst", Record("A", 1));
  EXPECT_EQ(0, run.tutor("vga", "x<close>").status);
  EXPECT_EQ(128 + 15, run.tutor("vga", "x<down><signal:term>").status);
  EXPECT_EQ(128 + 15, run.tutor("vga", "<signal:term>").status);
  EXPECT_EQ(Record("A", 1), run.read("user.tst"));
}

// A data file that cannot be read ends the program with its message,
// status 1 and the reason on standard error; the learner's record is saved
// first (here the reset of item 15, which reaches the file only by a save).
// A FIFO nobody writes, an endless device or a folder is no data file: it is
// refused at once instead of holding the program for ever.
TEST(MainE2E, UnreadableDataFileIsFatalAfterASave) {
  enum Kind { kMissing, kFolder, kFifo, kEndless };
  const struct {
    const char* file;
    int item;
    const char* message;
  } files[] = {{"help.hlp", 1, "Error: cannot open file help.hlp"},
               {"testtext.txt", 11, "Error: cannot open file testtext.txt!"}};
  const char* const why[] = {"No such file or directory", "Is a directory", "not a regular file",
                             "not a regular file"};
  for (const auto& f : files)
    for (Kind k : {kMissing, kFolder, kFifo, kEndless}) {
      SCOPED_TRACE(std::string(f.file) + ": " + why[k] + " " + std::to_string(k));
      e2e::Run run;
      const std::string path = run.dir() + "/" + f.file;
      if (k == kFolder) std::filesystem::create_directory(path);
      if (k == kFifo) {
        ASSERT_EQ(0, mkfifo(path.c_str(), 0600));
      }
      if (k == kEndless) std::filesystem::create_symlink("/dev/zero", path);
      run.write("user.tst", Record("A", 1, 2, 3, 4, 5) + Record("B", 6));
      Nav nav;
      e2e::Result r = run.tutor("vga", shell::Keys({"x<down><enter>", nav.Go(15), nav.Go(f.item)}));
      EXPECT_EQ(1, r.status);
      EXPECT_EQ(f.message, r.out);
      EXPECT_EQ(std::string("tutor: ") + f.file + ": " + why[k] + "\n", r.err);
      EXPECT_EQ(Record("A") + Record("B", 6), run.read("user.tst"));
    }
}

}  // namespace
