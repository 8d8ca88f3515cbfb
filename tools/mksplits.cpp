// mksplits: builds "zlvsplit.txt", the elements of every character in
// writing order, which the tutor's record screens show beside the codes,
// from the generator's data/zelvan-splits.txt (UTF-8, a line a character:
// the character, its full and short codes, its elements, then more).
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
    "Builds the tutor's split file OUT from SOURCE, the code-table generator's\n"
    "UTF-8 lines \"character<TAB>full code<TAB>short code<TAB>elements[<TAB>...]\"\n"
    "(elements separated by single spaces; lines starting with '#' are\n"
    "comments): a line \"character<TAB>elements\" for each, in GB 2312.\n"
    "Fails, writing nothing, when a line is not of that form, its character or\n"
    "an element is not one of GB 2312's full-width characters, or it names a\n"
    "character twice. Each error names SOURCE:LINE.\n";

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
    std::vector<std::string> fields;
    for (size_t at = 0, tab; fields.size() < 4; at = tab + 1) {
      tab = line.find('\t', at);
      fields.push_back(line.substr(at, tab - at));
      if (tab == std::string::npos) break;
    }
    std::string ch, elements;
    bool ok = fields.size() == 4 && gb2312::from_utf8(fields[0], ch) && FullWidth(ch, 1, 1) &&
              gb2312::from_utf8(fields[3], elements);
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
                      : "not \"character<TAB>full code<TAB>short code<TAB>elements\" of GB 2312 full-width "
                        "characters, single spaces between the elements");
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
