// szlc build, dump, check and export. Literals here are UTF-8, as the text form is.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "szlfile.h"
#include "zlv_testing.h"

namespace fs = std::filesystem;

namespace {

using zlv_testing::read_file;
using zlv_testing::write_file;
using Result = zlv_testing::Ran;

Result szlc(const std::string& args) { return zlv_testing::run(std::string("'") + ZLV_BIN_DIR + "/szlc' " + args); }

std::string tmp_dir(const std::string& name) { return zlv_testing::fresh_dir("szlc-" + name); }

std::string str(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// The k-th character of GB 2312 level 1.
std::string gb(int k) { return {char(0xB0 + k / 94), char(0xA1 + k % 94)}; }

// A sound table: one element on every key b..z, a phrase and a few codes.
std::vector<szl::Entry> sound() {
  std::vector<szl::Entry> e;
  for (char c = 'b'; c <= 'z'; c++) e.push_back({std::string(1, c), gb(c)});
  e.push_back({"a", gb(200)});
  e.push_back({"bc", gb(201) + gb(202)});
  e.push_back({"bcd", gb(203)});
  return e;
}

TEST(Szlc, BuildDumpRoundTrip) {
  std::string dir = tmp_dir("roundtrip");
  std::string src = std::string(ZLV_SOURCE_DIR) + "/tests/fixtures/zlv-engine.txt";
  ASSERT_EQ(szlc("build '" + src + "' -o '" + dir + "/a.dat'").status, 0);
  Result dump = szlc("dump '" + dir + "/a.dat'");
  ASSERT_EQ(dump.status, 0);
  const std::string head = "a\t啊\nab\t阿\nab\t白\nb\t八\n";
  EXPECT_EQ(dump.out.substr(0, head.size()), head);
  write_file(dir + "/a.txt", dump.out);
  ASSERT_EQ(szlc("build '" + dir + "/a.txt' -o '" + dir + "/b.dat'").status, 0);
  EXPECT_EQ(read_file(dir + "/a.dat"), read_file(dir + "/b.dat"));
}

TEST(Szlc, LayoutOfAFile) {
  std::vector<uint8_t> d = szl::build_dat({{"bcd", gb(0)}, {"b", gb(1) + gb(2)}, {"zzzz", gb(3)}});
  ASSERT_EQ(d.size(), 108u + 4 + 6 + 4);
  EXPECT_EQ(d[0], 108);
  EXPECT_EQ(d[4], 108);                 // b right behind the empty section a
  EXPECT_EQ(d[108], 0x0C);              // bcd: c, d, none
  EXPECT_EQ(d[109], 0x80);
  EXPECT_EQ(d[112], 0);                 // b, then its phrase
  EXPECT_EQ(d[118], 0x6B);              // zzzz
  EXPECT_EQ(d[119], 0x5A);
  EXPECT_EQ(d[104], 122);               // the end of z is the file size
}

TEST(Szlc, BuildReportsFileLineAndReason) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"b中\n", "t.txt:1: missing tab"},
      {"# fine\n\nb\t中\nB\t中\n", "t.txt:4: bad code 'B'"},
      {"bcdef\t中\n", "t.txt:1: bad code 'bcdef'"},
      {"b1\t中\n", "t.txt:1: bad code 'b1'"},
      {"\t中\n", "t.txt:1: bad code ''"},
      {"b\t\n", "t.txt:1: empty text"},
      {"b\t中A\n", "t.txt:1: half-width character 'A'"},
      {"b\t中 \n", "t.txt:1: half-width character ' '"},
      {"b\t€\n", "t.txt:1: character '€' is outside GB 2312"},
      {"b\t一二三四五六七八九十一二三四五六七八九十一\n", "t.txt:1: phrase of 21 characters (at most 20)"},
  };
  std::string dir = tmp_dir("build-errors");
  for (auto& c : cases) {
    write_file(dir + "/t.txt", c.text);
    Result r = szlc("build '" + dir + "/t.txt' -o '" + dir + "/t.dat'");
    EXPECT_EQ(r.status, 1) << c.text;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
  }
  write_file(dir + "/t.txt", "b\t一二三四五六七八九十一二三四五六七八九十\r\n");  // 20 characters, CR LF
  EXPECT_EQ(szlc("build '" + dir + "/t.txt' -o '" + dir + "/t.dat'").status, 0);
}

TEST(Szlc, CommandLine) {
  Result help = szlc("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("szlc build TABLE -o OUT"), std::string::npos);
  EXPECT_EQ(szlc("--version").out.rfind("szlc ", 0), 0u);
  const struct {
    const char* args;
    const char* message;
  } bad[] = {
      {"", "missing command"},
      {"frobnicate", "unknown command 'frobnicate'"},
      {"build only-input", "build needs TABLE and -o OUT"},
      {"build t.txt -o", "-o needs a file"},
      {"stats t.dat --freq d.txt --words abc", "--words needs a whole number from 1 to"},
      {"stats t.dat --freq d.txt --words -1", "not '-1'"},
      {"stats t.dat --freq d.txt --words 0", "not '0'"},
      {"stats t.dat --freq d.txt --words 99999999999999999999", "not '99999999999999999999'"},
  };
  for (const auto& c : bad) {
    Result r = szlc(c.args);
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << c.args << "\n" << r.out;
  }
  EXPECT_EQ(szlc("dump /nonexistent/szl.dat").status, 1);
}

// dump gives only what builds back the same file: a file the tutor refuses
// is refused in the tutor's words, and one that is no table build writes
// (bytes outside the sections, entries without text) is refused too.
TEST(Szlc, DumpRefusesDamagedTables) {
  std::vector<uint8_t> good = szl::build_dat(sound());
  auto patched = [&](auto f) {
    std::vector<uint8_t> d = good;
    f(d);
    return str(d);
  };
  auto at = [](const std::vector<uint8_t>& d, int i) { return d[4 * i] | d[4 * i + 1] << 8; };
  const struct {
    const char* what;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"zeroed section", patched([&](auto& d) { std::fill(&d[at(d, 2)], &d[at(d, 3)], 0); }),
       "is damaged: section c offset 0 (code c): an entry without text"},
      {"trailing bytes", str(good) + "xx", "is damaged: 2 bytes behind the last section"},
      {"gap after the offset table", patched([&](auto& d) { d[0] += 2; }),
       "is damaged: 2 bytes between the offset table and section a"},
      {"offset past the end", patched([&](auto& d) { d[12] = 0xFF; }), "is damaged: section c lies past the end of the file"},
      {"zeroed file", std::string(good.size(), '\0'), "is damaged: section a begins inside the offset table"},
  };
  std::string dir = tmp_dir("dump-damaged");
  for (const auto& c : cases) {
    write_file(dir + "/szl.dat", c.bytes);
    const std::string dump = std::string("'") + ZLV_BIN_DIR + "/szlc' dump '" + dir + "/szl.dat'";
    EXPECT_EQ(zlv_testing::run("{ " + dump + " 2>/dev/null; }").out, "") << c.what;
    Result r = zlv_testing::run("{ " + dump + " >/dev/null; }");
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_NE(r.out.find(dir + "/szl.dat " + c.message), std::string::npos) << c.what << "\n" << r.out;
  }
}

TEST(SzlcCheck, SoundTableIsOk) {
  std::string dir = tmp_dir("check-ok");
  write_file(dir + "/szl.dat", str(szl::build_dat(sound())));
  Result r = szlc("check '" + dir + "/szl.dat'");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("szl.dat: OK: 28 entries"), std::string::npos) << r.out;
}

TEST(SzlcCheck, EachRuleIsReportedWithItsPlace) {
  auto patched = [](std::vector<szl::Entry> e, auto f) {
    std::vector<uint8_t> d = szl::build_dat(e);
    f(d);
    return str(d);
  };
  auto with = [](std::vector<szl::Entry> add) {
    std::vector<szl::Entry> e = sound();
    e.insert(e.end(), add.begin(), add.end());
    return str(szl::build_dat(e));
  };
  auto set32 = [](std::vector<uint8_t>& d, int i, uint32_t v) { std::memcpy(&d[4 * i], &v, 4); };
  auto get32 = [](const std::vector<uint8_t>& d, int i) {
    uint32_t v;
    std::memcpy(&v, &d[4 * i], 4);
    return v;
  };
  // Section b starts at offset[1]; its first unit is b's code unit, the
  // element's character follows.
  std::vector<szl::Entry> many, crowd, spread, table_wide, listing, huge;
  for (int k = 0; k < 7000; k++) many.push_back({"ab", gb(k % 3000)});
  for (int k = 0; k < 66; k++) crowd.push_back({"k", gb(k)});
  for (int k = 0; k < 5200; k++) spread.push_back({std::string("ab") + char('a' + k % 26), gb(k % 3000)});
  for (int k = 0; k < 7000; k++) table_wide.push_back({std::string(1, char('a' + k % 7)) + "q", gb(k % 3000)});
  for (int k = 0; k < 2700; k++) listing.push_back({"ee", gb(k)});
  std::string phrase20;
  for (int k = 0; k < 20; k++) phrase20 += gb(k);
  for (int k = 0; k < 1561; k++) huge.push_back({"ab", phrase20});

  const struct {
    const char* what;
    std::string bytes;
    std::vector<const char*> messages;
  } cases[] = {
      {"short file", std::string(50, '\0'), {"file size: 50 bytes, shorter than the 108-byte offset table"}},
      {"every section empty, the last at the end of the file", str(szl::build_dat({})),
       {"elements: key b has 0 one-letter entries (1 to 66)"}},
      {"first offset inside the table",
       patched(sound(), [&](auto& d) { set32(d, 0, 100); }), {"offset table: offset[0] = 100"}},
      {"bytes behind the last section", with({}) + "xx", {"offset table: offset[26] = "}},
      {"offsets out of order",
       patched(sound(), [&](auto& d) { set32(d, 5, get32(d, 4) - 2); }), {"offset table: offset[5] = "}},
      {"offset past the end",
       patched(sound(), [&](auto& d) { set32(d, 7, uint32_t(d.size() + 10)); }), {"offset[7] = ", "past the end of the file"}},
      {"odd section",
       patched(sound(), [&](auto& d) { set32(d, 3, get32(d, 3) + 1); }), {"section length: section c is 5 bytes, an odd length"}},
      {"64 KB section", with(huge), {"section length: section a is 65566 bytes (at most 65531)"}},
      {"letter value 27",
       patched(sound(), [&](auto& d) { d[get32(d, 1)] = 27 << 2; }),
       {"code unit: section b offset 0: letter value 27 in position 2"}},
      {"letter after the end",
       patched(sound(), [&](auto& d) { d[get32(d, 1) + 1] = 1 << 5; }),
       {"code unit: section b offset 0: a letter in position 3 after the end of the code"}},
      {"text before the first code",
       patched(sound(), [&](auto& d) { d[get32(d, 2)] = 0xB0; }),
       {"code unit: section c offset 0: the section begins with a text unit"}},
      {"text unit outside GB 2312",
       patched(sound(), [&](auto& d) { d[get32(d, 1) + 3] = 0x20; }),
       {"text unit: section b offset 2 (code b): 0xB1 0x20 is not a GB 2312 character"}},
      {"key without an element",
       str(szl::build_dat([] {
         auto e = sound();
         e.erase(e.begin() + ('m' - 'b'));
         return e;
       }())),
       {"elements: key m has 0 one-letter entries (1 to 66)"}},
      {"67 elements", with(crowd), {"elements: key k has 67 one-letter entries", "element listing: key k lists its elements in 201 bytes"}},
      {"phrase as an element", with({{"c", gb(5) + gb(6)}}), {"elements: section c offset 4 (code c): a one-letter entry of 2 characters"}},
      {"empty text", with({{"dd", ""}}), {"empty text: section d offset 4 (code dd)"}},
      {"21 characters", with({{"ff", phrase20 + gb(30)}}), {"phrase length: section f offset 4 (code ff): 21 characters"}},
      {"section listing", with(listing), {"section listing: section e lists in 8103 bytes"}},
      {"exact code", with(many), {"candidate buffer: pattern 'ab' gives 21000 bytes"}},
      {"wildcard in one section", with(spread), {"candidate buffer: pattern '", "' gives 31200 bytes"}},
      {"wildcard over all sections", with(table_wide), {"candidate buffer: pattern '/q' gives 35000 bytes"}},
  };
  std::string dir = tmp_dir("check-rules");
  for (auto& c : cases) {
    write_file(dir + "/szl.dat", c.bytes);
    Result r = szlc("check '" + dir + "/szl.dat'");
    EXPECT_EQ(r.status, 1) << c.what << "\n" << r.out;
    for (const char* m : c.messages) EXPECT_NE(r.out.find(m), std::string::npos) << c.what << ": " << m << "\n" << r.out;
  }
}

// export writes the same input methods from the text form and from the
// compiled table: the Rime dictionary and libime's dictionary hold every
// entry in the tutor's candidate order.
TEST(SzlcExport, WritesRimeAndFcitx5FromEitherForm) {
  std::string dir = tmp_dir("export");
  // lines of b before a: candidates follow the sections, then the file
  write_file(dir + "/t.txt", "b\t一\nbc\t丁\nbc\t七万\na\t，\nbc\t万\n");
  ASSERT_EQ(szlc("build '" + dir + "/t.txt' -o '" + dir + "/t.dat'").status, 0);
  for (std::string form : {"txt", "dat"}) {
    Result r = szlc("export --rime '" + dir + "/" + form + "/rime' --fcitx5 '" + dir + "/" + form + "/fcitx5' '" + dir +
                    "/t." + form + "'");
    ASSERT_EQ(r.status, 0) << r.out;
  }
  for (const char* f : {"rime/zelvan.schema.yaml", "rime/zelvan.dict.yaml", "fcitx5/inputmethod/zelvan.conf",
                        "fcitx5/table/zelvan.main.dict"})
    EXPECT_EQ(read_file(dir + "/txt/" + f), read_file(dir + "/dat/" + f)) << f;
  std::string dict = read_file(dir + "/txt/rime/zelvan.dict.yaml");
  EXPECT_NE(dict.find("\nname: zelvan\n"), std::string::npos);
  EXPECT_NE(dict.find("...\n\n，\ta\n一\tb\n丁\tbc\n七万\tbc\n万\tbc\n"), std::string::npos) << dict;
  EXPECT_NE(read_file(dir + "/txt/rime/zelvan.schema.yaml").find("  dictionary: zelvan\n"), std::string::npos);
  EXPECT_NE(read_file(dir + "/txt/fcitx5/inputmethod/zelvan.conf").find("\nFile=table/zelvan.main.dict\n"),
            std::string::npos);
  Result dumped = zlv_testing::run("libime_tabledict -d '" + dir + "/txt/fcitx5/table/zelvan.main.dict' /dev/stdout");
  ASSERT_EQ(dumped.status, 0) << dumped.out;
  EXPECT_NE(dumped.out.find("[Data]\na ，\nb 一\nbc 丁\nbc 七万\nbc 万\n"), std::string::npos) << dumped.out;
  for (const char* left : {"/txt/fcitx5/table", "/txt/rime"})
    for (const auto& f : fs::directory_iterator(dir + left))
      EXPECT_EQ(f.path().string().find(".tmp"), std::string::npos) << f.path();
}

TEST(SzlcExport, RefusesWhatItCannotWrite) {
  std::string dir = tmp_dir("export-errors");
  write_file(dir + "/t.txt", "b\t一\n");
  write_file(dir + "/bad.txt", "b\t一\nB\t二\n");
  write_file(dir + "/bad.dat", std::string("\x6c\0\0\0", 4) + "xx");
  write_file(dir + "/file", "");
  const std::string t = " '" + dir + "/t.txt'";
  const struct {
    std::string args;
    int status;
    const char* message;
  } cases[] = {
      {"export --rime r", 2, "missing TABLE"},
      {"export" + t, 2, "give --rime DIR or --fcitx5 DIR"},
      {"export --rime", 2, "--rime needs a folder"},
      {"export --fcitx5 '' " + t, 2, "--fcitx5 needs a folder"},
      {"export --frobnicate r" + t, 2, "unknown option '--frobnicate'"},
      {"export --rime r" + t + t, 2, "unexpected argument"},
      {"export --rime r '" + dir + "/missing.txt'", 1, "cannot read"},
      {"export --rime r '" + dir + "/bad.txt'", 1, "bad.txt:2: bad code 'B'"},
      {"export --rime r '" + dir + "/bad.dat'", 1, "bad.dat is damaged"},
      {"export --rime '" + dir + "/file/rime'" + t, 1, "cannot write"},
      {"export --fcitx5 '" + dir + "/file/fcitx5'" + t, 1, "cannot write"},
  };
  for (const auto& c : cases) {
    Result r = szlc(c.args);
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.out;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << c.args << "\n" << r.out;
  }
  Result no_tool = zlv_testing::run("PATH=/nonexistent '" + std::string(ZLV_BIN_DIR) + "/szlc' export --fcitx5 '" +
                                    dir + "/f'" + t);
  EXPECT_EQ(no_tool.status, 1);
  EXPECT_NE(no_tool.out.find("cannot run libime_tabledict (Debian package libime-bin)"), std::string::npos)
      << no_tool.out;
  EXPECT_FALSE(fs::exists(dir + "/f/table/zelvan.main.dict"));
  EXPECT_TRUE(fs::is_empty(dir + "/f/table"));
  EXPECT_NE(szlc("export --help").out.find("--fcitx5 DIR"), std::string::npos);
}

}  // namespace
