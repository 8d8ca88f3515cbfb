// Ten minutes of virtual time at 50 keys a second in the comprehensive and
// the free test, on the real program: every key is handled (the scores, and
// in the free test the last page, come out exactly as typed) and memory stays
// flat (the peak of ten minutes is the peak of one).
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "screen_text.h"
#include "shell_e2e.h"
#include "typing.h"

namespace {

constexpr int kKeysASecond = 50;
constexpr int kRowChars = 38, kPageRows = 20;  // a free-test page on VGA
constexpr int kFreeTop = 3 * 18 + 5;           // its first row, in pixels

// The typable characters of GB 2312 level 1, in code order.
const std::vector<std::string>& Typable() {
  static const std::vector<std::string> chars = [] {
    std::vector<std::string> out;
    for (int i = 0; i < 3755; i++) {
      std::string c{char(0xB0 + i / 94), char(0xA1 + i % 94)};
      if (!typing::bundled().keys(c).empty()) out.push_back(c);
    }
    return out;
  }();
  return chars;
}

// Characters typed one after another for `seconds`, kKeysASecond keys in
// each; keys that do nothing there fill up the last second.
struct Typing {
  std::string keys;  // with the clock moved on after each second
  std::string text;  // what the keys commit, GB 2312
};

Typing TypeFor(int seconds) {
  Typing t;
  std::string keys;
  for (size_t k = 0; keys.size() < size_t(kKeysASecond * seconds); k++) {
    const std::string& c = Typable()[k % Typable().size()];
    const std::string more = typing::bundled().keys(c);
    if (keys.size() + more.size() > size_t(kKeysASecond * seconds)) break;
    keys += more;
    t.text += c;
  }
  std::vector<std::string> units;
  for (char c : keys) units.emplace_back(1, c);
  while (units.size() < size_t(kKeysASecond * seconds)) units.push_back("<up>");
  for (size_t i = 0; i < units.size(); i++) t.keys += units[i] + ((i + 1) % kKeysASecond ? "" : "<wait:1>");
  return t;
}

struct Outcome {
  int status = -1;
  long peak_kib = 0;
};

// The tutor headless on VGA with the key script in a file, as a learner's
// machine has it; its peak memory from the kernel.
Outcome Tutor(const e2e::Run& run, const std::string& keys) {
  const std::string file = run.dir() + ".out/keys";
  zlv_testing::write_file(file, keys);
  Outcome o;
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(run.dir().c_str()) != 0) _exit(126);
    setenv("PATH", ZLV_DATA_DIR, 1);
    if (!freopen("/dev/null", "wb", stdout) || !freopen("/dev/null", "wb", stderr)) _exit(126);
    const std::string bin = std::string(ZLV_BIN_DIR) + "/tutor";
    execl(bin.c_str(), bin.c_str(), "--headless", "--keys-file", file.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int ws = 0;
  struct rusage ru {};
  if (wait4(pid, &ws, 0, &ru) == pid) o.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
  o.peak_kib = ru.ru_maxrss;
  return o;
}

std::string Speed(size_t chars, int seconds) { return std::to_string(chars * 2 * 30 / seconds); }

// The comprehensive test on one long article of the characters typed.
Outcome Comprehensive(int seconds) {
  e2e::Run run;
  const Typing t = TypeFor(seconds);
  run.write("testtext.txt", "$1\r\n#0" + t.text + typing::gb("的") + "^\r\n");  // one more than is typed
  shell::Nav nav;
  const Outcome o = Tutor(run, shell::Keys({"x<enter>", nav.Go(11), t.keys, "<esc>", shell::Snap(run, "result"), "x",
                                            nav.Go(22)}));
  const std::string result = shell::SnapText(run, "result");
  const std::string speed = Speed(t.text.size() / 2, seconds);
  EXPECT_TRUE(shell::Has(result, "您的速度是每分钟 " + speed + " 个汉字")) << result;
  EXPECT_TRUE(shell::Has(result, "您的正确率为 100.00％")) << result;
  EXPECT_TRUE(shell::Has(result, "您的有效速度为 " + speed + " 个汉字")) << result;
  return o;
}

// The free test on the same characters; the last page shows what the last
// of them left there.
Outcome Free(int seconds) {
  e2e::Run run;
  const Typing t = TypeFor(seconds);
  shell::Nav nav;
  const Outcome o = Tutor(run, shell::Keys({"x<enter>", nav.Go(12), t.keys, shell::Snap(run, "page"), "<esc>",
                                            shell::Snap(run, "result"), "x", nav.Go(22)}));
  const size_t chars = t.text.size() / 2, page = kRowChars * kPageRows, on_page = chars % page;
  EXPECT_NE(0u, on_page) << "the last page would be empty";
  const std::string last = typing::utf8(t.text.substr(2 * (chars - on_page)));
  const std::vector<e2e::Cell> cells = e2e::parse_dump(shell::SnapText(run, "page"));
  std::string shown;
  for (size_t row = 0; row * kRowChars < on_page; row++) shown += screen_text::row(cells, kFreeTop + 18 * int(row), 3, 78);
  EXPECT_EQ(0u, shown.find(last)) << "typed " << chars << " characters";
  EXPECT_TRUE(shell::Has(shell::SnapText(run, "result"), "您的速度是每分钟 " + Speed(chars, seconds) + " 个汉字"));
  return o;
}

TEST(LongTyping, TenMinutesOfTheComprehensiveTest) {
  const Outcome one = Comprehensive(60), ten = Comprehensive(600);
  EXPECT_EQ(0, one.status);
  EXPECT_EQ(0, ten.status);
  EXPECT_LT(ten.peak_kib, one.peak_kib + 512) << "KiB at the peak of one minute: " << one.peak_kib;
}

TEST(LongTyping, TenMinutesOfTheFreeTest) {
  const Outcome one = Free(60), ten = Free(600);
  EXPECT_EQ(0, one.status);
  EXPECT_EQ(0, ten.status);
  EXPECT_LT(ten.peak_kib, one.peak_kib + 512) << "KiB at the peak of one minute: " << one.peak_kib;
}

}  // namespace
