// zlvgen: builds the Zelvan code table and its side files.
#include <algorithm>
#include <cstdio>
#include <string>

#include "zlvgen.h"
#include "zlvstrokes.h"

static const char kUsage[] =
    "usage: zlvgen --decomp FILE --dict FILE [--strokes DIR [--rime FILE]] [--out DIR]\n"
    "  --decomp FILE  character decompositions (cjk-decomp lines, plain or as .js)\n"
    "  --dict FILE    word list: word frequency [tag] per line\n"
    "  --strokes DIR  stroke data, DIR/<character>.json with median lines: the\n"
    "                 characters are split in writing order (without it, the\n"
    "                 strokes come from the decompositions)\n"
    "  --rime FILE    a five-class stroke dictionary (character<TAB>hspnz): the\n"
    "                 characters whose strokes it confirms are never corrected\n"
    "  --out DIR      where zelvan-table.txt, zelvan-layout.txt,\n"
    "                 zelvan-examples.txt and zelvan-splits.txt are written\n"
    "                 (default: data)\n"
    "Fails, writing nothing, when the table breaks a limit of the tutor.\n";

int main(int argc, char** argv) {
  std::string decomp_path, dict_path, strokes_dir, rime, out = "data";
  int status = zlvgen::parse_options(argc, argv, "zlvgen", kUsage,
                                     {{"--decomp", &decomp_path}, {"--dict", &dict_path},
                                      {"--strokes", &strokes_dir}, {"--rime", &rime}, {"--out", &out}});
  if (status >= 0) return status;
  if (decomp_path.empty() || dict_path.empty() || (!rime.empty() && strokes_dir.empty())) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::string error;
  zlvgen::DecompMap decomp;
  std::vector<zlvgen::Word> dict;
  if (!zlvgen::load_decomp(decomp_path, decomp, error) ||
      !zlvgen::load_dict(dict_path, dict, error)) {
    std::fprintf(stderr, "zlvgen: %s\n", error.c_str());
    return 1;
  }
  zlvgen::StrokeDict rime_dict;
  if (!rime.empty() && !zlvgen::load_stroke_dict(rime, rime_dict, error)) {
    std::fprintf(stderr, "zlvgen: %s\n", error.c_str());
    return 1;
  }
  zlvgen::StrokeData strokes;
  if (!strokes_dir.empty()) {
    strokes = zlvgen::load_strokes(strokes_dir, rime_dict);
    if (strokes.strokes.empty()) {
      std::fprintf(stderr, "zlvgen: no stroke data in %s\n", strokes_dir.c_str());
      return 1;
    }
  }
  auto charset = zlvgen::gb2312_hanzi();
  if (charset.size() != 6763) {
    std::fprintf(stderr, "zlvgen: no GB 2312 conversion available (iconv)\n");
    return 1;
  }
  zlvgen::Table t = zlvgen::generate(decomp, dict, charset, {}, strokes);
  auto bad = zlvgen::check_limits(t.entries);
  for (const auto& b : bad) std::fprintf(stderr, "zlvgen: %s\n", b.c_str());
  if (!bad.empty()) return 1;
  if (!zlvgen::write_table(t, out + "/zelvan-table.txt", error) ||
      !zlvgen::write_layout(t, out + "/zelvan-layout.txt", error) ||
      !zlvgen::write_examples(t, out + "/zelvan-examples.txt", error) ||
      !zlvgen::write_splits(t, out + "/zelvan-splits.txt", error)) {
    std::fprintf(stderr, "zlvgen: %s\n", error.c_str());
    return 1;
  }
  auto listing = zlvgen::section_listing(t.entries);
  long long most = 0;
  for (int s = 1; s < 26; ++s) most = std::max(most, listing[s]);
  std::printf("zlvgen: %zu elements, %zu characters, %zu phrases, %zu entries; "
              "largest section listing %lld bytes\n",
              t.elements.size(), t.chars.size(), t.phrases.size(), t.entries.size(), most);
  return 0;
}
