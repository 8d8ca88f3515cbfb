// The split file zlvsplit.txt as the record's screens read it: every
// character it may name looked up, each answer of the form they draw.
#include "splits.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  LoadSplits(reinterpret_cast<const char*>(data), size);
  for (int a = 0xA1; a <= 0xFE; ++a)
    for (int b = 0xA1; b <= 0xFE; ++b) {
      const std::string& s = SplitOf(std::string{char(a), char(b)});
      for (size_t i = 0; i < s.size(); i += 3)
        if (uint8_t(s[i]) < 0xA1 || (i + 2 < s.size() && s[i + 2] != ' ')) std::abort();
    }
  return 0;
}
