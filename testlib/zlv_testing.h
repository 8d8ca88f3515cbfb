// Small helpers shared by the test programs.
#pragma once
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace zlv_testing {

// Tags the scratch directories of one test process. CTest runs test cases as
// processes of their own, in parallel; a death test's child process inherits
// the tag through the environment, so it sees its parent's directories.
inline std::string process_tag() {
  if (!std::getenv("ZLV_SCRATCH_TAG"))
    setenv("ZLV_SCRATCH_TAG", std::to_string(getpid()).c_str(), 0);
  return std::getenv("ZLV_SCRATCH_TAG");
}

// An empty directory of its own under the test scratch area.
inline std::string fresh_dir(const std::string& name) {
  std::filesystem::path d =
      std::filesystem::path(ZLV_TEST_TMP) / (name + "-" + process_tag());
  std::filesystem::remove_all(d);
  std::filesystem::create_directories(d);
  return d.string();
}

// The whole file; "" when it cannot be read.
inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

struct Ran {
  int status = -1;
  std::string out;  // standard output and error
};

// Runs a shell command line.
inline Ran run(const std::string& cmd) {
  Ran r;
  std::FILE* p = popen((cmd + " 2>&1").c_str(), "r");
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

}  // namespace zlv_testing
