#include "fuzz_env.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/host.h"
#include "screen.h"

namespace fuzz_env {

namespace {

// A plain array: set before any static object is built, and still there
// when the exit handler removes the directory.
char g_dir[] = "/tmp/zlv-fuzz-XXXXXX";

// Before the font store is built: it looks in the working directory, then
// along PATH.
__attribute__((constructor(101))) void set_up() {
  if (!mkdtemp(g_dir) || chdir(g_dir) != 0) std::abort();
  setenv("PATH", ZLV_DATA_DIR, 1);
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(g_dir, ec);
  });
}

}  // namespace

const std::string& dir() {
  static const std::string d = g_dir;
  return d;
}

std::string put(const std::string& name, const uint8_t* data, size_t size) {
  const std::string path = dir() + "/" + name;
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), std::streamsize(size));
  return path;
}

std::string put(const std::string& name, const std::string& bytes) {
  return put(name, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

void start(const std::string& keys, long long coreleft, const std::string& display) {
  platform::Options o;
  o.headless = true;
  o.display = display;
  o.keys = keys;
  o.coreleft = coreleft;
  platform::configure(o);
  StartGraphics();
}

}  // namespace fuzz_env
