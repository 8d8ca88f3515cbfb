// mkfont: the bytes as a Unifont .hex file (plain, or gzip-compressed).
#include <string>

#include "fuzz_env.h"

int mkfont_main(int argc, char** argv);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string hex = fuzz_env::put("unifont.hex", data, size);
  fuzz_env::run_main(mkfont_main, {"mkfont", hex, fuzz_env::dir() + "/X-RESTA.dat"});
  return 0;
}
