// zlvgen: builds the Zelvan code table and its side files.
#include <algorithm>
#include <cstdio>
#include <string>

#include "zlvgen.h"

static const char kUsage[] =
    "usage: zlvgen --chart FILE --decomp FILE [--structure FILE] --dict FILE\n"
    "              --strokes FILE [--stroke-fixes FILE]\n"
    "              (--short FILE | --new-short FILE) [--out DIR] [--force]\n"
    "  --chart FILE         the element chart: keys, mnemonics, elements and forms\n"
    "  --decomp FILE        character decompositions (cjk-decomp lines, plain or as .js)\n"
    "  --structure FILE     corrections of the decompositions, in the same lines\n"
    "  --dict FILE          word list: word frequency [tag] per line\n"
    "  --strokes FILE       the reference stroke dictionary (character<TAB>hspnz)\n"
    "  --stroke-fixes FILE  its errors: character<TAB>strokes<TAB>reason\n"
    "  --short FILE         the characters with a short code (character<TAB>2 or 3)\n"
    "  --new-short FILE     hand the short codes out afresh and write that list\n"
    "  --out DIR            where zelvan-table.txt, zelvan-layout.txt,\n"
    "                       zelvan-examples.txt and zelvan-splits.txt are written\n"
    "                       (default: data)\n"
    "  --force              write the files even when the table breaks a limit\n"
    "Fails, writing nothing (unless --force), when the table breaks a limit of\n"
    "the tutor.\n";

int main(int argc, char** argv) {
  zlvgen::SourcePaths src;
  std::string shorts, new_shorts, out = "data";
  bool force = false;
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i)
    if (std::string(argv[i]) == "--force") force = true;
    else args.push_back(argv[i]);
  int status = zlvgen::parse_options(
      int(args.size()), args.data(), "zlvgen", kUsage,
      {{"--chart", &src.chart}, {"--decomp", &src.decomp}, {"--structure", &src.structure},
       {"--dict", &src.dict}, {"--strokes", &src.strokes}, {"--stroke-fixes", &src.stroke_fixes},
       {"--short", &shorts}, {"--new-short", &new_shorts}, {"--out", &out}});
  if (status >= 0) return status;
  if (src.chart.empty() || src.decomp.empty() || src.dict.empty() || src.strokes.empty() ||
      shorts.empty() == new_shorts.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  auto fail = [](const std::string& error) {
    std::fprintf(stderr, "zlvgen: %s\n", error.c_str());
    return 1;
  };
  auto charset = zlvgen::gb2312_hanzi();
  if (charset.size() != 6763) return fail("no GB 2312 conversion available (iconv)");
  std::string error;
  zlvgen::Sources s;
  zlvgen::ShortList short_list;
  if (!zlvgen::load_sources(src, charset, s, error) ||
      (!shorts.empty() && !zlvgen::load_short_list(shorts, short_list, error)))
    return fail(error);
  zlvgen::Table t = zlvgen::generate(s.decomp, s.chart, s.strokes, s.dict, charset,
                                     shorts.empty() ? nullptr : &short_list);
  auto bad = zlvgen::check_limits(t.entries);
  for (const auto& b : bad) std::fprintf(stderr, "zlvgen: %s\n", b.c_str());
  if (!bad.empty() && !force) return 1;
  if (!zlvgen::write_table(t, out + "/zelvan-table.txt", error) ||
      !zlvgen::write_layout(t, out + "/zelvan-layout.txt", error) ||
      !zlvgen::write_examples(t, out + "/zelvan-examples.txt", error) ||
      !zlvgen::write_splits(t, out + "/zelvan-splits.txt", error) ||
      (!new_shorts.empty() && !zlvgen::write_short_list(t, new_shorts, error)))
    return fail(error);
  auto listing = zlvgen::section_listing(t.entries);
  long long most = 0;
  for (int i = 1; i < 26; ++i) most = std::max(most, listing[i]);
  std::printf("zlvgen: %zu elements, %zu characters, %zu phrases, %zu entries; "
              "largest section listing %lld bytes\n",
              t.chart.elements.size(), t.chars.size(), t.phrases.size(), t.entries.size(), most);
  return bad.empty() ? 0 : 1;
}
