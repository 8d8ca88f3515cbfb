// Whole-process figures of one command, for scripts/measure-peers.sh:
//
//   zlv_measure [--settle MS] [--tty KEYS] [--dir DIR] [--env NAME=VALUE]... -- COMMAND...
//
// Without --settle the command runs to its end; with it, the command is
// killed once it has used next to no CPU for MS milliseconds (a program
// that waits for the user). --tty runs it on a terminal of its own and
// types KEYS (C escapes: \r \n \e) once it has settled. Prints one line:
//   cpu_ms=C peak_kib=P threads=T status=S
// and exits 1 when no figures could be taken.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "proc_measure.h"

namespace {

std::string unescape(const char* s) {
  std::string out;
  for (; *s; ++s) {
    if (*s != '\\' || !s[1]) {
      out += *s;
      continue;
    }
    switch (*++s) {
      case 'r': out += '\r'; break;
      case 'n': out += '\n'; break;
      case 'e': out += '\x1b'; break;
      default: out += *s;
    }
  }
  return out;
}

int usage() {
  std::fputs("usage: zlv_measure [--settle MS] [--tty KEYS] [--dir DIR] [--env NAME=VALUE]... -- COMMAND...\n",
             stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  proc_measure::Command c;
  int settle_ms = 0;
  int i = 1;
  for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    if (i + 1 >= argc) return usage();
    if (!std::strcmp(argv[i], "--settle")) settle_ms = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--tty")) c.tty = true, c.keys = unescape(argv[++i]);
    else if (!std::strcmp(argv[i], "--dir")) c.dir = argv[++i];
    else if (!std::strcmp(argv[i], "--env")) c.env.push_back(argv[++i]);
    else return usage();
  }
  for (++i; i < argc; ++i) c.argv.push_back(argv[i]);
  if (c.argv.empty() || settle_ms < 0) return usage();
  proc_measure::Figures f = settle_ms ? proc_measure::run_until_settled(c, settle_ms) : proc_measure::run(c);
  if (!f.ok) {
    std::fprintf(stderr, "zlv_measure: %s: %s\n", c.argv[0].c_str(), f.error.c_str());
    return 1;
  }
  std::printf("cpu_ms=%.3f peak_kib=%ld threads=%d status=%d\n", f.cpu_ms, f.peak_kib, f.threads, f.status);
  return 0;
}
