// Composition engine and prompt bar, in this process on the headless VGA
// display, and through the engine driver on all four displays. String
// literals are GB 2312 bytes, as in the program; the screen-text dump is
// UTF-8.
#include "szlv.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "clearbox.h"
#include "gb2312.h"
#include "getkey.h"
#include "platform/bgi.h"
#include "platform/host.h"
#include "screen.h"
#include "szlfile.h"
#include "tutor_env.h"
#include "zlv_tabl.h"
#include "zlv_testing.h"

namespace fs = std::filesystem;

namespace {

std::string fixture(const std::string& stem) { return std::string(ZLV_FIXTURE_DIR) + "/" + stem + ".dat"; }

std::string tmp_dir(const std::string& name) { return zlv_testing::fresh_dir("szlv-" + name); }

std::string utf8(const std::string& gb) {
  std::string out;
  EXPECT_TRUE(gb2312::to_utf8(gb, out));
  return out;
}

// Text of columns [from, to] of one pixel row of a screen-text dump, a
// space where nothing is drawn; full-width characters take two columns.
std::string row_text(const std::string& dump, int pixel_row, int from, int to) {
  std::vector<std::string> cols(to + 2, " ");
  std::istringstream in(dump);
  std::string line;
  while (std::getline(in, line)) {
    // pixel row, column, colour, background, text
    std::vector<std::string> f;
    for (size_t at = 0, tab; f.size() < 4 && (tab = line.find('\t', at)) != std::string::npos; at = tab + 1)
      f.push_back(line.substr(at, tab - at));
    if (f.size() < 4 || std::stoi(f[0]) != pixel_row) continue;
    int col = std::stoi(f[1]);
    size_t start = f[0].size() + f[1].size() + f[2].size() + f[3].size() + 4;
    std::string t = line.substr(start);
    for (size_t i = 0; i < t.size() && col <= to;) {
      unsigned char c = t[i];
      size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      bool wide = n >= 3;
      if (col >= 0 && col <= to) cols[col] = t.substr(i, n);
      if (wide && col + 1 <= to) cols[col + 1] = "";
      col += wide ? 2 : 1;
      i += n;
    }
  }
  std::string out;
  for (int c = from; c <= to; c++) out += cols[c];
  return out;
}

// `gb` then spaces up to `width` columns, as UTF-8 (a GB 2312 byte is a column).
std::string fill(const std::string& gb, size_t width) { return utf8(gb) + std::string(width - gb.size(), ' '); }

std::string bar(int from, int to) { return row_text(platform::text_dump(), prompt_line, from, to); }

int bells() {
  std::string log = platform::sound_log_text();
  int n = 0;
  for (size_t at = 0; (at = log.find("bell", at)) != std::string::npos; at += 4) n++;
  return n;
}

// The engine on the headless VGA screen with the engine fixture as
// "szl.dat" in the working directory.
class Engine : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    tutor_env::start("vga");
    std::string dir = tmp_dir("engine");
    fs::copy_file(fixture("zlv-engine"), dir + "/szl.dat");
    fs::current_path(dir);
    ClearBox(0, 0, 639, 479, 1, 15);
    SetZlvColor(0, 15);
    InitZlv();
  }
  void SetUp() override {
    zlv_load("szl.dat");
    ResetBm();
  }

  // Feeds keys to the composer; `used` gets the results, `committed` the
  // texts committed on the way.
  std::string committed;
  std::vector<int> used;
  void feed(const std::string& keys) {
    for (unsigned char k : keys) feed_key(k);
  }
  int feed_key(int k) {
    char chin[ZLV_COMMIT_SIZE];
    int r = ZLV(k, chin);
    used.push_back(r);
    committed += chin;
    return r;
  }
  std::vector<int> get(int n) {
    std::vector<int> out;
    for (int i = 0; i < n; i++) out.push_back(GetZlvKey());
    return out;
  }
  static std::vector<int> bytes(const std::string& s) {
    std::vector<int> out;
    for (unsigned char c : s) out.push_back(c);
    return out;
  }
};

TEST_F(Engine, PromptBarLayout) {
  EXPECT_EQ(prompt_line, 456);
  feed("b");
  EXPECT_EQ(bar(11, 14), "b   ");
  EXPECT_EQ(bar(19, 69), fill("1.八 2.不 3.不是 ", 51));
  EXPECT_EQ(bar(74, 79), "[   0]");
  // a character and a two-character phrase: columns 19-23 and 24-30
  feed("\bdd");
  EXPECT_EQ(bar(11, 14), "dd  ");
  EXPECT_EQ(bar(19, 23), utf8("1.东 "));
  EXPECT_EQ(bar(24, 30), utf8("2.东西 "));
  EXPECT_EQ(bar(31, 69), std::string(39, ' '));
  // a wildcard shows the full code behind each character
  feed("\b\b/b");
  EXPECT_EQ(bar(19, 69), fill("1.阿ab 2.白ab 3.白bb 4.从cb 5.大db ", 51));
}

TEST_F(Engine, PagingWithCommaAndPoint) {
  feed("p");
  ASSERT_EQ(num, 23);
  EXPECT_EQ(page_num, 10);
  EXPECT_EQ(bar(19, 69), fill("1.片 2.平 3.品 4.普 5.皮 6.朋 7.碰 8.批 9.评 0.旁 ", 51));
  EXPECT_EQ(bar(74, 79), "[  13]");
  int before = bells();
  feed(",");  // first page
  EXPECT_EQ(bells(), before + 1);
  feed(".");
  EXPECT_EQ(count, 10);
  EXPECT_EQ(bar(74, 79), "[   3]");
  feed(".");
  EXPECT_EQ(count, 20);
  EXPECT_EQ(page_num, 3);
  EXPECT_EQ(bar(19, 69), fill("1.棚 2.脾 3.瓶 ", 51));
  EXPECT_EQ(bar(74, 79), "[   0]");
  feed(".");  // last page
  EXPECT_EQ(bells(), before + 2);
  EXPECT_EQ(count, 20);
  feed(",,");
  EXPECT_EQ(count, 0);
  EXPECT_EQ(list_point, 0);
  EXPECT_EQ(bells(), before + 2);
  EXPECT_EQ(used, std::vector<int>(7, 1));
}

TEST_F(Engine, DigitsAndSpaceCommitFromThePageShown) {
  const struct {
    std::string keys, text;
  } cases[] = {
      {"p0", "旁"},    // "0" is the tenth
      {"p1", "片"},
      {"p ", "片"},
      {"p. ", "跑"},   // Space takes the first of the page shown
      {"p.3", "排"},
      {"p..3", "瓶"},
      {"bc3", "北京"},
  };
  for (auto& c : cases) {
    committed.clear();
    ResetBm();
    feed(c.keys);
    EXPECT_EQ(committed, c.text) << c.keys;
    EXPECT_EQ(bm_point, 0);
    EXPECT_EQ(num, 0);
  }
  // The commit leaves the bar as it was.
  EXPECT_EQ(bar(11, 14), "bc  ");
  // Digits that name no candidate reach the caller.
  ResetBm();
  feed("p..");
  EXPECT_EQ(feed_key('4'), 0);
  EXPECT_EQ(feed_key('0'), 0);
  ResetBm();
  EXPECT_EQ(feed_key('1'), 0);
  EXPECT_EQ(feed_key(' '), 0);
  feed("bcz");  // a code without candidates
  EXPECT_EQ(feed_key(' '), 0);
  EXPECT_EQ(feed_key('1'), 0);
}

TEST_F(Engine, FourthLetter) {
  // unique: committed at once, handed out without another key
  platform::push_keys("bcde");
  EXPECT_EQ(get(2), bytes("变"));
  EXPECT_EQ(bm_point, 0);

  // no candidate: the bell; a fifth letter starts a new code, nothing committed
  int before = bells();
  feed("bcdz");
  EXPECT_EQ(bells(), before + 1);
  EXPECT_EQ(bm_point, 4);
  EXPECT_STREQ(bm, "bcdz");
  feed("b");
  EXPECT_EQ(committed, "");
  EXPECT_STREQ(bm, "b");
  EXPECT_EQ(bm_point, 1);
  EXPECT_EQ(num, 3);

  // several: a fifth letter commits the first of the page and starts anew
  ResetBm();
  feed("bcdf");
  EXPECT_EQ(bm_point, 4);
  EXPECT_EQ(num, 3);
  feed("p");
  EXPECT_EQ(committed, "标");
  EXPECT_STREQ(bm, "p");
  EXPECT_EQ(num, 23);
  EXPECT_EQ(bells(), before + 1);
}

TEST_F(Engine, BackspaceAndEnter) {
  feed("b");
  EXPECT_EQ(feed_key(KEY_BS), 1);
  EXPECT_EQ(bm_point, 0);
  EXPECT_EQ(bar(11, 14), "    ");
  EXPECT_EQ(bar(19, 69), std::string(51, ' '));
  EXPECT_EQ(bar(74, 79), "[   0]");
  EXPECT_EQ(feed_key(KEY_BS), 0);

  feed("bcd");
  EXPECT_EQ(feed_key(KEY_BS), 1);
  EXPECT_STREQ(bm, "bc");
  EXPECT_EQ(num, 3);
  EXPECT_EQ(feed_key(KEY_ENTER), 1);
  EXPECT_EQ(bm_point, 0);
  EXPECT_EQ(num, 0);
  EXPECT_EQ(bar(11, 14), "    ");
  EXPECT_EQ(bar(19, 69), std::string(51, ' '));
  EXPECT_EQ(feed_key(KEY_ENTER), 0);
  EXPECT_EQ(committed, "");
}

TEST_F(Engine, KeysThatAlwaysReachTheCaller) {
  feed("bc");
  for (int k : std::initializer_list<int>{KEY_ESC, KEY_F1, KEY_UP, KEY_PGDN, 'B', 'Z', '-', '\t'}) EXPECT_EQ(feed_key(k), 0) << k;
  EXPECT_STREQ(bm, "bc");
  EXPECT_EQ(num, 3);
  // Comma and point without a code reach the caller too.
  ResetBm();
  EXPECT_EQ(feed_key(','), 0);
  EXPECT_EQ(feed_key('.'), 0);
}

TEST_F(Engine, GetZlvKeyHandsOutBytesAndKeepsStateBetweenScreens) {
  platform::push_keys("bc<esc>");
  EXPECT_EQ(get(1), std::vector<int>{KEY_ESC});
  EXPECT_EQ(bar(3, 14), "Zelvan: bc  ");
  // the next screen goes on with the code typed before
  platform::push_keys("3<f1>");
  EXPECT_EQ(get(5), (std::vector<int>{0xB1, 0xB1, 0xBE, 0xA9, KEY_F1}));
  platform::push_keys("p1X");
  EXPECT_EQ(get(3), (std::vector<int>{0xC6, 0xAC, 'X'}));
}

TEST_F(Engine, CandidateWiderThanAPage) {
  // 30 characters (63 columns with its number and space) before a
  // character; built here, as the compiler refuses such a phrase.
  std::string wide;
  for (int i = 0; i < 30; i++) wide += "长";
  std::string dir = tmp_dir("wide");
  std::vector<uint8_t> dat = szl::build_dat({{"w", wide}, {"w", "五"}, {"w", "万"}});
  std::ofstream(dir + "/szl.dat", std::ios::binary).write((const char*)dat.data(), dat.size());
  zlv_load((dir + "/szl.dat").c_str());

  feed("w");
  EXPECT_EQ(page_num, 1);
  std::string shown;
  for (int i = 0; i < 23; i++) shown += "长";
  EXPECT_EQ(bar(19, 69), fill("1." + shown + " ", 51));
  EXPECT_EQ(bar(74, 79), "[   2]");
  feed(".");
  EXPECT_EQ(count, 1);
  EXPECT_EQ(bar(19, 28), utf8("1.五 2.万 "));
  feed(",");
  EXPECT_EQ(count, 0);
  feed("1");
  EXPECT_EQ(committed, wide);  // the whole text, not what was shown
  feed("w ");
  EXPECT_EQ(committed, wide + wide);
}

TEST_F(Engine, OversizedResultIsCutToTheCandidateBuffer) {
  std::vector<szl::Entry> entries;
  for (int k = 0; k < 7000; k++) entries.push_back({"x", {char(0xB0 + k / 94 % 40), char(0xA1 + k % 94)}});
  std::string dir = tmp_dir("oversized");
  std::vector<uint8_t> dat = szl::build_dat(entries);
  std::ofstream(dir + "/szl.dat", std::ios::binary).write((const char*)dat.data(), dat.size());
  zlv_load((dir + "/szl.dat").c_str());
  feed("x");
  EXPECT_EQ(num, 20000 / 3);
  EXPECT_EQ(bar(74, 79), "[6656]");
}

TEST_F(Engine, PromptZlv) {
  trademarke();
  // no code outside section a: nothing drawn, no wait (an empty key
  // script would end the test program)
  PromptZlv("啊", "※该字的Zelvan是");
  PromptZlv("中国人", "※该字的Zelvan是");
  EXPECT_EQ(bar(3, 78), std::string(76, ' '));

  platform::push_keys("x");
  PromptZlv("白", "※该单字的Zelvan是");
  EXPECT_EQ(bar(3, 30), fill("※该单字的Zelvan是 [ bb ]", 28));
  EXPECT_NE(platform::text_dump().find("456\t3\t12\t15\t"), std::string::npos);  // help colour on VGA
  EXPECT_EQ(GetKey(), 'x');  // the key stayed queued
  trademarke();
  EXPECT_EQ(bar(3, 78), std::string(76, ' '));
}

// ---- through the driver, on every display ----

struct DriverRun {
  int status;
  std::string out, dump;
};

DriverRun drive(const std::string& dir, const std::string& display, const std::string& keys) {
  std::string dump = dir + "/dump.txt";
  fs::remove(dump);
  zlv_testing::Ran r = zlv_testing::run("PATH='" + std::string(ZLV_DATA_DIR) + "' '" + ZLV_BIN_DIR +
                                        "/../tests/zlv_driver' --dir '" + dir + "' --headless --display " + display +
                                        " --keys '" + keys + "' --dump-text '" + dump + "'");
  return {r.status, r.out, zlv_testing::read_file(dump)};
}

TEST(Driver, PromptBarOnEveryDisplay) {
  std::string dir = tmp_dir("driver");
  fs::copy_file(fixture("zlv-engine"), dir + "/szl.dat");
  const struct {
    const char* display;
    int row, max_col;
  } cases[] = {{"vga", 456, 80}, {"ega", 326, 80}, {"cga", 176, 80}, {"hercules", 324, 90}};
  for (auto& c : cases) {
    DriverRun r = drive(dir, c.display, "p.<f10>");
    ASSERT_EQ(r.status, 0) << c.display << r.out;
    EXPECT_EQ(row_text(r.dump, c.row, 3, 14), "Zelvan: p   ") << c.display;
    EXPECT_EQ(row_text(r.dump, c.row, 19, 69), fill("1.跑 2.配 3.排 4.盘 5.怕 6.拍 7.牌 8.派 9.判 0.盆 ", 51))
        << c.display;
    EXPECT_EQ(row_text(r.dump, c.row, c.max_col - 6, c.max_col - 1), "[   3]") << c.display;
  }
}

TEST(Driver, ReportsCommittedTextAndKeys) {
  std::string dir = tmp_dir("driver-out");
  fs::copy_file(fixture("zlv-engine"), dir + "/szl.dat");
  DriverRun r = drive(dir, "vga", "bc3bcde<esc>1<f10>");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, utf8("text 北京变\n") + "key 27\nkey 49\n");
}

TEST(Driver, DamagedTableEndsTheProgram) {
  std::string dir = tmp_dir("driver-damaged");
  std::ofstream(dir + "/szl.dat", std::ios::binary) << std::string(50, '\0');
  DriverRun r = drive(dir, "vga", "b<f10>");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("Error:szl.dat is damaged: 50 bytes, shorter than its offset table!"), std::string::npos) << r.out;
}

}  // namespace
