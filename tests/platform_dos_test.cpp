// Keys and the key script, clock, random numbers, path search, speaker,
// the command line and the end of a headless run.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "command_line.h"
#include "platform/bgi.h"
#include "platform/dos.h"
#include "platform/host.h"
#include "platform/machine.h"
#include "zlv_testing.h"

namespace fs = std::filesystem;

namespace {

platform::Options headless(const std::string& keys = "") {
  platform::Options o;
  o.headless = true;
  o.keys = keys;
  return o;
}

using zlv_testing::read_file;

fs::path scratch(const std::string& name) {
  fs::path dir = fs::path(ZLV_TEST_TMP) / "platform" / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// parse_command_line on a list of words; the status and what went to stderr.
int parse(std::vector<std::string> words, platform::Options& o, std::string* err = nullptr) {
  words.insert(words.begin(), "tutor");
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  int rc = command_line::parse(static_cast<int>(argv.size()), argv.data(), o);
  std::string e = testing::internal::GetCapturedStderr();
  testing::internal::GetCapturedStdout();
  if (err) *err = e;
  return rc;
}

TEST(PlatformKeyScript, EveryTokenGivesItsKey) {
  platform::configure(headless(
      "aZ~ <esc><enter><bs><space><tab><f1><f10><up><down><left><right><pgup><pgdn><home><end>"
      "<ins><del><lt>>"));
  std::vector<int> want = {'a', 'Z', '~', ' ', 27, 13, 8, ' ', 9, 0, 59, 0, 68, 0, 72, 0, 80, 0, 75,
                           0, 77, 0, 73, 0, 81, 0, 71, 0, 79, 0, 82, 0, 83, '<', '>'};
  std::vector<int> got;
  for (size_t i = 0; i < want.size(); ++i) got.push_back(dos::getch());
  EXPECT_EQ(got, want);
}

TEST(PlatformKeyScript, BadTokensAreNamed) {
  for (const char* bad : {"<foo>", "<f11>", "<f0>", "<wait:x>", "<wait:>", "<shot:>", "<ESC>", "ab<esc",
                          "<signal:int>", "<signal:>", "<close:x>"}) {
    SCOPED_TRACE(bad);
    platform::Options o;
    std::string err;
    EXPECT_EQ(parse({"--headless", "--keys", bad}, o, &err), 2);
    std::string token = std::string(bad).substr(std::string(bad).find('<'));
    EXPECT_NE(err.find("bad token " + token), std::string::npos) << err;
  }
  platform::Options o;
  std::string err;
  EXPECT_EQ(parse({"--headless", "--keys", "a\tb"}, o, &err), 2);
  EXPECT_NE(err.find("0x09"), std::string::npos) << err;
}

TEST(PlatformKeyScript, KeysFileIgnoresLineBreaks) {
  fs::path dir = scratch("keysfile");
  std::ofstream(dir / "k.txt") << "ab\n<en\r\nter>c\n";
  platform::Options o;
  ASSERT_EQ(parse({"--headless", "--keys-file", (dir / "k.txt").string()}, o), -1);
  platform::configure(o);
  platform::push_keys("d");
  for (int k : {int('a'), int('b'), 13, int('c'), int('d')}) EXPECT_EQ(dos::getch(), k);
  // A bad token far into the file is found before the run starts.
  std::ofstream(dir / "bad.txt") << std::string(5000, 'x') << "\n<ent\ner";
  std::string err;
  EXPECT_EQ(parse({"--headless", "--keys-file", (dir / "bad.txt").string()}, o, &err), 2);
  EXPECT_NE(err.find("bad token <enter"), std::string::npos) << err;
}

// A key file that cannot be read is named with the reason, status 1; a bad
// one names the file too, status 2.
TEST(PlatformKeyScript, KeyFileProblemsNameTheFile) {
  fs::path dir = scratch("keysfile-bad");
  const std::string zeros = (dir / "zeros").string();
  std::ofstream(zeros) << std::string(3, '\0');
  const struct {
    std::string file;
    int status;
    std::string message;
  } cases[] = {
      {"/nonexistent/keys", 1, "tutor: cannot read key file /nonexistent/keys: No such file or directory\n"},
      {dir.string(), 1, "tutor: cannot read key file " + dir.string() + ": Is a directory\n"},
      {zeros, 2, "tutor: key file " + zeros + ": character 0x00 at 0 is not a key"},
  };
  for (const auto& c : cases) {
    platform::Options o;
    std::string err;
    EXPECT_EQ(parse({"--headless", "--keys-file", c.file}, o, &err), c.status) << c.file;
    EXPECT_EQ(0u, err.find(c.message)) << err;
  }
}

// A key script piped in is read as the program asks for keys: the writer
// sends the rest only once the program has shown the first screen, so a run
// that read the pipe to its end first would never get there (and find it
// empty). A bad token in a pipe ends the run when it is reached.
TEST(PlatformKeyScript, APipeIsReadAsKeysAreAskedFor) {
  const fs::path dir = scratch("pipe");
  const std::string cd = "cd '" + dir.string() + "' && ";
  const std::string tutor = "timeout 20 env PATH=" ZLV_DATA_DIR " '" ZLV_BIN_DIR "/tutor' --headless ";
  zlv_testing::Ran r = zlv_testing::run(
      cd + "(printf 'x<text:first.txt>'; n=0; while [ ! -e first.txt ] && [ $n -lt 200 ]; do "
           "sleep 0.05; n=$((n+1)); done; printf '<close>') | " + tutor + "--keys-file /dev/stdin --dump-text end.txt");
  EXPECT_EQ(r.status, 0) << r.out;
  const std::string name_entry = reinterpret_cast<const char*>(u8"新用户的姓名");
  EXPECT_NE(read_file((dir / "end.txt").string()).find(name_entry), std::string::npos) << r.out;
  r = zlv_testing::run(cd + "printf 'x<nokey>' | " + tutor + "--keys-file /dev/stdin");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.out.find("tutor: key file /dev/stdin: bad token <nokey>"), std::string::npos) << r.out;
}

TEST(PlatformKeys, BioskeyPeeksWithoutTaking) {
  platform::configure(headless("x<up>"));
  EXPECT_EQ(dos::bioskey(1), 'x');
  EXPECT_EQ(dos::bioskey(1), 'x');
  dos::wait_key();
  EXPECT_EQ(dos::getch(), 'x');
  EXPECT_NE(dos::bioskey(1), 0);
  EXPECT_EQ(dos::getch(), 0);
  EXPECT_NE(dos::bioskey(1), 0);   // the scan code still waits
  EXPECT_EQ(dos::getch(), 72);
}

TEST(PlatformKeys, PushedKeysFollowTheScript) {
  platform::configure(headless("a"));
  platform::push_keys("<f1>b");
  EXPECT_EQ(dos::getch(), 'a');
  EXPECT_EQ(dos::getch(), 0);
  EXPECT_EQ(dos::getch(), 59);
  EXPECT_EQ(dos::getch(), 'b');
}

TEST(PlatformKeys, ActionsRunWhenTheProgramWaitsNotWhenItPeeks) {
  fs::path dir = scratch("actions");
  platform::Options o = headless("a<wait:3><text:" + (dir / "t.txt").string() + "><shot:" +
                                 (dir / "s.png").string() + ">b");
  o.clock_seconds = 23 * 3600 + 59 * 60 + 58;
  platform::configure(o);
  dos::time t;
  EXPECT_EQ(dos::getch(), 'a');
  EXPECT_EQ(dos::bioskey(1), 0);
  EXPECT_FALSE(fs::exists(dir / "t.txt"));
  dos::gettime(&t);
  EXPECT_EQ(t.ti_hour * 3600 + t.ti_min * 60 + t.ti_sec, 23 * 3600 + 59 * 60 + 58);
  uint8_t ch = 'q';
  platform::note_text_cell(0, 5, 1, 15, 1, &ch, 1);
  EXPECT_EQ(dos::getch(), 'b');
  dos::gettime(&t);
  EXPECT_EQ(t.ti_hour, 0);
  EXPECT_EQ(t.ti_min, 0);
  EXPECT_EQ(t.ti_sec, 1);
  EXPECT_EQ(t.ti_hund, 0);
  EXPECT_EQ(read_file(dir / "t.txt"), "5\t1\t15\t1\tq\n");
  EXPECT_EQ(read_file(dir / "s.png").substr(1, 3), "PNG");
}

TEST(PlatformRandom, RangesAndRepeatableRandomize) {
  platform::configure(headless());
  int top = 0;
  for (int i = 0; i < 20000; ++i) {
    int r = dos::rand();
    ASSERT_GE(r, 0);
    ASSERT_LT(r, 32768);
    top = std::max(top, r);
  }
  EXPECT_GT(top, 32000);
  for (int n : {1, 7, 3755}) {
    for (int i = 0; i < 5000; ++i) {
      int r = dos::random(n);
      ASSERT_GE(r, 0);
      ASSERT_LT(r, n);
    }
  }
  dos::randomize();
  int first = dos::rand();
  platform::configure(headless());
  dos::randomize();
  EXPECT_EQ(dos::rand(), first);
}

TEST(PlatformSearchpath, CurrentDirectoryThenPathThenNothing) {
  fs::path dir = scratch("searchpath");
  fs::create_directories(dir / "p1");
  fs::create_directories(dir / "p2");
  fs::create_directories(dir / "cwd");
  std::ofstream(dir / "p2" / "szl.dat") << "x";
  std::ofstream(dir / "p1" / "X-RESTA.dat") << "x";
  std::ofstream(dir / "p2" / "X-RESTA.dat") << "x";
  fs::path old = fs::current_path();
  std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  fs::current_path(dir / "cwd");
  setenv("PATH", ((dir / "p1").string() + "::" + (dir / "p2").string()).c_str(), 1);
  const char* found = dos::searchpath("szl.dat");
  EXPECT_STREQ(found, (dir / "p2" / "szl.dat").c_str());
  EXPECT_STREQ(dos::searchpath("X-RESTA.dat"), (dir / "p1" / "X-RESTA.dat").c_str());
  std::ofstream("szl.dat") << "x";
  EXPECT_STREQ(dos::searchpath("szl.dat"), "szl.dat");
  EXPECT_EQ(dos::searchpath("help.hlp"), nullptr);
  fs::create_directories("dirname.dat");   // a directory is not a file
  EXPECT_EQ(dos::searchpath("dirname.dat"), nullptr);
  fs::current_path(old);
  setenv("PATH", old_path.c_str(), 1);
}

// The installed data directory comes after the working directory and PATH
// for the font and the code table, and right after the working directory
// for the other data files; only bare names are looked for there.
TEST(PlatformSearchpath, InstalledDataDirectoryComesLast) {
  struct Case {
    const char* name;
    std::vector<const char*> in;   // cwd, path, inst: where a file of that name is
    const char* searchpath;        // where each call finds it ("" nullptr)
    const char* data_path;
  };
  const Case cases[] = {
      {"a.dat", {"inst"}, "inst", "inst"},
      {"b.dat", {"path", "inst"}, "path", "inst"},
      {"c.dat", {"cwd", "path", "inst"}, "cwd", "cwd"},
      {"d.dat", {}, "", "cwd"},
      {"e.dat", {"cwd-dir", "inst"}, "inst", "inst"},   // a directory is not a file
      {"sub/f.dat", {"inst"}, "", "cwd"},
      {"g.dat", {"cwd-fifo", "inst"}, "inst", "inst"},   // nor a FIFO
      {"h.dat", {"cwd-zero", "inst"}, "inst", "inst"},   // nor a device
  };
  fs::path dir = scratch("installed");
  for (const char* d : {"cwd", "path", "inst"}) fs::create_directories(dir / d / "sub");
  for (const Case& c : cases)
    for (std::string where : c.in) {
      if (where == "cwd-dir") fs::create_directories(dir / "cwd" / c.name);
      else if (where == "cwd-fifo") mkfifo((dir / "cwd" / c.name).c_str(), 0600);
      else if (where == "cwd-zero") fs::create_symlink("/dev/zero", dir / "cwd" / c.name);
      else std::ofstream(dir / where / c.name) << "x";
    }
  platform::Options o = headless();
  o.data_dir = (dir / "inst").string();
  platform::configure(o);
  fs::path old = fs::current_path();
  std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  fs::current_path(dir / "cwd");
  auto expect = [&](const char* where, const char* name) -> std::string {
    if (!*where) return "(none)";
    if (std::string(where) == "cwd") return name;
    return (dir / where / name).string();
  };
  for (bool with_path : {true, false}) {
    if (with_path) setenv("PATH", (dir / "path").c_str(), 1);
    else unsetenv("PATH");
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (with_path ? " with PATH" : " without PATH"));
      const char* sp = dos::searchpath(c.name);
      const char* want = !with_path && std::string(c.searchpath) == "path" ? "inst" : c.searchpath;
      EXPECT_EQ(sp ? std::string(sp) : "(none)", expect(want, c.name));
      EXPECT_EQ(dos::data_path(c.name), expect(c.data_path, c.name));
    }
  }
  fs::current_path(old);
  setenv("PATH", old_path.c_str(), 1);
}

// A data file is opened without waiting and taken only when it is a
// regular file: a FIFO nobody writes or an endless device would hold the
// program. The stream of a text ends at its bound.
TEST(PlatformFiles, OnlyRegularFilesWithoutWaiting) {
  platform::configure(headless());
  const fs::path dir = scratch("regular");
  std::ofstream(dir / "text") << std::string(100, 'a') << "b";
  ASSERT_EQ(0, mkfifo((dir / "fifo").c_str(), 0600));
  fs::create_symlink("/dev/zero", dir / "zero");
  fs::create_directory(dir / "folder");
  const struct {
    const char* name;
    const char* why;
  } refused[] = {{"fifo", "not a regular file"},
                 {"zero", "not a regular file"},
                 {"folder", "Is a directory"},
                 {"missing", "No such file or directory"}};
  for (const auto& r : refused) {
    std::string why;
    EXPECT_EQ(-1, dos::open_regular((dir / r.name).c_str(), why)) << r.name;
    EXPECT_EQ(r.why, why) << r.name;
    why.clear();
    EXPECT_EQ(nullptr, dos::open_text((dir / r.name).c_str(), 10, why)) << r.name;
    EXPECT_EQ(r.why, why) << r.name;
  }
  std::string why;
  const int fd = dos::open_regular((dir / "text").c_str(), why);
  ASSERT_GE(fd, 0) << why;
  char c = 0;
  EXPECT_EQ(1, read(fd, &c, 1));   // blocking as usual again
  close(fd);

  std::FILE* f = dos::open_text((dir / "text").c_str(), 100, why);
  ASSERT_NE(nullptr, f) << why;
  std::string got;
  for (int k; (k = std::fgetc(f)) != EOF;) got += char(k);
  EXPECT_EQ(std::string(100, 'a'), got);   // not the "b" past the bound
  std::rewind(f);
  EXPECT_EQ('a', std::fgetc(f));
  std::fclose(f);
}

// A quit request ends a text's stream at once: whatever walks through it
// stops, and the next key wait takes the request.
TEST(PlatformFiles, TextEndsWhenAQuitIsPending) {
  platform::configure(headless("a"));
  const fs::path dir = scratch("quit");
  std::ofstream(dir / "text") << "abc";
  static bool quit_taken;
  quit_taken = false;
  dos::on_quit([] { quit_taken = true; });
  platform::request_quit();
  EXPECT_TRUE(dos::quit_pending());
  std::string why;
  std::FILE* f = dos::open_text((dir / "text").c_str(), 100, why);
  ASSERT_NE(nullptr, f) << why;
  EXPECT_EQ(EOF, std::fgetc(f));
  std::fclose(f);
  EXPECT_FALSE(quit_taken);
  dos::getch();
  EXPECT_TRUE(quit_taken);
  EXPECT_FALSE(dos::quit_pending());
  dos::on_quit(nullptr);
}

// Tones are noted for --sound-log alone: without it a long run's tones
// would pile up in memory.
TEST(PlatformSpeaker, TonesWhileTheGateIsOnAndBells) {
  platform::Options o = headless();
  o.sound_log = (scratch("speaker") / "sound.log").string();
  platform::configure(o);
  auto tone = [](unsigned divisor, unsigned units) {
    dos::outportb(0x43, 0xB6);
    dos::outportb(0x42, divisor & 0xFF);
    dos::outportb(0x42, divisor >> 8);
    uint8_t kept = dos::inportb(0x61);
    dos::outportb(0x61, kept | 3);
    dos::sound_wait(units);
    dos::outportb(0x61, kept);
  };
  tone(1192576 / 100, 9);   // 100 Hz
  tone(1192576 / 4900, 9);  // 243: 4907.6 Hz
  dos::sound_wait(5);       // gate off: silence
  dos::bell();
  EXPECT_EQ(platform::sound_log_text(), "tone 100 9\ntone 4908 9\nbell\n");

  platform::configure(headless());
  tone(1192576 / 100, 9);
  dos::bell();
  EXPECT_EQ(platform::sound_log_text(), "");
}

TEST(PlatformCommandLine, OptionsAndErrors) {
  platform::Options o;
  EXPECT_EQ(parse({"--headless", "--display", "ega", "--keys=ab", "--clock", "13:14:15", "--coreleft",
                   "250000", "--screenshot", "s.png", "--dump-text", "d.txt", "--sound-log", "l.txt"},
                  o),
            -1);
  EXPECT_TRUE(o.headless);
  EXPECT_EQ(o.display, "ega");
  EXPECT_EQ(o.keys, "ab");
  EXPECT_EQ(o.clock_seconds, 13 * 3600 + 14 * 60 + 15);
  EXPECT_EQ(o.coreleft, 250000);
  EXPECT_EQ(o.screenshot, "s.png");
  for (std::vector<std::string> bad :
       {std::vector<std::string>{"--display", "mda"}, {"--bogus"}, {"extra"}, {"--clock", "8:00"},
        {"--headless", "--clock", "24:00:00"}, {"--coreleft", "-5"}, {"--keys", "a"}, {"--display"}}) {
    platform::Options b;
    EXPECT_EQ(parse(bad, b), 2) << bad[0];
  }
  platform::Options h;
  EXPECT_EQ(parse({"--help"}, h), 0);
  EXPECT_EQ(parse({"--version"}, h), 0);
}

// The program keeps the driver number in 16 bits: a number outside them
// would show another adapter's layout.
TEST(PlatformCommandLine, DisplayNumbersOutside16BitsAreRefused) {
  for (const char* d : {"65545", "32768", "-32769", "99999"}) {
    platform::Options o;
    std::string err;
    EXPECT_EQ(parse({"--display", d}, o, &err), 2) << d;
    EXPECT_NE(err.find(std::string("unknown display ") + d), std::string::npos) << err;
  }
  for (const char* d : {"32767", "-32768", "9", "65"}) {
    platform::Options o;
    EXPECT_EQ(parse({"--display", d}, o), -1) << d;
  }
}

TEST(PlatformCoreleft, DefaultIsPlentyAndOptionSetsIt) {
  platform::configure(headless());
  EXPECT_GT(dos::coreleft(), 260000u);
  platform::Options o = headless();
  o.coreleft = 1000;
  platform::configure(o);
  EXPECT_EQ(dos::coreleft(), 1000u);
}

TEST(PlatformEndOfRunDeathTest, ExhaustedScriptWritesTheFilesAndExits3) {
  fs::path dir = scratch("exhausted");
  auto run = [&](void (*wait)()) {
    platform::Options o = headless("a");
    o.dump_text = (dir / "d.txt").string();
    o.screenshot = (dir / "s.png").string();
    platform::configure(o);
    uint8_t ch = 'z';
    platform::note_text_cell(8, 0, 1, 14, 1, &ch, 1);
    dos::getch();
    wait();
  };
  EXPECT_EXIT(run([] { dos::getch(); }), testing::ExitedWithCode(3), "tutor: key script exhausted");
  EXPECT_EQ(read_file(dir / "d.txt"), "0\t2\t14\t1\tz\n");
  EXPECT_TRUE(fs::exists(dir / "s.png"));
  fs::remove(dir / "d.txt");
  EXPECT_EXIT(run([] { dos::wait_key(); }), testing::ExitedWithCode(3), "exhausted");
  EXPECT_EXIT(run([] { while (!dos::bioskey(1)) {} }), testing::ExitedWithCode(3), "exhausted");
  EXPECT_TRUE(fs::exists(dir / "d.txt"));
}

TEST(PlatformEndOfRunDeathTest, ExitAndReturnWriteTheFiles) {
  fs::path dir = scratch("exit");
  auto run = [&](const char* name, bool via_dos_exit) {
    platform::Options o = headless();
    o.dump_text = (dir / name).string();
    o.sound_log = (dir / (std::string(name) + ".log")).string();
    platform::configure(o);
    uint8_t ch = 'e';
    platform::note_text_cell(0, 0, 1, 7, 0, &ch, 1);
    dos::bell();
    if (via_dos_exit) dos::exit(1);
    std::exit(0);   // as a return from main does
  };
  EXPECT_EXIT(run("a.txt", true), testing::ExitedWithCode(1), "");
  EXPECT_EXIT(run("b.txt", false), testing::ExitedWithCode(0), "");
  EXPECT_EQ(read_file(dir / "a.txt"), "0\t1\t7\t0\te\n");
  EXPECT_EQ(read_file(dir / "b.txt"), "0\t1\t7\t0\te\n");
  EXPECT_EQ(read_file(dir / "b.txt.log"), "bell\n");
}

// An output asked for that cannot be written (a full disk, a missing
// directory) is named on standard error and makes the status 1, however the
// run ends; a screenshot or dump of the key script ends the run at once.
TEST(PlatformEndOfRunDeathTest, UnwritableOutputsEndWithStatus1) {
  const fs::path dir = scratch("unwritable");
  // Through a link: a writer that removes what it failed to write takes the
  // link, not the device.
  const std::string full = (dir / "full").string(), missing = (dir / "no" / "such").string();
  fs::create_symlink("/dev/full", full);
  enum End { kReturn, kExit, kExhausted };
  auto run = [](std::string platform::Options::*field, const std::string& path, End end) {
    platform::Options o = headless("a");
    o.*field = path;
    platform::configure(o);
    uint8_t ch = 'e';
    platform::note_text_cell(0, 0, 1, 7, 0, &ch, 1);
    dos::bell();
    dos::getch();
    if (end == kExit) dos::exit(0);
    if (end == kExhausted) dos::getch();
    std::exit(0);  // as a return from main does
  };
  const struct {
    std::string platform::Options::*field;
    const char* what;
  } outputs[] = {{&platform::Options::screenshot, "screenshot"},
                 {&platform::Options::dump_text, "text dump"},
                 {&platform::Options::sound_log, "sound log"}};
  for (const std::string& path : {full, missing}) {
    for (const auto& out : outputs)
      for (End end : {kReturn, kExit, kExhausted})
        EXPECT_EXIT(run(out.field, path, end), testing::ExitedWithCode(1),
                    std::string("tutor: cannot write ") + out.what + " " + path + ": ")
            << out.what << " " << end;
    for (const char* action : {"text", "shot"}) {
      auto mid_run = [&] {
        platform::configure(headless("a<" + std::string(action) + ":" + path + ">b"));
        uint8_t ch = 'e';
        platform::note_text_cell(0, 0, 1, 7, 0, &ch, 1);
        dos::getch();
        dos::getch();
        std::exit(0);
      };
      EXPECT_EXIT(mid_run(), testing::ExitedWithCode(1), std::string("tutor: cannot write .* ") + path) << action;
    }
  }
}

}  // namespace
