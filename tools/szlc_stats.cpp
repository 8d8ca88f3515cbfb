// `szlc stats`: what typing with a table costs, by one fixed model.
//
// A character weighs the sum, over all words of the frequency list, of the
// word's frequency times the character's occurrences in it.
// Typing a text through one entry costs the code's length plus a selection:
// 0 when the code has four letters and the text is its only candidate, 1 for
// candidates 1 to 10, else 1 + (rank - 1) / 5. A text costs its cheapest
// entry; among equally cheap entries one where it is the first candidate is
// taken. One-letter codes on b..z are the keys' element lists (the element
// drill's answers), not a way to type characters, so they are not counted as
// character codes unless --with-elements asks for it; nor is section a, which
// the reverse lookup never sees.
// Words: the 20000 most frequent words of two or more characters made only of
// GB 2312 level 1 and 2 characters (any other word is passed over), typed
// through their phrase entry when there is one, else character by character;
// keystrokes per character = sum of freq x keystrokes / sum of freq x length.
#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "gb2312.h"
#include "input.h"
#include "szlc_stats.h"
#include "szlfile.h"

namespace {

const char kUsage[] =
    "usage: szlc stats TABLE.dat --freq DICT [--words N] [--with-elements]\n"
    "  Typing-cost figures of a compiled table. DICT has lines\n"
    "  \"word frequency [tag]\" in UTF-8; N is the number of words (default 20000).\n"
    "  --with-elements also counts the one-letter element lists of b..z as codes.\n";

bool is_level12(unsigned char lead, unsigned char trail) {
  if (lead < 0xB0 || lead > 0xF7 || trail < 0xA1 || trail > 0xFE) return false;
  return !(lead == 0xD7 && trail > 0xF9);
}

bool all_level12(const std::string& gb) {
  if (gb.empty() || gb.size() % 2) return false;
  for (size_t i = 0; i < gb.size(); i += 2)
    if (!is_level12(gb[i], gb[i + 1])) return false;
  return true;
}

int selection(size_t code_len, size_t rank, size_t candidates) {
  if (code_len == 4 && candidates == 1) return 0;
  if (rank <= 10) return 1;
  return int(1 + (rank - 1) / 5);
}

struct Cost {
  int keys = 1 << 30;
  bool first = false;
};

struct Args {
  std::string dat, freq;
  size_t words = 20000;
  bool with_elements = false;
};

constexpr size_t kMaxWords = 1000000000;
constexpr size_t kDictLimit = 64 * tool_input::kMiB;  // a dozen times the open word lists

// A number of decimal digits only, from 1 to `most`.
bool whole_number(const char* text, size_t most, size_t& out) {
  size_t n = 0;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9' || (n = n * 10 + size_t(*p - '0')) > most) return false;
  }
  if (!*text || n == 0) return false;
  out = n;
  return true;
}

// Reads the command line into `a`; -1 when it is sound, else the exit status.
int parse_args(int argc, char** argv, Args& a) {
  for (int i = 0; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "stats" && i == 0) continue;  // tolerate the subcommand name
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--with-elements") {
      a.with_elements = true;
      continue;
    }
    if (arg == "--freq" || arg == "--words") {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "szlc stats: %s needs a value\n%s", arg.c_str(), kUsage);
        return 2;
      }
      if (arg == "--freq") {
        a.freq = argv[++i];
      } else if (!whole_number(argv[++i], kMaxWords, a.words)) {
        std::fprintf(stderr, "szlc stats: --words needs a whole number from 1 to %zu, not '%s'\n%s", kMaxWords,
                     argv[i], kUsage);
        return 2;
      }
    } else if (!arg.empty() && arg[0] == '-') {
      std::fprintf(stderr, "szlc stats: unknown option %s\n%s", arg.c_str(), kUsage);
      return 2;
    } else if (a.dat.empty()) {
      a.dat = arg;
    } else {
      std::fprintf(stderr, "szlc stats: unexpected argument %s\n%s", arg.c_str(), kUsage);
      return 2;
    }
  }
  if (a.dat.empty() || a.freq.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  return -1;
}

// The word list: each word as GB 2312 text (empty when it is not all level 1
// and 2 characters) with its frequency, and the character weights.
struct Words {
  struct W {
    std::string gb;
    double freq;
  };
  std::vector<W> list;
  std::unordered_map<std::string, double> weight;
};

Words read_words(std::istream& in) {
  Words w;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    std::string text;
    double f;
    if (!(ls >> text >> f) || f <= 0) continue;
    // Every GB 2312 character of every word adds to its weight; only words
    // made wholly of them are measured.
    for (size_t i = 0; i < text.size();) {
      unsigned char c = text[i];
      size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      std::string g;
      if (gb2312::from_utf8(text.substr(i, n), g) && all_level12(g)) w.weight[g] += f;
      i += n;
    }
    std::string gb;
    if (!gb2312::from_utf8(text, gb) || !all_level12(gb)) gb.clear();
    w.list.push_back({gb, f});
  }
  return w;
}

// Each text's cheapest entry, each character's longest code and how many
// characters stand under each code.
struct Costs {
  std::unordered_map<std::string, Cost> cost;
  std::unordered_map<std::string, std::string> longest;
  std::map<std::string, int> chars_under;
};

Costs entry_costs(const std::vector<szl::Entry>& entries, bool with_elements) {
  // Candidates of each code in table order.
  std::map<std::string, std::vector<const std::string*>> by_code;
  for (const auto& e : entries)
    if (e.code[0] != 'a' && !e.text.empty()) by_code[e.code].push_back(&e.text);
  Costs cs;
  for (const auto& [code, list] : by_code) {
    if (code.size() == 1 && !with_elements) continue;  // element lists
    for (size_t r = 0; r < list.size(); ++r) {
      const std::string& text = *list[r];
      if (text.size() == 2) {
        cs.chars_under[code]++;
        std::string& l = cs.longest[text];
        if (code.size() > l.size()) l = code;
      }
      int keys = int(code.size()) + selection(code.size(), r + 1, list.size());
      Cost& c = cs.cost[text];
      if (keys < c.keys) c = {keys, r == 0};
      else if (keys == c.keys) c.first = c.first || r == 0;
    }
  }
  return cs;
}

void print_character_figures(const Costs& cs, const Words& words) {
  double total = 0, keys = 0, first = 0;
  size_t all = 0, coded = 0, shared = 0, level1 = 0, level1_coded = 0;
  for (int lead = 0xB0; lead <= 0xF7; ++lead)
    for (int trail = 0xA1; trail <= 0xFE; ++trail) {
      if (!is_level12(lead, trail)) continue;
      std::string c{char(lead), char(trail)};
      ++all;
      bool l1 = lead <= 0xD7;
      level1 += l1;
      auto it = cs.cost.find(c);
      if (it == cs.cost.end()) continue;
      ++coded;
      level1_coded += l1;
      if (cs.chars_under.at(cs.longest.at(c)) > 1) ++shared;
      auto w = words.weight.find(c);
      double wt = w == words.weight.end() ? 0 : w->second;
      total += wt;
      keys += wt * it->second.keys;
      if (it->second.first) first += wt;
    }
  std::printf("characters with a code:      %zu of %zu (level 1: %zu of %zu)\n", coded, all,
              level1_coded, level1);
  std::printf("keystrokes per character:    %.3f\n", total > 0 ? keys / total : 0.0);
  std::printf("first-candidate rate:        %.2f %%\n", total > 0 ? 100 * first / total : 0.0);
  std::printf("duplicate rate:              %.2f %%\n", coded ? 100.0 * shared / coded : 0.0);
}

// The most frequent words, typed through their phrase entry when there is
// one, else character by character.
void print_word_figures(const Costs& cs, const Words& words, size_t nwords) {
  std::vector<const Words::W*> top;
  for (const auto& w : words.list)
    if (w.gb.size() >= 4) top.push_back(&w);
  std::stable_sort(top.begin(), top.end(),
                   [](const Words::W* a, const Words::W* b) { return a->freq > b->freq; });
  if (top.size() > nwords) top.resize(nwords);
  double wkeys = 0, wchars = 0;
  size_t with_phrase = 0;
  for (const Words::W* w : top) {
    double k = 0;
    auto it = cs.cost.find(w->gb);
    if (it != cs.cost.end()) {
      ++with_phrase;
      k = it->second.keys;
    } else {
      for (size_t i = 0; i < w->gb.size(); i += 2) {
        auto c = cs.cost.find(w->gb.substr(i, 2));
        k += c == cs.cost.end() ? 0 : c->second.keys;
      }
    }
    wkeys += w->freq * k;
    wchars += w->freq * double(w->gb.size() / 2);
  }
  std::printf("words measured:              %zu\n", top.size());
  std::printf("words with a phrase entry:   %zu (%.2f %%)\n", with_phrase,
              top.empty() ? 0.0 : 100.0 * with_phrase / top.size());
  std::printf("word keystrokes per char:    %.3f\n", wchars > 0 ? wkeys / wchars : 0.0);
}

}  // namespace

int szlc_stats(int argc, char** argv) {
  Args a;
  int status = parse_args(argc, argv, a);
  if (status >= 0) return status;
  std::vector<szl::Entry> entries;
  std::string error;
  if (!szl::read_dat(a.dat, entries, error)) {
    std::fprintf(stderr, "szlc stats: %s\n", error.c_str());
    return 1;
  }
  std::string dict;
  if (!tool_input::read(a.freq, kDictLimit, dict, error)) {
    std::fprintf(stderr, "szlc stats: %s\n", error.c_str());
    return 1;
  }
  std::istringstream in(dict);
  Words words = read_words(in);
  if (words.list.empty()) {
    std::fprintf(stderr, "szlc stats: %s: no line \"word frequency [tag]\"\n", a.freq.c_str());
    return 1;
  }
  Costs cs = entry_costs(entries, a.with_elements);
  print_character_figures(cs, words);
  print_word_figures(cs, words, a.words);
  return 0;
}
