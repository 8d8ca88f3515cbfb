#include "proc_measure.h"

#include <dirent.h>
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

namespace proc_measure {

namespace {

using Clock = std::chrono::steady_clock;

struct Child {
  pid_t pid = -1;
  int tty = -1;   // our end of its terminal
};

// Starts the command; when `traced` it stops at its exit so that its
// memory can still be read then.
Child start(const Command& c, bool traced, std::string& error) {
  Child ch;
  ch.pid = c.tty ? forkpty(&ch.tty, nullptr, nullptr, nullptr) : fork();
  if (ch.pid < 0) {
    error = std::string("cannot start: ") + std::strerror(errno);
    return ch;
  }
  if (ch.pid == 0) {
    if (!c.tty) {
      int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
    }
    if (!c.dir.empty() && chdir(c.dir.c_str()) != 0) _exit(126);
    for (const std::string& e : c.env) putenv(const_cast<char*>(e.c_str()));
    if (traced) ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    std::vector<char*> argv;
    for (const std::string& a : c.argv) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  if (ch.tty >= 0) fcntl(ch.tty, F_SETFL, O_NONBLOCK);
  if (traced) {
    int st;
    if (waitpid(ch.pid, &st, 0) != ch.pid || !WIFSTOPPED(st)) {
      error = "cannot start " + c.argv[0];
      ch.pid = -1;
      return ch;
    }
    ptrace(PTRACE_SETOPTIONS, ch.pid, nullptr, PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL);
    ptrace(PTRACE_CONT, ch.pid, nullptr, nullptr);
  }
  return ch;
}

// CPU time used so far by all threads, in nanoseconds.
long long cpu_ns(pid_t pid) {
  long long sum = 0;
  std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  if (DIR* d = opendir(tasks.c_str())) {
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] == '.') continue;
      std::ifstream f(tasks + "/" + e->d_name + "/schedstat");
      long long ns = 0;
      if (f >> ns) sum += ns;
    }
    closedir(d);
  }
  return sum;
}

void read_status(pid_t pid, Figures& f) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string key;
  while (in >> key) {
    if (key == "VmHWM:") in >> f.peak_kib;
    else if (key == "Threads:") in >> f.threads;
    in.ignore(1 << 20, '\n');
  }
}

void drain(int tty) {
  char buf[4096];
  while (tty >= 0 && read(tty, buf, sizeof buf) > 0) {
  }
}

// Tells when a process has settled: it used no more than 1% of a CPU over
// the last `quiet_ms`.
class Settle {
 public:
  Settle(pid_t pid, int quiet_ms) : pid_(pid), quiet_(quiet_ms), since_(Clock::now()), ref_(cpu_ns(pid)) {}
  bool settled() {
    long long now_cpu = cpu_ns(pid_);
    auto now = Clock::now();
    if (now_cpu - ref_ > quiet_ * 10000LL) {
      ref_ = now_cpu;
      since_ = now;
    }
    return now - since_ >= std::chrono::milliseconds(quiet_);
  }

 private:
  pid_t pid_;
  int quiet_;
  Clock::time_point since_;
  long long ref_;
};

void take_usage(const rusage& ru, int st, Figures& f) {
  f.cpu_ms = (ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1e3 + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e3;
  f.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

}  // namespace

Figures run(const Command& c, int timeout_ms) {
  Figures f;
  Child ch = start(c, true, f.error);
  if (ch.pid < 0) return f;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  Settle settle(ch.pid, 50);
  bool typed = c.keys.empty();
  for (;;) {
    int st;
    rusage ru;
    // Without a terminal to serve, block until the next stop or the end.
    pid_t got = wait4(ch.pid, &st, ch.tty < 0 ? 0 : WNOHANG, &ru);
    if (got == ch.pid && (WIFEXITED(st) || WIFSIGNALED(st))) {
      take_usage(ru, st, f);
      f.ok = WIFEXITED(st) && f.peak_kib > 0;
      if (!f.ok) f.error = WIFSIGNALED(st) ? "killed by a signal" : "no figures at its exit";
      break;
    }
    if (got == ch.pid && WIFSTOPPED(st)) {
      if (st >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
        read_status(ch.pid, f);
        ptrace(PTRACE_CONT, ch.pid, nullptr, nullptr);
      } else {
        ptrace(PTRACE_CONT, ch.pid, nullptr, reinterpret_cast<void*>(long(WSTOPSIG(st))));
      }
      continue;
    }
    drain(ch.tty);
    if (!typed && settle.settled())
      typed = write(ch.tty, c.keys.data(), c.keys.size()) == ssize_t(c.keys.size());
    if (Clock::now() > deadline) {
      kill(ch.pid, SIGKILL);
      waitpid(ch.pid, nullptr, 0);
      f.error = "timed out";
      break;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  if (ch.tty >= 0) close(ch.tty);
  return f;
}

Figures run_until_settled(const Command& c, int quiet_ms, int timeout_ms) {
  Figures f;
  Child ch = start(c, false, f.error);
  if (ch.pid < 0) return f;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  Settle settle(ch.pid, quiet_ms);
  int st;
  rusage ru;
  for (;;) {
    drain(ch.tty);
    if (wait4(ch.pid, &st, WNOHANG, &ru) == ch.pid) {
      take_usage(ru, st, f);
      f.error = "ended before it settled, status " + std::to_string(f.status);
      break;
    }
    if (settle.settled() || Clock::now() > deadline) {
      f.ok = Clock::now() <= deadline;
      if (!f.ok) f.error = "did not settle";
      read_status(ch.pid, f);
      kill(ch.pid, SIGKILL);
      wait4(ch.pid, &st, 0, &ru);
      take_usage(ru, st, f);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (ch.tty >= 0) close(ch.tty);
  return f;
}

VirtualX::VirtualX() {
  int fds[2];
  if (pipe(fds) != 0) return;
  pid_ = fork();
  if (pid_ == 0) {
    close(fds[0]);
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    std::string fd = std::to_string(fds[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
           static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  // Xvfb writes its display number once it accepts clients.
  char buf[16] = {};
  ssize_t n = pid_ > 0 ? read(fds[0], buf, sizeof buf - 1) : 0;
  close(fds[0]);
  if (n > 0) display_ = ":" + std::string(buf, size_t(n - (buf[n - 1] == '\n')));
}

VirtualX::~VirtualX() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
}

}  // namespace proc_measure
