// Types into the input-code engine through the real renderer and display:
//
//   zlv_driver [--dir DIR] [--colours C,BC] TUTOR-OPTIONS...
//
// DIR is the working directory (where "szl.dat" is looked for first, then
// along PATH, as the tutor does). The tutor's own options (--headless,
// --display, --keys, --dump-text, --screenshot, --sound-log ...) set up the
// machine. The screen is cleared white, the engine started, and every
// result of GetZlvKey is reported on standard output:
//   text UTF-8        committed bytes handed out one after another
//   key N             a key the engine left to its caller
// The key F10 ends the run (status 0); so does the end of the key script
// (status 3, as in the tutor).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "clearbox.h"
#include "command_line.h"
#include "gb2312.h"
#include "getkey.h"
#include "platform/bgi.h"
#include "platform/host.h"
#include "screen.h"
#include "szlfile.h"
#include "szlv.h"

namespace {

int colour = 0, background = 15;

// Runs before the font store is built, which already needs the machine.
__attribute__((constructor(101))) void early_start(int argc, char** argv, char**) {
  std::vector<char*> rest = {argv[0]};
  for (int i = 1; i < argc; i++) {
    if (!std::strcmp(argv[i], "--dir") && i + 1 < argc) {
      if (chdir(argv[++i]) != 0) {
        std::fprintf(stderr, "zlv_driver: cannot enter %s\n", argv[i]);
        std::exit(2);
      }
    } else if (!std::strcmp(argv[i], "--colours") && i + 1 < argc) {
      std::sscanf(argv[++i], "%d,%d", &colour, &background);
    } else {
      rest.push_back(argv[i]);
    }
  }
  static platform::Options o;
  int rc = command_line::parse(int(rest.size()), rest.data(), o);
  if (rc >= 0) std::exit(rc);
  platform::configure(o);
}

std::string pending;  // committed bytes not yet reported

void flush_text() {
  if (pending.empty()) return;
  std::string utf8;
  if (!gb2312::to_utf8(pending, utf8)) {
    utf8.clear();
    for (unsigned char c : pending) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%02X", c);
      utf8 += hex;
    }
  }
  std::printf("text %s\n", utf8.c_str());
  std::fflush(stdout);
  pending.clear();
}

}  // namespace

int main() {
  std::atexit(flush_text);
  StartGraphics();
  ClearBox(0, 0, int16_t(graph_screen.ScrWide - 1), int16_t(graph_screen.ScrHigh - 1), 1, 15);
  SetZlvColor(colour, background);
  InitZlv();
  for (;;) {
    int k = GetZlvKey();
    if (k >= 0x80 && k < 256) {
      pending += char(k);
      continue;
    }
    flush_text();
    if (k == KEY_F10) break;
    std::printf("key %d\n", k);
    std::fflush(stdout);
  }
  bgi::closegraph();
  return 0;
}
