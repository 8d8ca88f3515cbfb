// The tutorial sources of mkhelp: the bytes as a section source, as the
// element layout, as the worked examples, as the code table and as the
// splits it quotes from, each with sound fixtures in the other places.
#include <fstream>
#include <sstream>
#include <string>

#include "fuzz_env.h"

int mkhelp_main(int argc, char** argv);

namespace {

std::string fixture(const std::string& name) {
  std::ifstream in(std::string(ZLV_SOURCE_DIR) + "/tests/fixtures/" + name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string sound[] = {fixture("help-src/0-简介.txt"), fixture("help-layout.txt"),
                                      fixture("help-examples.txt"), fixture("help-table.txt"),
                                      fixture("help-splits.txt")};
  const std::string fuzzed(reinterpret_cast<const char*>(data), size);
  for (int role = 0; role < 5; role++) {
    const std::string source = fuzz_env::put("0-intro.txt", role == 0 ? fuzzed : sound[0]);
    const std::string layout = fuzz_env::put("layout.txt", role == 1 ? fuzzed : sound[1]);
    const std::string examples = fuzz_env::put("examples.txt", role == 2 ? fuzzed : sound[2]);
    const std::string table = fuzz_env::put("table.txt", role == 3 ? fuzzed : sound[3]);
    const std::string splits = fuzz_env::put("splits.txt", role == 4 ? fuzzed : sound[4]);
    fuzz_env::run_main(mkhelp_main, {"mkhelp", "-o", fuzz_env::dir() + "/help.hlp", "--text",
                                     fuzz_env::dir() + "/help.txt", "--table", table, "--layout", layout,
                                     "--examples", examples, "--splits", splits, source});
  }
  return 0;
}
