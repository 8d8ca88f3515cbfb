// mksplits: builds "zlvsplit.txt", the elements of every character in
// writing order, which the tutor's record screens show beside the codes,
// from the generator's data/zelvan-splits.txt (UTF-8).
//
// The file has a line "character<TAB>elements" per character, the elements
// separated by single spaces, all in GB 2312, LF line ends.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gb2312.h"

namespace {

const char kUsage[] =
    "usage: mksplits -o OUT SOURCE\n"
    "\n"
    "Builds the tutor's split file OUT from SOURCE, UTF-8 lines\n"
    "\"character<TAB>elements\" (elements separated by single spaces; lines\n"
    "starting with '#' are comments): the same lines in GB 2312.\n"
    "Fails, writing nothing, when a line is not of that form, holds a character\n"
    "outside GB 2312's full-width ones or names a character twice. Each error\n"
    "names SOURCE:LINE.\n";

// A GB 2312 text of full-width characters only, of `min` to `max` of them.
bool FullWidth(const std::string& gb, size_t min, size_t max) {
  if (gb.size() % 2 || gb.size() < 2 * min || gb.size() > 2 * max) return false;
  for (unsigned char c : gb)
    if (c < 0xA1 || c > 0xFE) return false;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--help") return std::fputs(kUsage, stdout), 0;
  if (argc != 4 || std::string(argv[1]) != "-o") return std::fputs(kUsage, stderr), 2;
  const std::string out_path = argv[2], source = argv[3];
  std::ifstream in(source, std::ios::binary);
  if (!in) return std::fprintf(stderr, "mksplits: cannot read %s\n", source.c_str()), 1;

  std::string out, line;
  std::vector<bool> named(94 * 94);
  int errors = 0;
  for (int n = 1; std::getline(in, line); ++n) {
    if (line.empty() || line[0] == '#') continue;
    const size_t tab = line.find('\t');
    std::string ch, elements;
    bool ok = tab != std::string::npos && gb2312::from_utf8(line.substr(0, tab), ch) && FullWidth(ch, 1, 1) &&
              gb2312::from_utf8(line.substr(tab + 1), elements);
    if (ok) {
      std::istringstream words(elements);
      std::string joined;
      for (std::string e; ok && words >> e;) {
        ok = FullWidth(e, 1, 1);
        joined += (joined.empty() ? "" : " ") + e;
      }
      ok = ok && !joined.empty() && joined == elements;
    }
    const size_t place = ok ? size_t(uint8_t(ch[0]) - 0xA1) * 94 + size_t(uint8_t(ch[1]) - 0xA1) : 0;
    if (!ok || named[place]) {
      std::fprintf(stderr, "mksplits: %s:%d: %s\n", source.c_str(), n,
                   ok ? "the character is named twice"
                      : "not \"character<TAB>elements\" of GB 2312 full-width characters, single spaces between");
      ++errors;
      continue;
    }
    named[place] = true;
    out += ch + '\t' + elements + '\n';
  }
  if (errors) return 1;
  std::ofstream f(out_path, std::ios::binary | std::ios::trunc);
  f << out;
  if (!f.flush()) return std::fprintf(stderr, "mksplits: cannot write %s\n", out_path.c_str()), 1;
  return 0;
}
