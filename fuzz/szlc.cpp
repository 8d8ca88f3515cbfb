// szlc check, dump and stats on a table file.
#include <string>

#include "fuzz_env.h"

int szlc_main(int argc, char** argv);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string dict = fuzz_env::put("dict.txt", "的 10\n一是 4 m\n他 2\n");
  const std::string table = fuzz_env::put("szl.dat", data, size);
  fuzz_env::run_main(szlc_main, {"szlc", "check", table});
  fuzz_env::run_main(szlc_main, {"szlc", "dump", table});
  fuzz_env::run_main(szlc_main, {"szlc", "stats", table, "--freq", dict, "--words", "5"});
  return 0;
}
