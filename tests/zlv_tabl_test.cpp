// Code table loader and lookups. String literals here are GB 2312 bytes,
// as in the program.
#include "zlv_tabl.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "szlfile.h"
#include "zlv_testing.h"

namespace fs = std::filesystem;

namespace {

std::string fixture(const std::string& stem) { return std::string(ZLV_FIXTURE_DIR) + "/" + stem + ".dat"; }

std::string tmp_dir(const std::string& name) { return zlv_testing::fresh_dir("zlv_tabl-" + name); }

void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::vector<uint8_t> read_bytes(const std::string& path) {
  std::string s = zlv_testing::read_file(path);
  return {s.begin(), s.end()};
}

// The records of a result list.
std::vector<std::string> records(const char* buf, int n) {
  std::vector<std::string> out;
  for (int i = 0; i < n; i++) {
    out.emplace_back(buf);
    buf += out.back().size() + 1;
  }
  return out;
}

using Search = int16_t (*)(const char*, char*, size_t);

std::vector<std::string> search(Search f, const char* bm, size_t cap = ZLV_LIST_SIZE) {
  static char buf[ZLV_LIST_SIZE];
  return records(buf, f(bm, buf, cap));
}

std::string reverse(const std::string& word) {
  char code[5] = {'?', '?', '?', '?', '?'};
  fromLMtoZLV(word.data(), int(word.size()), code);
  if (!code[0]) return "";
  EXPECT_EQ(code[4], 0);
  return std::string(code, strnlen(code, 4));
}

class EngineTable : public ::testing::Test {
 protected:
  void SetUp() override { zlv_load(fixture("zlv-engine").c_str()); }
};

TEST_F(EngineTable, SectionsAreResidentWithAZeroBehind) {
  std::vector<uint8_t> file = read_bytes(fixture("zlv-engine"));
  for (int s = 0; s < 26; s++) {
    uint32_t from, to;
    std::memcpy(&from, &file[4 * s], 4);
    std::memcpy(&to, &file[4 * s + 4], 4);
    ASSERT_EQ(table_len[s], to - from) << char('a' + s);
    EXPECT_EQ(0, std::memcmp(table[s], &file[from], table_len[s]));
    EXPECT_EQ(table[s][table_len[s]], 0);
  }
  EXPECT_EQ(table_len['x' - 'a'], 0);  // an empty section
}

TEST(Table, AllSectionsEmptyFindsNothing) {
  zlv_load(fixture("zlv-empty").c_str());
  for (int s = 0; s < 26; s++) EXPECT_EQ(table_len[s], 0);
  char buf[64];
  for (const char* bm : {"b", "bc", "/b", "b/", "/b/"}) EXPECT_EQ(fromZLVtoLM(bm, buf), 0) << bm;
  EXPECT_EQ(fromZLVtoJNM6("b", buf), 0);
  EXPECT_EQ(reverse("白"), "");
}

TEST(SortBm, Kinds) {
  const struct {
    const char* bm;
    int kind;
  } cases[] = {
      {"", 0},   {"/", 0},   {"//", 0},  {"///", 0}, {"////", 0}, {"/b", 1},    {"/bcd", 1},
      {"//b", 2}, {"/b/", 2}, {"///b", 2}, {"b", 3},   {"bcde", 3},  {"b/", 4},    {"bc/d", 4},
      {"b///", 4},
  };
  for (auto& c : cases) {
    char bm[6] = {};
    std::strcpy(bm, c.bm);
    EXPECT_EQ(sort_bm(bm), c.kind) << '"' << c.bm << '"';
  }
}

TEST_F(EngineTable, NoSearchLeavesTheBufferUntouched) {
  for (const char* bm : {"", "/", "//", "///", "////"}) {
    char buf[16];
    std::memset(buf, 0x55, sizeof buf);
    char pattern[6] = {};
    std::strcpy(pattern, bm);
    EXPECT_EQ(fromZLVtoLM(pattern, buf), 0);
    for (char c : buf) ASSERT_EQ(c, 0x55);
  }
}

TEST_F(EngineTable, PatternResults) {
  using V = std::vector<std::string>;
  const struct {
    const char* bm;
    V want;
  } cases[] = {
      // exact: every entry of the code, phrases too, in file order
      {"b", {"八", "不", "不是"}},
      {"bc", {"本", "笔", "北京"}},
      {"bcz", {}},
      {"x", {}},  // empty section
      // a wildcard first: all sections (section a too), characters only,
      // codes of exactly the pattern's length
      {"/b", {"阿ab", "白ab", "白bb", "从cb", "大db"}},
      {"/c/", {"边bcd"}},
      {"/g", {}},  // zg holds a phrase only
      // a letter first: its section only
      {"b/", {"白bb", "本bc", "笔bc"}},
      {"b//", {"白bbb", "边bcd"}},
      {"b///", {"变bcde", "标bcdf", "表bcdf", "别bcdf"}},
      {"bc/", {"边bcd"}},
      {"d/", {"大db", "东dd"}},
  };
  for (auto& c : cases) EXPECT_EQ(search(fromZLVtoLM, c.bm), c.want) << c.bm;
}

TEST_F(EngineTable, ShortPatternStringsAreNotReadPastTheirEnd) {
  // The element drill hands over a two-byte "b": nothing behind it is read.
  char* b = static_cast<char*>(std::malloc(2));
  b[0] = 'b';
  b[1] = 0;
  EXPECT_EQ(search(fromZLVtoJNM3, b).size(), 3u);
  std::free(b);
}

TEST_F(EngineTable, WholeSection) {
  EXPECT_EQ(search(fromZLVtoJNM6, "b"),
            (std::vector<std::string>{"八", "不", "不是", "白", "白", "本", "笔", "北京", "边", "变", "标", "表", "别"}));
  EXPECT_TRUE(search(fromZLVtoJNM6, "x").empty());
}

TEST_F(EngineTable, ResultsAreCutAtTheLastWholeRecord) {
  char buf[32];
  for (size_t cap : {0u, 2u, 3u, 8u, 9u, 10u}) {
    std::memset(buf, 0x55, sizeof buf);
    int n = fromZLVtoJNM3("p", buf, cap);
    EXPECT_EQ(n, int(cap / 3)) << cap;
    for (size_t i = cap; i < sizeof buf; i++) ASSERT_EQ(buf[i], 0x55) << "cap " << cap << " byte " << i;
  }
  std::memset(buf, 0x55, sizeof buf);
  EXPECT_EQ(fromZLVtoLM("/b", buf, 11), 2);  // 5 + 5 bytes; the third would pass 11
  EXPECT_EQ(buf[10], 0x55);
  EXPECT_EQ(fromZLVtoJNM6("b", buf, 7), 2);
}

TEST(Table, OversizedResultStopsAtTheCandidateBuffer) {
  // 7000 characters under one code, 21000 bytes of records: more than the
  // composer's 20000-byte buffer.
  std::vector<szl::Entry> entries;
  for (int k = 0; k < 7000; k++) entries.push_back({"x", {char(0xB0 + k / 94 % 40), char(0xA1 + k % 94)}});
  std::string dir = tmp_dir("oversized");
  write_file(dir + "/szl.dat", szl::build_dat(entries));
  zlv_load((dir + "/szl.dat").c_str());
  std::vector<char> buf(ZLV_LIST_SIZE + 64, 0x55);
  EXPECT_EQ(fromZLVtoLM("x", buf.data()), 6666);
  EXPECT_EQ(fromZLVtoLM("/", buf.data()), 0);
  for (size_t i = 6666 * 3; i < buf.size(); i++) ASSERT_EQ(buf[i], 0x55) << i;
}

TEST_F(EngineTable, ReverseLookup) {
  const struct {
    std::string word, code;
  } cases[] = {
      {"不", "b"},           // one-letter code
      {"白", "bb"},          // first of its codes outside section a
      {"北京", "bc"},        // a phrase among characters
      {"别", "bcdf"},
      {"瓶", "p"},           // last entry of its section
      {"中国人民", "zgrm"},  // last entry of the table
      {"啊", ""},            // only under a code of section a
      {"阿", ""},
      {"中国", "zg"},
      {"中国人", ""},        // a prefix of a longer text does not match it
      {"中", ""},
      {"京", ""},            // the tail of a phrase is no entry
      {"不是不", ""},
      {"东西", "dd"},
  };
  for (auto& c : cases) EXPECT_EQ(reverse(c.word), c.code) << c.code;
  // The word is taken by its length; it need not be terminated.
  char code[5];
  fromLMtoZLV("白X", 2, code);
  EXPECT_STREQ(code, "bb");
}

TEST(CodeUnit, PackAndUnpack) {
  uint8_t pt[2];
  zlvchange("bcd", pt);  // the second to fourth letters b, c, d
  EXPECT_EQ(pt[0], 0x08);
  EXPECT_EQ(pt[1], 0x64);
  zlvchange("zzz", pt);
  EXPECT_EQ(pt[0], 0x6B);
  EXPECT_EQ(pt[1], 0x5A);
  zlvchange("/\0\0", pt);
  EXPECT_EQ(pt[0], 0);
  EXPECT_EQ(pt[1], 0);
  char bm[3] = {'?', '?', '?'};
  const uint8_t zero[2] = {0, 0};
  AntiChange(zero, bm);
  EXPECT_EQ(std::string(bm, 3), std::string(3, '\0'));
}

TEST(CodeUnit, RoundTripOfEveryCode) {
  for (int a = 0; a <= 26; a++)
    for (int b = 0; b <= (a ? 26 : 0); b++)
      for (int c = 0; c <= (b ? 26 : 0); c++) {
        char in[3] = {char(a ? 0x60 + a : 0), char(b ? 0x60 + b : 0), char(c ? 0x60 + c : 0)};
        uint8_t pt[2];
        zlvchange(in, pt);
        ASSERT_EQ(pt[0] & 0x80, 0);
        char out[3];
        AntiChange(pt, out);
        ASSERT_EQ(std::string(in, 3), std::string(out, 3));
      }
}

// The whole path found is used, however deep the directory.
TEST(Load, FoundAlongPath) {
  std::string here = tmp_dir("path-here"), there = tmp_dir("path-there") + "/" + std::string(200, 'd');
  fs::create_directories(there);
  fs::copy_file(fixture("zlv-engine"), there + "/szl.dat");
  std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  fs::path old_dir = fs::current_path();
  setenv("PATH", there.c_str(), 1);
  fs::current_path(here);
  zlv_load(fixture("zlv-empty").c_str());
  zlv_init();
  fs::current_path(old_dir);
  setenv("PATH", old_path.c_str(), 1);
  std::vector<uint8_t> file = read_bytes(fixture("zlv-engine"));
  EXPECT_EQ(table_len[1], (file[8] | file[9] << 8) - (file[4] | file[5] << 8));
}

// Loading again replaces the table: the blocks of the one before are freed.
TEST(Load, AgainFreesTheTableBefore) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "LeakSanitizer watches the heap in this build";
#endif
  const std::string big = std::string(ZLV_DATA_DIR) + "/szl.dat";
  zlv_load(big.c_str());
  const size_t before = mallinfo2().uordblks;
  for (int i = 0; i < 20; i++) zlv_load(big.c_str());
  EXPECT_LT(mallinfo2().uordblks - before, fs::file_size(big));
}

// A damaged file ends the program with status 1 and says what is wrong.
TEST(LoadDeathTest, DamagedFiles) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::vector<uint8_t> good = read_bytes(fixture("zlv-engine"));
  auto with_offset = [&](int i, uint32_t v) {
    std::vector<uint8_t> d = good;
    std::memcpy(&d[4 * i], &v, 4);
    return d;
  };
  uint32_t b_at, c_at;
  std::memcpy(&b_at, &good[4], 4);
  std::memcpy(&c_at, &good[8], 4);
  std::vector<uint8_t> long_section(108, 0);
  for (int i = 1; i < 27; i++) {
    uint32_t v = 108 + 65532;
    std::memcpy(&long_section[4 * i], &v, 4);
  }
  long_section[0] = 108;
  long_section.resize(108 + 65532, 0);
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* message;
  } cases[] = {
      {"shorter than its table", std::vector<uint8_t>(good.begin(), good.begin() + 100), "100 bytes, shorter than its offset table"},
      {"empty file", {}, "0 bytes, shorter than its offset table"},
      {"offset past the end", with_offset(3, uint32_t(good.size() + 2)), "section c lies past the end of the file"},
      {"end past the end", with_offset(26, uint32_t(good.size() + 2)), "section z lies past the end of the file"},
      {"out of order", with_offset(2, b_at - 2), "section b ends before it begins"},
      {"odd length", with_offset(2, c_at + 1), "section b has an odd length"},
      {"64 KB section", long_section, "section a is too long"},
      {"zeroed", std::vector<uint8_t>(good.size(), 0), "section a begins inside the offset table"},
      {"larger than any table", std::vector<uint8_t>(108 + 26 * 65530 + 1, 0),
       "1703889 bytes, more than a code table holds"},
  };
  std::string dir = tmp_dir("damaged");
  for (auto& c : cases) {
    std::string path = dir + "/szl.dat";
    write_file(path, c.bytes);
    EXPECT_EXIT(
        {
          dup2(2, 1);  // the message goes to standard output
          zlv_load(path.c_str());
        },
        ::testing::ExitedWithCode(1), std::string("Error:") + path + " is damaged: " + c.message)
        << c.what;
  }
}

TEST(LoadDeathTest, MissingEverywhere) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::string dir = tmp_dir("missing");
  EXPECT_EXIT(
      {
        dup2(2, 1);
        setenv("PATH", dir.c_str(), 1);
        fs::current_path(dir);
        zlv_init();
      },
      ::testing::ExitedWithCode(1), "Error:cannot open file szl.dat!");
}

}  // namespace
