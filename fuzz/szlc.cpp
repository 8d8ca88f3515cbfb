// szlc check, dump and stats on a table file.
#include <string>
#include <vector>

#include "fuzz_env.h"

int szlc_main(int argc, char** argv);

namespace {

int szlc(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return szlc_main(int(args.size()), argv.data());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string dict = fuzz_env::put("dict.txt", "的 10\n一是 4 m\n他 2\n");
  const std::string table = fuzz_env::put("szl.dat", data, size);
  szlc({"szlc", "check", table});
  szlc({"szlc", "dump", table});
  szlc({"szlc", "stats", table, "--freq", dict, "--words", "5"});
  return 0;
}
