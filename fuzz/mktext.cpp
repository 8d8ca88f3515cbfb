// mktext: the bytes as an article beside a sound code table, and as the
// code table beside a sound article.
#include <string>

#include "fuzz_env.h"

int mktext_main(int argc, char** argv);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string table = std::string(ZLV_SOURCE_DIR) + "/tests/fixtures/help-table.txt";
  static const std::string sound = fuzz_env::put("sound.txt", "中国\n\n川\n");
  const std::string fuzzed = fuzz_env::put("fuzzed.txt", data, size);
  const std::string out = fuzz_env::dir() + "/testtext.txt";
  fuzz_env::run_main(mktext_main, {"mktext", "-o", out, "--table", table, fuzzed});
  fuzz_env::run_main(mktext_main, {"mktext", "-o", out, "--table", fuzzed, sound});
  return 0;
}
