// mksplits: the bytes as the generator's split file.
#include <string>

#include "fuzz_env.h"

int mksplits_main(int argc, char** argv);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string fuzzed = fuzz_env::put("fuzzed.txt", data, size);
  fuzz_env::run_main(mksplits_main, {"mksplits", "-o", fuzz_env::dir() + "/zlvsplit.txt", fuzzed});
  return 0;
}
