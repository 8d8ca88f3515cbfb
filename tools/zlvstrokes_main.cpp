// zlvstrokes: the figures of the Zelvan code against its rules and the
// reference stroke dictionary.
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
    "usage: zlvstrokes --chart FILE --decomp FILE [--structure FILE] --dict FILE\n"
    "                  --strokes FILE [--stroke-fixes FILE] [--medians DIR]\n"
    "                  [--table FILE]\n"
    "  The sources as zlvgen reads them (zlvgen --help). Prints the element\n"
    "  count, how the keys follow the grid, the look-alike groups, how the\n"
    "  splits' strokes stand to the reference stroke dictionary (--strokes)\n"
    "  and, with --medians, how hanzi-writer-data's strokes do, how the\n"
    "  characters were split and how families of characters agree.\n"
    "  --table FILE   a code table in text form (code<TAB>text): the share of\n"
    "                 characters whose longest code is the one the rules give\n";

using Weights = std::unordered_map<std::string, long long>;

double percent(size_t a, size_t b) { return b ? 100.0 * double(a) / double(b) : 0.0; }

// Up to `most` items, ten a line.
void list(const std::vector<std::string>& items, size_t most = 40) {
  for (size_t i = 0; i < items.size() && i < most; ++i)
    std::printf("%s%s", i % 10 ? "  " : "    ", items[i].c_str()), i % 10 == 9 && std::printf("\n");
  if (std::min(items.size(), most) % 10) std::printf("\n");
  if (items.size() > most) std::printf("    ... %zu more\n", items.size() - most);
}

struct Figures {
  const zlvgen::Sources& s;
  const std::vector<std::string>& charset;
  std::vector<std::string> by_weight;  // most frequent first
  std::map<std::string, size_t> rank;
  std::map<std::string, zlvgen::CharCode> splits;

  const zlvgen::Element& element(int i) const { return s.chart.elements[i]; }

  void elements() const {
    std::map<int, int> in;  // element -> characters that use it as a part
    for (const auto& [c, cc] : splits)
      if (cc.elems.size() > 1)
        for (int e : std::set<int>(cc.elems.begin(), cc.elems.end())) in[e]++;
    std::set<std::string> shown;
    std::vector<std::string> few;
    for (size_t i = 0; i < s.chart.elements.size(); ++i) {
      for (const auto& f : element(int(i)).forms) shown.insert(f.shown);
      if (in[int(i)] < 8) {
        auto r = rank.find(element(int(i)).shown());
        few.push_back(element(int(i)).shown() + " " + std::to_string(in[int(i)]) + " (rank " +
                      (r == rank.end() ? std::string("-") : std::to_string(r->second + 1)) + ")");
      }
    }
    std::printf("elements: %zu, shown by %zu glyphs\n", s.chart.elements.size(), shown.size());
    std::printf("  in fewer than 8 characters (a character of their own, with its frequency rank):\n");
    list(few);
  }

  void grid() const {
    size_t follow = 0;
    std::map<char, std::vector<std::string>> off;
    for (const auto& e : s.chart.elements) {
      if (e.key == zlvgen::grid_key(e.strokes())) ++follow;
      else off[e.key].push_back(e.shown());
    }
    size_t uses = 0, uses_follow = 0;
    for (size_t i = 0; i < by_weight.size() && i < 3000; ++i) {
      const zlvgen::CharCode& cc = splits.at(by_weight[i]);
      if (cc.elems.size() < 2) continue;
      for (size_t k = 0; k < cc.elems.size(); ++k) {
        const zlvgen::Element& e = element(cc.elems[k]);
        ++uses;
        uses_follow += e.key == zlvgen::grid_key(e.forms[cc.forms[k]].strokes);
      }
    }
    std::printf("grid (zone of the first stroke, key of the stroke count):\n");
    std::printf("  elements on their key: %zu of %zu (%.1f %%)\n", follow, s.chart.elements.size(),
                percent(follow, s.chart.elements.size()));
    std::printf("  element uses in the 3000 most frequent characters: %zu of %zu (%.1f %%)\n", uses_follow,
                uses, percent(uses_follow, uses));
    std::printf("  exceptions by key:");
    for (const auto& [k, v] : off) {
      std::printf(" %c:", k);
      for (const auto& x : v) std::printf(" %s", x.c_str());
    }
    std::printf("\n");
    std::map<std::string, char> key_of;
    for (const auto& e : s.chart.elements)
      for (const auto& f : e.forms) key_of[f.shown] = e.key;
    size_t split = 0;
    for (const auto& g : s.chart.groups) {
      std::set<char> keys;
      for (const auto& x : g) keys.insert(key_of.count(x) ? key_of.at(x) : '?');
      split += keys.size() != 1;
    }
    std::printf("look-alike and variant groups: %zu; over more than one key: %zu\n", s.chart.groups.size(), split);
  }

  void strokes() const {
    size_t top = 0, top_equal = 0, all_equal = 0, zone = 0;
    std::vector<std::string> differ;
    for (size_t i = 0; i < by_weight.size(); ++i) {
      const std::string& c = by_weight[i];
      const zlvgen::CharCode& cc = splits.at(c);
      std::string joined;
      for (const auto& g : cc.elem_strokes) joined += g;
      auto d = s.stroke_dict.find(c);
      bool equal = d != s.stroke_dict.end() && joined == d->second.back();
      all_equal += equal;
      if (i < 3500) ++top, top_equal += equal;
      if (!equal) differ.push_back(c);
      int row, col;
      auto ref = s.strokes.strokes.find(c);
      zone += ref != s.strokes.strokes.end() && zlvgen::grid_cell(cc.full[0], row, col) &&
              row == zlvgen::families(ref->second)[0];
    }
    std::printf("strokes of the splits against the reference dictionary:\n");
    std::printf("  the 3500 most frequent characters: %zu of %zu equal\n", top_equal, top);
    std::printf("  all characters: %zu of %zu equal; the others:\n", all_equal, by_weight.size());
    std::vector<std::string> why;
    for (const auto& c : differ) {
      auto f = s.strokes.corrected.find(c);
      why.push_back(c + (f == s.strokes.corrected.end() ? " (not a listed error)" : " (a listed error)"));
    }
    list(why);
    std::printf("  first key in the zone of the first stroke (the listed errors corrected): %zu of %zu\n",
                zone, by_weight.size());
    if (s.medians.empty()) return;
    size_t have = 0, agree = 0;
    std::vector<std::string> disagree;
    static const char* kNames[] = {"一", "丨", "丿", "丶", "乙"};
    for (size_t i = 0; i < by_weight.size() && i < 3500; ++i) {
      const std::string& c = by_weight[i];
      auto m = s.medians.find(c);
      auto d = s.stroke_dict.find(c);
      if (m == s.medians.end() || d == s.stroke_dict.end()) continue;
      std::string read;
      for (const auto& line : m->second) read += kNames[zlvgen::classify_stroke(line)];
      ++have;
      if (read == s.strokes.strokes.at(c)) ++agree;
      else disagree.push_back(c + " " + read + "/" + s.strokes.strokes.at(c));
    }
    std::printf("  hanzi-writer-data's strokes (classes read from the median lines), the 3500 most\n"
                "  frequent: %zu of %zu agree; the others, where the reference holds unless listed\n"
                "  as its error (read/reference):\n",
                agree, have);
    list(disagree, 30);
  }

  // Families: every use of a component of the structure (a part the
  // splitting went through), and whether it came to the same elements as
  // most uses of that component.
  void families() const {
    size_t by_parts = 0, by_strokes = 0;
    std::map<std::string, std::map<std::vector<int>, std::vector<std::string>>> uses;
    for (const auto& c : charset) {
      const zlvgen::CharCode& cc = splits.at(c);
      if (cc.elems.size() < 2) continue;
      (cc.by_strokes ? by_strokes : by_parts)++;
      for (const auto& p : cc.parts)
        uses[p.glyph][std::vector<int>(cc.elems.begin() + p.first, cc.elems.begin() + p.end)].push_back(c);
    }
    size_t all = 0, alike = 0;
    std::vector<std::pair<size_t, std::string>> apart;
    auto names = [&](const std::vector<int>& v) {
      std::string out;
      for (int e : v) out += element(e).shown();
      return out;
    };
    for (const auto& [g, ways] : uses) {
      size_t most = 0, n = 0;
      const std::vector<int>* usual = nullptr;
      for (const auto& [v, cs] : ways) {
        n += cs.size();
        if (cs.size() > most) most = cs.size(), usual = &v;
      }
      all += n;
      alike += most;
      if (n == most) continue;
      std::string item = g + " " + std::to_string(n - most) + " (" + names(*usual) + " " + std::to_string(most);
      for (const auto& [v, cs] : ways)
        if (&v != usual) item += "; " + names(v) + " " + cs.front();
      apart.push_back({n - most, item + ")"});
    }
    std::stable_sort(apart.begin(), apart.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::printf("splitting: %zu characters by their parts, %zu (partly) by strokes\n", by_parts, by_strokes);
    std::printf("  families: %zu of %zu uses of a component split as most uses of it (%.2f %%)\n", alike, all,
                percent(alike, all));
    std::vector<std::string> items;
    for (const auto& a : apart) items.push_back(a.second);
    if (!items.empty()) std::printf("  components split otherwise (the usual way, how often; the others):\n");
    list(items, 30);
    std::map<zlvgen::Shape, size_t> shapes;
    for (const auto& [c, cc] : splits)
      if (cc.elems.size() > 1) shapes[cc.shape]++;
    std::printf("shapes:");
    for (const auto& [sh, n] : shapes) std::printf(" %s %zu", zlvgen::shape_name(sh), n);
    std::printf("\n");
  }

  bool table(const std::string& path, std::string& error) const {
    std::ifstream in(path);
    if (!in) return error = "cannot open " + path, false;
    std::map<std::string, std::string> longest;
    for (std::string line; std::getline(in, line);) {
      auto tab = line.find('\t');
      if (line.empty() || line[0] == '#' || line[0] == 'a' || tab == std::string::npos) continue;
      std::string code = line.substr(0, tab), text = line.substr(tab + 1);
      std::string& l = longest[text];
      if (code.size() > l.size()) l = code;
    }
    size_t same = 0;
    std::vector<std::string> other;
    for (const auto& c : charset) {
      auto l = longest.find(c);
      if (l != longest.end() && l->second == splits.at(c).full) ++same;
      else other.push_back(c);
    }
    std::printf("table: %zu of %zu characters under the full code the rules give\n", same, charset.size());
    list(other, 20);
    return true;
  }
};

}  // namespace

int main(int argc, char** argv) {
  zlvgen::SourcePaths src;
  std::string table;
  int status = zlvgen::parse_options(
      argc, argv, "zlvstrokes", kUsage,
      {{"--chart", &src.chart}, {"--decomp", &src.decomp}, {"--structure", &src.structure},
       {"--dict", &src.dict}, {"--strokes", &src.strokes}, {"--stroke-fixes", &src.stroke_fixes},
       {"--medians", &src.medians}, {"--table", &table}});
  if (status >= 0) return status;
  if (src.chart.empty() || src.decomp.empty() || src.dict.empty() || src.strokes.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  auto fail = [](const std::string& error) {
    std::fprintf(stderr, "zlvstrokes: %s\n", error.c_str());
    return 1;
  };
  auto charset = zlvgen::gb2312_hanzi();
  if (charset.size() != 6763) return fail("no GB 2312 conversion available (iconv)");
  std::string error;
  zlvgen::Sources s;
  if (!zlvgen::load_sources(src, charset, s, error)) return fail(error);
  // The characters the reference has strokes of (all of GB 2312 for the
  // bundled sources).
  charset.erase(std::remove_if(charset.begin(), charset.end(),
                               [&](const std::string& c) { return !s.stroke_dict.count(c); }),
                charset.end());
  std::printf("characters measured: %zu\n", charset.size());
  Figures f{s, charset, charset, {}, {}};
  auto weights = zlvgen::char_weights(s.dict);
  auto w = [&](const std::string& c) {
    auto it = weights.find(c);
    return it == weights.end() ? 0LL : it->second;
  };
  std::stable_sort(f.by_weight.begin(), f.by_weight.end(),
                   [&](const std::string& a, const std::string& b) { return w(a) > w(b); });
  for (size_t i = 0; i < f.by_weight.size(); ++i) f.rank[f.by_weight[i]] = i;
  f.splits = zlvgen::split_all(s.decomp, s.chart, s.strokes, charset);
  f.elements();
  f.grid();
  f.strokes();
  f.families();
  if (!table.empty() && !f.table(table, error)) return fail(error);
  return 0;
}
