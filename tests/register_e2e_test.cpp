// Several tutors on one register: registrations and saves at the same time
// keep every record whole, also when a tutor is killed while it saves.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "shell_e2e.h"

namespace {

using shell::Nav;
using shell::Record;

// Starts a headless tutor in `dir` on `keys`, its output thrown away.
pid_t Start(const std::string& dir, const std::string& keys) {
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    setenv("PATH", ZLV_DATA_DIR, 1);
    if (!freopen("/dev/null", "wb", stdout) || !freopen("/dev/null", "wb", stderr)) _exit(126);
    const std::string bin = std::string(ZLV_BIN_DIR) + "/tutor";
    execl(bin.c_str(), bin.c_str(), "--headless", "--keys", keys.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

int Wait(pid_t pid) {
  int ws = 0;
  if (waitpid(pid, &ws, 0) != pid) return -1;
  return WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
}

// Registers the learner `name` and saves the record `saves` times (each
// showing of the leaderboard saves first), then leaves through "退出".
std::string RegisterAndSave(const std::string& name, int saves) {
  Nav nav;
  std::string keys = "x<enter>" + name + "<enter>";
  for (int k = 0; k < saves; ++k) keys += nav.Go(14) + "<esc>";
  return keys + nav.Go(22);
}

// What is wrong with a register that began with `seeds` (which no tutor
// logs in as) and since had the learners `names` registered, each saving
// zeros: "" when it is sound. With `all`, every name must be there.
std::string Problems(const std::string& file, const std::string& seeds, const std::vector<std::string>& names,
                     bool all = false) {
  if (file.size() % 31) return "a part record";
  if (file.compare(0, seeds.size(), seeds) != 0) return "the seeds changed";
  std::map<std::string, int> seen;
  for (const shell::Rec& r : shell::Records(file.substr(seeds.size()))) {
    if (std::find_if(names.begin(), names.end(), [&](const std::string& n) { return shell::Padded(n) == r.name; }) ==
        names.end())
      return "'" + r.name + "' is no one's name";
    if (++seen[r.name] > 1) return "'" + r.name + "' twice";
    for (int v : r.score)
      if (v) return "'" + r.name + "' with a score";
  }
  if (all && seen.size() != names.size()) return std::to_string(names.size() - seen.size()) + " names lost";
  return "";
}

const std::string kSeeds = Record("S1", 1, 2, 3, 4, 5) + Record("S2", 6, 7, 8, 9, 10);

TEST(RegisterLocks, TutorsRegisteringAndSavingAtOnce) {
  e2e::Run run;
  run.write("user.tst", kSeeds);
  std::vector<std::string> names;
  for (int round = 0; round < 6; ++round) {
    std::vector<pid_t> pids;
    for (int t = 0; t < 8; ++t) {
      names.push_back("R" + std::to_string(round) + "T" + std::to_string(t));
      pids.push_back(Start(run.dir(), RegisterAndSave(names.back(), 3)));
    }
    for (pid_t p : pids) EXPECT_EQ(0, Wait(p));
  }
  const std::string file = run.read("user.tst");
  EXPECT_EQ(kSeeds.size() + 31 * names.size(), file.size());
  EXPECT_EQ("", Problems(file, kSeeds, names, true));
}

// The register emptied again and again while tutors register and save,
// each time under the lock as a tutor's "初始化用户表" does, and given one
// learner back at once, so that a login always finds a list: no save may
// land in a file emptied under it (the gap would read as records of zeros).
TEST(RegisterLocks, SavesWhileTheRegisterIsEmptied) {
  e2e::Run run;
  const std::string seed = Record("S0", 1);
  run.write("user.tst", seed);
  std::vector<std::string> names;
  for (int t = 0; t < 8; ++t) names.push_back("E" + std::to_string(t));
  std::atomic<bool> done{false};
  int emptied = 0;
  std::string bad;
  std::thread clearer([&] {
    const int fd = open((run.dir() + "/user.tst").c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    struct flock l {};
    l.l_whence = SEEK_SET;
    while (!done) {
      l.l_type = F_WRLCK;
      if (fcntl(fd, F_SETLKW, &l) != 0) continue;
      // What the tutors left since the last time, read under the lock.
      struct stat st;
      fstat(fd, &st);
      std::string file(size_t(st.st_size), '\0');
      EXPECT_EQ(ssize_t(file.size()), pread(fd, file.data(), file.size(), 0));
      if (bad.empty()) bad = Problems(file, seed, names);
      EXPECT_EQ(0, ftruncate(fd, 0));
      EXPECT_EQ(ssize_t(seed.size()), pwrite(fd, seed.data(), seed.size(), 0));
      l.l_type = F_UNLCK;
      fcntl(fd, F_SETLK, &l);
      ++emptied;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    close(fd);
  });
  std::vector<pid_t> pids;
  for (const std::string& n : names) pids.push_back(Start(run.dir(), RegisterAndSave(n, 30)));
  for (pid_t p : pids) EXPECT_EQ(0, Wait(p));
  done = true;
  clearer.join();
  EXPECT_GT(emptied, 10);
  EXPECT_EQ("", bad);
  EXPECT_EQ("", Problems(run.read("user.tst"), seed, names));
}

// Sixteen tutors on one folder show the leaderboard over and over while
// the others rewrite it: each sees a whole board, never a blank one.
TEST(RegisterLocks, SixteenTutorsShowWholeBoards) {
  e2e::Run run;
  run.write("user.tst", kSeeds);
  constexpr int kTutors = 16, kBoards = 15;
  std::vector<pid_t> pids;
  for (int t = 0; t < kTutors; ++t) {
    Nav nav;
    std::string keys = "x<enter>B" + std::to_string(t) + "<enter>";
    for (int k = 0; k < kBoards; ++k)
      keys += nav.Go(14) + shell::Snap(run, "board-" + std::to_string(t) + "-" + std::to_string(k)) + "<esc>";
    pids.push_back(Start(run.dir(), keys + nav.Go(22)));
  }
  for (pid_t p : pids) EXPECT_EQ(0, Wait(p));
  int blank = 0;
  for (int t = 0; t < kTutors; ++t)
    for (int k = 0; k < kBoards; ++k)
      blank += !shell::Has(shell::SnapText(run, "board-" + std::to_string(t) + "-" + std::to_string(k)), "名次┃姓名");
  EXPECT_EQ(0, blank) << "of " << kTutors * kBoards << " boards";
  for (const auto& e : std::filesystem::directory_iterator(run.dir()))
    EXPECT_TRUE(e.path().filename() == "user.tst" || e.path().filename() == "lfb.tmp") << e.path();
}

TEST(RegisterLocks, TutorsKilledWhileSaving) {
  e2e::Run run;
  run.write("user.tst", kSeeds);
  std::vector<std::string> names;
  std::mt19937 rnd(12345);
  for (int round = 0; round < 6; ++round) {
    std::vector<pid_t> pids;
    for (int t = 0; t < 6; ++t) {
      names.push_back("K" + std::to_string(round) + "T" + std::to_string(t));
      pids.push_back(Start(run.dir(), RegisterAndSave(names.back(), 40)));
    }
    for (pid_t p : pids) {
      std::this_thread::sleep_for(std::chrono::microseconds(rnd() % 20000));
      kill(p, SIGKILL);
    }
    for (pid_t p : pids) Wait(p);
  }
  EXPECT_EQ("", Problems(run.read("user.tst"), kSeeds, names));
}

std::string Learners(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += Record("L" + std::to_string(i), i);
  return out;
}

// A write that fails part-way leaves the register exactly as it was:
// registering the 133rd learner when the file may grow by 4 bytes only.
// Past the file-size limit (ulimit -f) the write fails like any other, with
// the message and its reason, instead of the signal ending the tutor.
TEST(RegisterFull, AWriteThatFailsPartWayIsUndone) {
  e2e::Run run;
  const std::string before = Learners(132);   // 4092 bytes
  run.write("user.tst", before);
  run.file_size_limit = 4096;
  e2e::Result r = run.tutor("vga", "x<enter>N<enter>");
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("Error: cannot write file user.tst!", r.out);
  EXPECT_NE(std::string::npos, r.err.find("tutor: user.tst: File too large")) << r.err;
  const std::string after = run.read("user.tst");
  EXPECT_EQ(before.size(), after.size());
  EXPECT_TRUE(before == after);
}

// The same on a full disk: a 64 KiB tmpfs, filled up, in a mount namespace
// of the run's own (where the system allows one without privileges; root
// makes it itself, as it must in a chroot, which allows no user namespace).
TEST(RegisterFull, AFullDiskLeavesTheRegisterAsItWas) {
  const std::string unshare = geteuid() == 0 ? "unshare -m" : "unshare -rm";
  if (zlv_testing::run(unshare + " true").status != 0) GTEST_SKIP() << "no mount namespace here";
  e2e::Run run;
  const std::string before = Learners(132);
  run.write("before.tst", before);
  const std::string out = run.dir() + ".out", disk = run.dir() + "/disk";
  std::filesystem::create_directories(disk);
  const std::string script =
      "mount -t tmpfs -o size=64k tmpfs '" + disk + "' && cd '" + disk + "' && cp ../before.tst user.tst && "
      "{ dd if=/dev/zero of=filler bs=4096 2>/dev/null; true; } && "
      "env PATH='" ZLV_DATA_DIR "' '" ZLV_BIN_DIR "/tutor' --headless --keys 'x<enter>N<enter>' "
      ">'" + out + "/stdout' 2>'" + out + "/stderr'; echo \\$? >'" + out + "/status'; "
      "cp user.tst '" + out + "/after.tst'";
  ASSERT_EQ(0, zlv_testing::run(unshare + " sh -c \"" + script + "\"").status);
  EXPECT_EQ("1\n", zlv_testing::read_file(out + "/status"));
  EXPECT_EQ("Error: cannot write file user.tst!", zlv_testing::read_file(out + "/stdout"));
  EXPECT_NE(std::string::npos, zlv_testing::read_file(out + "/stderr").find("No space left on device"));
  const std::string after = zlv_testing::read_file(out + "/after.tst");
  EXPECT_EQ(before.size(), after.size());
  EXPECT_TRUE(before == after);
}

}  // namespace
