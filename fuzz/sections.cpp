// The sectioned text reader (help.hlp, and lfb.tmp, which the leaderboard
// writes): a section of the file shown in its window and scrolled about.
#include "fuzz_env.h"
#include "reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string file = fuzz_env::put("help.hlp", data, size);
  fuzz_env::start("<down><pgdn><pgdn><up><pgup>x<pgup><esc>");
  Reader::Play(int(size % 10), "section", file.c_str());
  return 0;
}
