#include "fuzz_env.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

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
  if (!mkdtemp(g_dir)) std::abort();
  setenv("PATH", ZLV_DATA_DIR, 1);
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(g_dir, ec);
  });
}

// A file argument of libFuzzer made absolute: the targets run elsewhere.
std::string absolute(const std::string& arg) {
  if (arg.empty()) return arg;
  if (arg[0] != '-') return std::filesystem::absolute(arg).string();
  for (const char* flag : {"-artifact_prefix=", "-exact_artifact_path=", "-dict=", "-seed_inputs="}) {
    const size_t n = std::strlen(flag);
    if (arg.compare(0, n, flag) == 0 && arg.size() > n) return flag + std::filesystem::absolute(arg.substr(n)).string();
  }
  return arg;
}

}  // namespace

// The program's files are named bare, in its working directory: the targets
// run in the scratch directory, and libFuzzer finds its files from there.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  static std::vector<std::string> args;
  static std::vector<char*> pointers;
  for (int i = 0; i < *argc; i++) args.push_back(i ? absolute((*argv)[i]) : (*argv)[i]);
  for (std::string& a : args) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  *argv = pointers.data();
  if (chdir(g_dir) != 0) std::abort();
  return 0;
}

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

int run_main(int (*main)(int, char**), std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return main(int(args.size()), argv.data());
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
