// Damaged input files given to the real programs: each is refused with a
// message naming the file and status 1, and nothing is written.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "zlv_testing.h"

namespace fs = std::filesystem;

namespace {

enum Damage { kTruncated, kZeroed, kOversized, kRandom, kDirectory, kUnreadable, kEndless };
const char* const kDamageNames[] = {"truncated", "zeroed", "oversized", "random", "a directory", "unreadable",
                                    "endless (/dev/zero)"};
const std::vector<Damage> kEvery = {kTruncated, kZeroed, kOversized, kRandom, kDirectory, kUnreadable, kEndless};

const std::string kData = ZLV_DATA_DIR, kSource = ZLV_SOURCE_DIR, kBin = ZLV_BIN_DIR;

// Glyph lines of the form mkfont reads, for a few hundred code points.
std::string hex_font() {
  std::string out;
  for (int cp = 0x20; cp < 0x220; cp++) {
    char line[64];
    std::snprintf(line, sizeof line, "%04X:%032X\n", cp, cp);
    out += line;
  }
  return out;
}

struct Input {
  const char* name;
  std::string file;                       // its name in the working directory
  std::string sound;                      // the bytes it has when sound
  size_t limit = 0;                       // the most the program reads of it
  std::string command;                    // run in the working directory; {} is the file
  std::vector<std::string> support = {};  // sound files beside it (of ZLV_DATA_DIR or the sources)
  std::vector<Damage> damages = kEvery;
  std::string named = "";                 // how the message names it, when not as `file`
  bool stdout_is_output = false;          // the program's output goes to standard output
  bool searched = false;                  // found by name: a directory is no file to find
  char filler = 0;                        // of an oversized file, when zeros would be refused sooner
  bool says_why = true;                   // the message gives the system's reason (the tutor's own are fixed)
};

void PrintTo(const Input& in, std::ostream* os) { *os << in.name; }

std::string sound(const std::string& path) { return zlv_testing::read_file(path); }

std::vector<Input> inputs() {
  const std::string szlc = "'" + kBin + "/szlc' ", mkhelp = "'" + kBin + "/mkhelp' ";
  const std::string table = sound(kSource + "/data/zelvan-table.txt"), dat = sound(kData + "/szl.dat");
  const size_t dat_limit = 108 + 26 * 65530, text_limit = 16 << 20;
  const std::string tutor = "env PATH=" + kData + " '" + kBin + "/tutor' --headless ";
  return {
      // Any bytes but keys are a bad key script (status 2, the file named).
      {.name = "tutor_keys", .file = "keys.txt", .sound = "x<esc>", .limit = 64 << 20,
       .command = tutor + "--keys-file {}", .damages = {kOversized, kDirectory, kUnreadable}, .filler = 'x'},
      {"szlc_build", "table.txt", table, text_limit, szlc + "build {} -o szl.dat"},
      {"szlc_check", "szl.dat", dat, dat_limit, szlc + "check {}"},
      {.name = "szlc_dump", .file = "szl.dat", .sound = dat, .limit = dat_limit, .command = szlc + "dump {}",
       .stdout_is_output = true},
      {"szlc_stats_table", "szl.dat", dat, dat_limit, szlc + "stats {} --freq stats-dict.txt",
       {"tests/fixtures/stats-dict.txt"}},
      // A shortened word list is a word list.
      {"szlc_stats_words", "dict.txt", sound(kSource + "/tests/fixtures/stats-dict.txt"), 64 << 20,
       szlc + "stats szl.dat --freq {}", {"szl.dat"}, {kZeroed, kOversized, kRandom, kDirectory, kUnreadable, kEndless}},
      {"mkhelp_source", "0-intro.txt", sound(kSource + "/data/help/0-简介.txt"), text_limit, mkhelp + "-o help.hlp {}"},
      // mkhelp looks only at the codes of the table that its examples use.
      {"mkhelp_table", "table.txt", table, text_limit, mkhelp + "-o help.hlp --table {} 0-简介.txt",
       {"data/help/0-简介.txt"}, {kZeroed, kOversized, kRandom, kDirectory, kUnreadable, kEndless}},
      {"mkhelp_layout", "layout.txt", sound(kSource + "/data/zelvan-layout.txt"), text_limit,
       mkhelp + "-o help.hlp --layout {}"},
      {.name = "mkfont", .file = "unifont.hex", .sound = hex_font(), .limit = 64 << 20,
       .command = "'" + kBin + "/mkfont' {} X-RESTA.dat", .filler = '\n'},
      // The font has no structure beyond its size: zeroed or random glyphs and
      // bytes past the last glyph make a font like any other. Anything but a
      // regular file is no font to find.
      {.name = "tutor_font", .file = "X-RESTA.dat", .sound = sound(kData + "/X-RESTA.dat"),
       .command = "env PATH=/nonexistent '" + kBin + "/tutor' --headless --keys x",
       .damages = {kTruncated, kDirectory, kUnreadable}, .named = "X-RESTA.DAT", .searched = true},
      // Loaded at the login, before the register is opened.
      {.name = "tutor_table", .file = "szl.dat", .sound = dat, .limit = dat_limit,
       .command = "env PATH=/nonexistent '" + kBin + "/tutor' --headless --keys x", .support = {"X-RESTA.dat"},
       .searched = true, .says_why = false},
  };
}

// Cut in the middle, inside a character where the text has one after it,
// else inside a line, so that a text does not end on a whole line.
std::string truncated(const std::string& s) {
  size_t at = s.size() / 2;
  for (size_t i = at; i < s.size(); i++)
    if ((static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) return s.substr(0, i);
  while (at < s.size() && s[at - 1] == '\n') at++;
  return s.substr(0, at);
}

// Root reads any file whatever its mode: the run gives up that power.
std::string unprivileged() { return geteuid() == 0 ? "setpriv --bounding-set -dac_override,-dac_read_search -- " : ""; }

void make_damaged(const Input& in, Damage d, const std::string& path) {
  switch (d) {
    case kTruncated: zlv_testing::write_file(path, truncated(in.sound)); break;
    case kZeroed: zlv_testing::write_file(path, std::string(in.sound.size(), '\0')); break;
    case kOversized:
      if (in.filler) {
        zlv_testing::write_file(path, std::string(in.limit + 1, in.filler));
      } else {
        zlv_testing::write_file(path, "");
        fs::resize_file(path, in.limit + 1);  // zeros, without writing them
      }
      break;
    case kRandom: {
      std::mt19937 gen(11);
      std::string bytes(in.sound.size(), '\0');
      for (char& c : bytes) c = char(gen());
      zlv_testing::write_file(path, bytes);
      break;
    }
    case kDirectory: fs::create_directory(path); break;
    case kUnreadable:
      zlv_testing::write_file(path, in.sound);
      fs::permissions(path, fs::perms::none);
      break;
    case kEndless: fs::create_symlink("/dev/zero", path); break;
  }
}

std::set<std::string> listing(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

class DamagedFile : public ::testing::TestWithParam<Input> {};

TEST_P(DamagedFile, IsRefusedByNameWithStatus1AndNothingWritten) {
  const Input& in = GetParam();
  for (Damage d : in.damages) {
    SCOPED_TRACE(kDamageNames[d]);
    const std::string dir = zlv_testing::fresh_dir(std::string("damaged-") + in.name + "-" + std::to_string(d));
    for (const std::string& s : in.support) {
      const std::string from = fs::exists(kData + "/" + s) ? kData + "/" + s : kSource + "/" + s;
      fs::copy_file(from, dir + "/" + fs::path(s).filename().string());
    }
    make_damaged(in, d, dir + "/" + in.file);
    const std::set<std::string> before = listing(dir);
    std::string command = in.command;
    if (size_t at = command.find("{}"); at != std::string::npos) command.replace(at, 2, in.file);
    const std::string out = dir + ".stdout";
    zlv_testing::Ran r = zlv_testing::run("cd '" + dir + "' && { " + (d == kUnreadable ? unprivileged() : "") +
                                          command + " >'" + out + "'; }");
    const std::string said = r.out + zlv_testing::read_file(out);
    EXPECT_EQ(1, r.status) << said;
    EXPECT_NE(std::string::npos, said.find(in.named.empty() ? in.file : in.named)) << said;
    if (d == kUnreadable && in.says_why) {
      EXPECT_NE(std::string::npos, said.find("Permission denied")) << said;
    }
    if (d == kOversized && in.says_why) {
      EXPECT_NE(std::string::npos, said.find("larger than " + std::to_string(in.limit) + " bytes")) << said;
    }
    if (d == kDirectory && !in.searched) {
      EXPECT_NE(std::string::npos, said.find("Is a directory")) << said;
    }
    EXPECT_EQ(before, listing(dir));
    if (in.stdout_is_output) {
      EXPECT_EQ("", zlv_testing::read_file(out));
    }
    fs::remove_all(dir);
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, DamagedFile, ::testing::ValuesIn(inputs()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
