// The articles of the comprehensive test, testtext.txt: an article chosen,
// shown page by page and typed at (right, wrong, Backspace, F1), then left.
#include "fuzz_env.h"
#include "szlv.h"
#include "testzlv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_env::put("testtext.txt", data, size);
  // An answer for every window that may ask, and spare ones.
  fuzz_env::start("a <bs>kk <f1>x<enter> <esc>n<esc>n<esc>n<esc>n");
  InitZlv();
  Zlvtest().TestZlv();
  return 0;
}
