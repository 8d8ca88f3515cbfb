// zlvstrokes: how the code table stands to the standard stroke order.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <unordered_map>

#include "zlvgen.h"
#include "zlvstrokes.h"

namespace {

const char kUsage[] =
    "usage: zlvstrokes --strokes DIR [--rime FILE]\n"
    "                  [--decomp FILE --dict FILE --table FILE --layout FILE]\n"
    "  --strokes DIR  stroke data: DIR/<character>.json with median lines\n"
    "  --rime FILE    a five-class stroke dictionary (character<TAB>hspnz):\n"
    "                 how often the stroke classes of DIR agree with it, as read\n"
    "                 from the median lines and as the generator uses them\n"
    "  --decomp, --dict, --table, --layout\n"
    "                 the generator's sources and the code table with its layout:\n"
    "                 the share of characters whose code starts in the zone of\n"
    "                 their first stroke, and the characters whose elements, in\n"
    "                 order, do not give their strokes\n";

using Strokes = std::map<std::string, std::string>;

using Weights = std::unordered_map<std::string, long long>;

// GB 2312 characters from the most frequent down (in GB order without weights).
std::vector<std::string> by_weight(std::vector<std::string> charset, const Weights& weights) {
  auto w = [&](const std::string& c) {
    auto it = weights.find(c);
    return it == weights.end() ? 0LL : it->second;
  };
  std::stable_sort(charset.begin(), charset.end(),
                   [&](const std::string& a, const std::string& b) { return w(a) > w(b); });
  return charset;
}

void compare_with_dict(const char* what, const Strokes& st, const std::vector<std::string>& charset,
                       const zlvgen::StrokeDict& dict, const Weights& weights) {
  std::vector<std::string> differ;
  size_t one = 0, one_same = 0, several = 0, several_same = 0, strokes = 0, strokes_same = 0;
  for (const auto& c : by_weight(charset, weights)) {
    auto s = st.find(c);
    auto d = dict.find(c);
    if (s == st.end() || d == dict.end()) continue;
    bool same = std::count(d->second.begin(), d->second.end(), s->second) > 0;
    if (!same) differ.push_back(c + " " + s->second + "/" + d->second.back());
    if (d->second.size() == 1) {
      ++one;
      one_same += same;
      auto a = zlvgen::utf8_chars(s->second), b = zlvgen::utf8_chars(d->second[0]);
      if (a.size() == b.size()) {
        strokes += a.size();
        for (size_t i = 0; i < a.size(); ++i) strokes_same += a[i] == b[i];
      }
    } else {
      ++several;
      several_same += same;
    }
  }
  std::printf("stroke classes %s, against the dictionary:\n", what);
  std::printf("  characters with one sequence there:   %zu of %zu (%.2f %%); strokes %.2f %%\n",
              one_same, one, one ? 100.0 * one_same / one : 0.0,
              strokes ? 100.0 * strokes_same / strokes : 0.0);
  std::printf("  characters with several sequences:    %zu of %zu match one (%.2f %%)\n",
              several_same, several, several ? 100.0 * several_same / several : 0.0);
  std::printf("  %s that differ (ours/the dictionary's last):\n",
              weights.empty() ? "the first characters" : "the most frequent characters");
  for (size_t i = 0; i < differ.size() && i < 40; ++i)
    std::printf("%s%s", i % 5 ? "  " : "    ", differ[i].c_str()), i % 5 == 4 && std::printf("\n");
  if (std::min<size_t>(differ.size(), 40) % 5) std::printf("\n");
}

int zone_of(const std::string& name) {
  static const char* kNames[] = {"横", "竖", "撇", "点", "折"};
  for (int i = 0; i < 5; ++i)
    if (name == kNames[i]) return i;
  return -1;
}
int first_stroke(const std::string& s) {
  static const char* kNames[] = {"一", "丨", "丿", "丶", "乙"};
  auto cs = zlvgen::utf8_chars(s);
  for (int i = 0; i < 5 && !cs.empty(); ++i)
    if (cs[0] == kNames[i]) return i;
  return -1;
}

// The strokes each character ends up with in the generator's splits.
Strokes final_strokes(const std::map<std::string, zlvgen::CharCode>& splits) {
  Strokes out;
  for (const auto& [c, cc] : splits) out[c] = cc.strokes;
  return out;
}

bool table_figures(const std::map<std::string, zlvgen::CharCode>& splits,
                   const zlvgen::StrokeData& data, const std::vector<std::string>& charset,
                   const Weights& weights, const std::string& table_path,
                   const std::string& layout_path, std::string& error) {
  std::map<char, int> key_zone;
  std::ifstream layout(layout_path);
  if (!layout) return error = "cannot open " + layout_path, false;
  for (std::string line; std::getline(layout, line);) {
    std::istringstream ls(line);
    std::string kind, key, zone;
    if (std::getline(ls, kind, '\t') && kind == "key" && std::getline(ls, key, '\t') &&
        std::getline(ls, zone, '\t') && key.size() == 1)
      key_zone[key[0]] = zone_of(zone);
  }
  std::map<std::string, std::string> longest;
  std::ifstream table(table_path);
  if (!table) return error = "cannot open " + table_path, false;
  for (std::string line; std::getline(table, line);) {
    auto tab = line.find('\t');
    if (line.empty() || line[0] == '#' || line[0] == 'a' || tab == std::string::npos) continue;
    std::string code = line.substr(0, tab), text = line.substr(tab + 1);
    if (zlvgen::utf8_chars(text).size() != 1) continue;
    std::string& l = longest[text];
    if (code.size() > l.size()) l = code;
  }
  std::vector<std::string> frequent = by_weight(charset, weights);
  std::set<std::string> level1(charset.begin(), charset.begin() + std::min<size_t>(3755, charset.size()));
  double total = 0, in_zone = 0;
  size_t measured = 0, in_zone_chars = 0;
  std::vector<std::string> top_outside;
  for (size_t i = 0; i < frequent.size(); ++i) {
    const std::string& c = frequent[i];
    auto s = splits.find(c);
    auto l = longest.find(c);
    if (s == splits.end() || !data.strokes.count(c) || l == longest.end()) continue;
    ++measured;
    bool ok = key_zone.count(l->second[0]) && key_zone[l->second[0]] == first_stroke(s->second.strokes);
    auto wi = weights.find(c);
    double w = wi == weights.end() ? 0.0 : double(wi->second);
    total += w;
    if (ok) in_zone += w, ++in_zone_chars;
    else if (i < 1000 && level1.count(c)) top_outside.push_back(c + " " + l->second);
  }
  std::printf("first key in the zone of the first stroke:\n");
  std::printf("  by frequency %.2f %%; characters %zu of %zu\n", total > 0 ? 100 * in_zone / total : 0.0,
              in_zone_chars, measured);
  std::printf("  level-1 characters of the 1000 most frequent outside it: %zu\n", top_outside.size());
  for (size_t i = 0; i < top_outside.size(); ++i)
    std::printf("%s%s", i % 10 ? "  " : "    ", top_outside[i].c_str()), i % 10 == 9 && std::printf("\n");
  if (top_outside.size() % 10) std::printf("\n");

  // Alignment: the elements' strokes, one after the other, are the
  // character's, and come in an order its decomposition allows.
  size_t aligned = 0, split = 0, corrected = 0, strokes_corrected = 0;
  std::vector<std::string> unaligned;
  for (const auto& c : frequent) {
    auto s = data.strokes.find(c);
    if (s == data.strokes.end()) continue;
    const zlvgen::CharCode& cc = splits.at(c);
    ++split;
    if (!cc.regrouped) ++aligned;
    else unaligned.push_back(c + "=" + [&] {
      std::string e;
      for (const auto& x : cc.elems) e += x;
      return e;
    }());
    auto a = zlvgen::utf8_chars(cc.strokes), b = zlvgen::utf8_chars(s->second);
    size_t n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) n += a[i] != b[i];
    corrected += n > 0;
    strokes_corrected += n;
  }
  std::printf("strokes corrected by the elements of characters not trusted: %zu characters, %zu strokes\n",
              corrected, strokes_corrected);
  std::printf("elements in stroke order, in an order of the decomposition's parts: %zu of %zu"
              " characters (%.2f %%)\n", aligned, split, split ? 100.0 * aligned / split : 0.0);
  std::printf("  the others, split by the elements they hold as their strokes come, most frequent first:");
  for (size_t i = 0; i < unaligned.size(); ++i)
    std::printf("%s%s", i % 10 ? " " : "\n    ", unaligned[i].c_str());
  std::printf("\n");
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir, rime, decomp_path, dict, table, layout;
  int status = zlvgen::parse_options(argc, argv, "zlvstrokes", kUsage,
                                     {{"--strokes", &dir}, {"--rime", &rime}, {"--decomp", &decomp_path},
                                      {"--dict", &dict}, {"--table", &table}, {"--layout", &layout}});
  if (status >= 0) return status;
  bool figures = !decomp_path.empty() || !dict.empty() || !table.empty() || !layout.empty();
  if (dir.empty() ||
      (figures && (decomp_path.empty() || dict.empty() || table.empty() || layout.empty()))) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  auto charset = zlvgen::gb2312_hanzi();
  Strokes read = zlvgen::load_stroke_data(dir, charset);
  std::printf("stroke data: %zu of %zu characters\n", read.size(), charset.size());
  if (read.empty()) {
    std::fprintf(stderr, "zlvstrokes: no stroke data in %s\n", dir.c_str());
    return 1;
  }
  auto fail = [](const std::string& error) {
    std::fprintf(stderr, "zlvstrokes: %s\n", error.c_str());
    return 1;
  };
  std::string error;
  Weights weights;
  if (!dict.empty()) {
    std::vector<zlvgen::Word> words;
    if (!zlvgen::load_dict(dict, words, error)) return fail(error);
    weights = zlvgen::char_weights(words);
  }
  zlvgen::StrokeDict rime_dict;
  if (!rime.empty()) {
    if (!zlvgen::load_stroke_dict(rime, rime_dict, error)) return fail(error);
    compare_with_dict("as read from the median lines", read, charset, rime_dict, weights);
  }
  if (!figures) return 0;
  zlvgen::DecompMap decomp;
  if (!zlvgen::load_decomp(decomp_path, decomp, error)) return fail(error);
  zlvgen::StrokeData data = zlvgen::load_strokes(dir, rime_dict);
  auto splits = zlvgen::element_splits(decomp, charset, weights, {}, data);
  if (!rime.empty())
    compare_with_dict("as the generator uses them", final_strokes(splits), charset, rime_dict, weights);
  if (!table_figures(splits, data, charset, weights, table, layout, error)) return fail(error);
  return 0;
}
