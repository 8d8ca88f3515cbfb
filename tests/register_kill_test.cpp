// A tutor killed at every point where it touches the register, while it
// saves a learner's scores or registers a new learner: the register keeps
// whole records, every other learner as they were, and the one being written
// either as before or as meant.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "shell_e2e.h"

namespace {

// A headless tutor in `dir` on `keys` with the killing library preloaded.
int Tutor(const std::string& dir, const std::string& keys, const std::string& env_name, const std::string& env_value) {
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    setenv("PATH", ZLV_DATA_DIR, 1);
    setenv("LD_PRELOAD", ZLV_KILL_AT_LIB, 1);
    setenv(env_name.c_str(), env_value.c_str(), 1);
    if (!freopen("/dev/null", "wb", stdout) || !freopen("/dev/null", "wb", stderr)) _exit(126);
    const std::string bin = std::string(ZLV_BIN_DIR) + "/tutor";
    execl(bin.c_str(), bin.c_str(), "--headless", "--keys", keys.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int ws = 0;
  if (waitpid(pid, &ws, 0) != pid) return -1;
  return WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
}

const std::string kBefore = shell::Record("Ann", 1, 2, 3, 4, 5) + shell::Record("Bob", 6, 7, 8, 9, 10) +
                            shell::Record("Cy", 11, 12, 13, 14, 15);

struct Scenario {
  const char* name;
  std::string keys;
  std::string after;  // the register when the run is not killed
};

std::vector<Scenario> Scenarios() {
  shell::Nav reset, registered;
  return {
      // Bob picked, his scores reset, saved on the way out.
      {"save", shell::Keys({"x<down><down><enter>", reset.Go(15), reset.Go(22)}),
       shell::Record("Ann", 1, 2, 3, 4, 5) + shell::Record("Bob") + shell::Record("Cy", 11, 12, 13, 14, 15)},
      // A new learner appended, then saved.
      {"register", shell::Keys({"x<enter>DD<enter>", registered.Go(22)}), kBefore + shell::Record("DD")},
  };
}

void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

class RegisterKilled : public ::testing::TestWithParam<Scenario> {};

TEST_P(RegisterKilled, AtEveryPointKeepsWholeRecords) {
  const Scenario& s = GetParam();
  e2e::Run run;
  run.write("user.tst", kBefore);
  const std::string log = run.dir() + ".out/calls";
  ASSERT_EQ(0, Tutor(run.dir(), s.keys, "ZLV_KILL_LOG", log));
  ASSERT_EQ(s.after, run.read("user.tst"));
  const std::string calls = zlv_testing::read_file(log);
  const int points = int(std::count(calls.begin(), calls.end(), '\n'));
  ASSERT_GT(points, 5) << calls;
  for (int k = 1; k <= points; ++k) {
    SCOPED_TRACE("killed before call " + std::to_string(k) + " of\n" + calls);
    run.write("user.tst", kBefore);
    EXPECT_EQ(128 + SIGKILL, Tutor(run.dir(), s.keys, "ZLV_KILL_AT", std::to_string(k)));
    const std::string file = run.read("user.tst");
    ASSERT_EQ(0u, file.size() % 31);
    ASSERT_GE(file.size(), kBefore.size());
    ASSERT_LE(file.size(), s.after.size());
    for (size_t r = 0; r < file.size() / 31; ++r) {
      const std::string got = file.substr(31 * r, 31);
      const std::string old = r < kBefore.size() / 31 ? kBefore.substr(31 * r, 31) : "";
      EXPECT_TRUE(got == old || got == s.after.substr(31 * r, 31)) << "record " << r;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, RegisterKilled, ::testing::ValuesIn(Scenarios()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
