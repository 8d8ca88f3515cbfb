// What the fuzz targets share: a working directory of their own (the
// program's files land there), the bundled data on PATH, a headless machine.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzz_env {

// The process's own scratch directory, also its working directory.
const std::string& dir();
// Writes `bytes` to `name` in the scratch directory; returns its path.
std::string put(const std::string& name, const uint8_t* data, size_t size);
std::string put(const std::string& name, const std::string& bytes);
// A tool's main, renamed, called on a command line.
int run_main(int (*main)(int, char**), std::vector<std::string> args);
// A fresh headless machine with the key script `keys`, graphics on; on CGA
// unless told otherwise, whose small screen draws fastest.
void start(const std::string& keys, long long coreleft = -1, const std::string& display = "cga");

}  // namespace fuzz_env
