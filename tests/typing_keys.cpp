// The keys that type texts on the bundled code table, by testlib/typing.h's
// rule, for the browser's tests: one line a text (UTF-8 on the command
// line), empty when the table cannot type it.
//   typing_keys TEXT...            the key script that commits each
//   typing_keys --element TEXT...  the key of each code element
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "typing.h"

int main(int argc, char** argv) {
  const bool element = argc > 1 && std::strcmp(argv[1], "--element") == 0;
  try {
    const typing::Codes& codes = typing::bundled();
    for (int i = element ? 2 : 1; i < argc; ++i) {
      const std::string gb = typing::gb(argv[i]);
      std::string keys = element ? "" : codes.keys(gb);
      if (element)
        for (const std::string& code : codes.codes(gb))
          if (code.size() == 1 && keys.empty()) keys = code;
      std::printf("%s\n", keys.c_str());
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "typing_keys: %s\n", e.what());
    return 1;
  }
}
