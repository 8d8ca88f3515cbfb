#include <cstdlib>

#include "face.h"
#include "hanzi.h"
#include "platform/bgi.h"
#include "platform/dos.h"
#include "platform/host.h"
#include "screen.h"

// The command line sets the machine up (display, key script, free memory)
// before any static object: the font store is built before main and asks it.
__attribute__((constructor(101))) static void zlv_early_start(int argc, char** argv, char**) {
  static platform::Options o;
  int rc = platform::parse_command_line(argc, argv, o);
  if (rc >= 0) std::exit(rc);
  platform::configure(o);
}

int main() {
  StartGraphics();
  face();
  dos::randomize();
  bgi::closegraph();
  return 0;
}
