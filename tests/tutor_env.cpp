#include "tutor_env.h"

#include <cstdlib>

#include "platform/host.h"
#include "screen.h"

// Runs before the font store's constructor, as the program's own
// command-line hook does.
__attribute__((constructor(101))) static void tutor_env_path() {
  std::string path = ZLV_DATA_DIR;
  if (const char* old = std::getenv("PATH")) path += std::string(":") + old;
  setenv("PATH", path.c_str(), 1);
}

namespace tutor_env {

namespace {

void start_machine(const std::string& display, bool headless, const std::string& keys) {
  platform::Options o;
  o.headless = headless;
  o.display = display;
  o.keys = keys;
  platform::configure(o);
  StartGraphics();
}

}  // namespace

void start(const std::string& display, const std::string& keys) { start_machine(display, true, keys); }
void start_window(const std::string& display) { start_machine(display, false, ""); }

}  // namespace tutor_env
