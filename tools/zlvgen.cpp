// The Zelvan code generator. The rules of the code are in the section
// "THE RULES" below, each as the tutorial states it; everything else loads
// data or lays out the table.
#include "zlvgen.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <functional>
#include <queue>
#include <set>
#include <sstream>

#include "gb2312.h"
#include "zlvstrokes.h"

namespace zlvgen {

// ---------------------------------------------------------------- loading

std::vector<std::string> utf8_chars(const std::string& s) {
  std::vector<std::string> out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = s[i];
    size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    out.push_back(s.substr(i, n));
    i += n;
  }
  return out;
}

// Hands each line of `path` to `take`; false with `error` set when the file
// cannot be opened.
template <class Take>
static bool read_lines(const std::string& path, std::string& error, Take take) {
  std::ifstream in(path);
  if (!in) {
    error = "cannot open " + path;
    return false;
  }
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    take(line);
  }
  return true;
}

static std::vector<std::string> split_tabs(const std::string& line) {
  std::vector<std::string> f;
  std::stringstream ls(line);
  for (std::string x; std::getline(ls, x, '\t');) f.push_back(x);
  return f;
}

static std::vector<std::string> words(const std::string& s) {
  std::vector<std::string> out;
  std::istringstream in(s);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

bool load_decomp(const std::string& path, DecompMap& out, std::string& error, bool corrections) {
  bool any = false;
  bool read = read_lines(path, error, [&](std::string line) {
    // The npm package wraps the lines in `module.exports = `...`;`.
    auto tick = line.find('`');
    if (tick != std::string::npos) {
      if (line.compare(0, 6, "module") == 0) line = line.substr(tick + 1);
      else line = line.substr(0, tick);
    }
    if (!line.empty() && line[0] == '#') return;
    line = line.substr(0, line.find('\t'));  // a reason may follow
    auto colon = line.find(':');
    auto open = line.find('(', colon == std::string::npos ? 0 : colon);
    if (colon == std::string::npos || colon == 0 || open == std::string::npos || line.back() != ')')
      return;
    Decomp d;
    d.type = line.substr(colon + 1, open - colon - 1);
    std::stringstream ss(line.substr(open + 1, line.size() - open - 2));
    for (std::string part; std::getline(ss, part, ',');)
      if (!part.empty()) d.parts.push_back(part);
    // Some characters have a second line that only names themselves (冂:me(冂));
    // the first, real decomposition wins.
    std::string ch = line.substr(0, colon);
    bool self = d.parts.empty() || (d.parts.size() == 1 && d.parts[0] == ch);
    auto it = out.find(ch);
    if (it == out.end() || !self) out[ch] = std::move(d);
    any = true;
  });
  if (!read) return false;
  if (!any && !corrections) {
    error = path + ": no decomposition lines";
    return false;
  }
  return true;
}

bool load_dict(const std::string& path, std::vector<Word>& out, std::string& error) {
  bool read = read_lines(path, error, [&](const std::string& line) {
    std::istringstream ls(line);
    Word w;
    if (ls >> w.text >> w.freq && w.freq > 0) out.push_back(std::move(w));
  });
  if (!read) return false;
  if (out.empty()) {
    error = path + ": no words";
    return false;
  }
  return true;
}

std::vector<std::string> gb2312_hanzi() {
  std::vector<std::string> out;
  for (int row = 0xB0; row <= 0xF7; ++row)
    for (int cell = 0xA1; cell <= 0xFE; ++cell) {
      if (row == 0xD7 && cell > 0xF9) continue;
      const char pair[2] = {char(row), char(cell)};
      std::string utf8;
      if (gb2312::to_utf8(std::string_view(pair, 2), utf8) && !utf8.empty()) out.push_back(utf8);
    }
  return out;
}

bool is_gb2312(const std::string& utf8) {
  std::string gb;
  return utf8_chars(utf8).size() == 1 && gb2312::from_utf8(utf8, gb) && gb.size() == 2 &&
         (unsigned char)gb[0] >= 0xA1;
}

std::unordered_map<std::string, long long> char_weights(const std::vector<Word>& dict) {
  std::unordered_map<std::string, long long> w;
  for (const auto& word : dict)
    for (const auto& c : utf8_chars(word.text)) w[c] += word.freq;
  return w;
}

// ---------------------------------------------------------------- strokes

static const std::array<std::string, 5> kStrokeNames = {"一", "丨", "丿", "丶", "乙"};

std::vector<int> families(const std::string& strokes) {
  std::vector<int> out;
  for (const auto& s : utf8_chars(strokes)) {
    auto it = std::find(kStrokeNames.begin(), kStrokeNames.end(), s);
    out.push_back(it == kStrokeNames.end() ? -1 : int(it - kStrokeNames.begin()));
  }
  return out;
}


static bool is_strokes(const std::string& s) {
  auto f = families(s);
  return !f.empty() && std::count(f.begin(), f.end(), -1) == 0;
}

bool load_stroke_dict(const std::string& path, StrokeDict& out, std::string& error) {
  static const std::string kLetters = "hspnz";
  bool read = read_lines(path, error, [&](const std::string& line) {
    auto f = split_tabs(line);
    if (f.size() < 2 || utf8_chars(f[0]).size() != 1 || f[1].empty() ||
        f[1].find_first_not_of(kLetters) != std::string::npos)
      return;
    std::string s;
    for (char l : f[1]) s += kStrokeNames[kLetters.find(l)];
    auto& v = out[f[0]];
    if (std::find(v.begin(), v.end(), s) == v.end()) v.push_back(s);
  });
  if (!read) return false;
  if (out.empty()) {
    error = path + ": no stroke sequences";
    return false;
  }
  return true;
}

bool reference_strokes(const StrokeDict& dict, const std::string& fixes, StrokeData& out,
                       std::string& error) {
  for (const auto& [c, v] : dict) out.strokes[c] = v.back();
  if (fixes.empty()) return true;
  std::string bad;
  bool read = read_lines(fixes, error, [&](const std::string& line) {
    if (line.empty() || line[0] == '#') return;
    auto f = split_tabs(line);
    if (f.size() != 3 || utf8_chars(f[0]).size() != 1 || !is_strokes(f[1]) || f[2].empty()) {
      if (bad.empty()) bad = fixes + ": expected character<TAB>strokes<TAB>reason: " + line;
      return;
    }
    out.strokes[f[0]] = f[1];
    out.corrected[f[0]] = f[2];
  });
  if (!read) return false;
  if (!bad.empty()) error = bad;
  return bad.empty();
}

// ---------------------------------------------------------------- THE RULES

// The keyboard grid. Each row is a zone of five neighbouring keys, one per
// first stroke; its columns are 横 竖 撇 点 折 from left to right (the 竖
// zone reads j k l, then n m under them).
static const char* const kGrid[5] = {"sdfgh", "jklnm", "qwert", "yuiop", "zxcvb"};

char grid_letter(int row, int column) { return kGrid[row][column]; }

bool grid_cell(char key, int& row, int& column) {
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 5; ++c)
      if (kGrid[r][c] == key) {
        row = r, column = c;
        return true;
      }
  return false;
}

// Stroke i of a list (-1: the last); a stroke the list does not have counts as 横.
static int nth(const std::vector<int>& st, int i) {
  if (i < 0) return st.empty() ? kHeng : st.back();
  return size_t(i) < st.size() ? st[i] : kHeng;
}

char grid_key(const std::string& strokes) {
  auto st = families(strokes);
  return grid_letter(nth(st, 0), int((st.size() + 4) % 5));
}

// Stroke characters of the decomposition data and the class each counts as:
// rising strokes count as 横, hooks on a vertical as 竖, 捺 as 点, every
// stroke with a turn as 折.
static int stroke_family(const std::string& s) {
  static const std::map<std::string, int> m = {
      {"一", kHeng}, {"㇐", kHeng}, {"㇀", kHeng}, {"丨", kShu},  {"㇑", kShu},
      {"亅", kShu},  {"㇚", kShu},  {"丿", kPie},  {"㇒", kPie},  {"㇓", kPie},
      {"丶", kDian}, {"㇔", kDian}, {"㇏", kDian}, {"㇝", kDian}, {"㇂", kZhe},
      {"乙", kZhe},  {"乚", kZhe}};
  auto it = m.find(s);
  if (it != m.end()) return it->second;
  // The CJK stroke block U+31C0..U+31E3: the rest of it are turning strokes.
  if (s.size() == 3 && (unsigned char)s[0] == 0xE3 && (unsigned char)s[1] == 0x87) return kZhe;
  return -1;
}

// How many copies of its one part a repeating type stands for.
static int repeats(const std::string& type) {
  if (type.compare(0, 2, "r3") == 0) return 3;
  if (type.compare(0, 2, "r4") == 0) return 4;
  if (type.compare(0, 2, "ra") == 0 || type.compare(0, 2, "rd") == 0 ||
      type.compare(0, 5, "rrefl") == 0 || type.compare(0, 5, "rrefr") == 0)
    return 2;
  return 1;
}

// The parts of a decomposition in writing order: as listed, except that 辶
// and 廴 (and 凵, open at the top) are written after what they hold, and a
// part set on top of another (the dot of 广) before it; a repeated part as
// often as it repeats; a 撇 with its mirror image is 撇 and 捺 (八).
std::vector<std::string> parts_in_order(const Decomp& d) {
  if (d.parts.size() == 1) {
    bool mirror = d.type.compare(0, 5, "rrefl") == 0 || d.type.compare(0, 5, "rrefr") == 0;
    if (mirror && d.parts[0] == "㇒") return {"㇒", "㇏"};
    return std::vector<std::string>(repeats(d.type), d.parts[0]);
  }
  std::vector<std::string> parts = d.parts;
  if (d.type == "rs" && parts.size() == 1) return {parts[0], parts[0]};  // 回: a frame around its copy
  if (parts.size() == 2) {
    bool walk = parts[0] == "辶" || parts[0] == "廴" || parts[0] == "⻌" || parts[0] == "⻍";
    // The frame open at the top comes last; the data names it first, but
    // now and then second (37679, 田 over 凵 in 画).
    if ((d.type == "sbl" && walk) || (d.type == "sb" && parts[1] != "凵") || d.type == "wt" || d.type == "wtl")
      std::swap(parts[0], parts[1]);
  }
  return parts;
}

// Shape (字形) from the character's first division:
//   包围: a frame of the chart's list and what it holds (国 同 凡 风 起 这
//     或 习), or a cover (厂 广 疒 尸 户 虍 ナ) first and the rest under or
//     beside it (厅 左 在); a part around the rest that begins with a frame
//     or a cover counts as one (尺 in 昼, 麻 in 摩);
//   else two parts side by side 左右, one above the other 上下; a part set
//     around or over another that is no frame counts by where it stands
//     (尚 名 孝: on top, 上下); anything else (parts that cross) 独体杂合.
class ShapeRule {
 public:
  ShapeRule(const DecompMap& decomp, const Chart& chart) : decomp_(decomp), chart_(chart) {}
  Shape operator()(const Decomp* d) const {
    if (!d || d->parts.empty()) return kOther;
    const std::string t = d->type.substr(0, d->type.find('/'));
    const std::string& first = d->parts[0];
    bool around = kTop.count(t) || kSide.count(t) || t == "s" || t == "rs";
    if ((chart_.covers.count(first) && t != "a" && t[0] != 'w') || (around && frame(first, 0)) ||
        (t[0] == 'w' && chart_.frames.count(first)))
      return kEnclosed;
    if (around && stroke_family(first) < 0)
      return kTop.count(t) ? kTopBottom : kSide.count(t) ? kLeftRight : kEnclosed;
    const std::string& full = d->type;
    if (full == "a" || full.compare(0, 2, "a/") == 0 || full == "ra" || full == "r3a") return kLeftRight;
    if (full == "d" || full == "d/t" || full == "d/s" || full == "rd" || full == "r3d" || full == "r3tr")
      return kTopBottom;
    return kOther;
  }

 private:
  inline static const std::set<std::string> kTop = {"st", "stl", "str"},
                                            kSide = {"sl", "sb", "sbl", "sbr", "sr"};
  const DecompMap& decomp_;
  const Chart& chart_;
  // A frame or a cover, or a part around another that begins with one.
  bool frame(const std::string& g, int depth) const {
    if (chart_.frames.count(g) || chart_.covers.count(g)) return true;
    auto it = decomp_.find(g);
    if (depth > 4 || it == decomp_.end() || it->second.parts.empty()) return false;
    const std::string t = it->second.type.substr(0, it->second.type.find('/'));
    return (kTop.count(t) || kSide.count(t)) && frame(it->second.parts[0], depth + 1);
  }
};

// Identification letter: the character's last stroke is the row, its shape
// the column.
static char identifier(int last_stroke, Shape shape) { return grid_letter(last_stroke, int(shape)); }

// The full code of a character from its elements:
//   four or more elements: the keys of the first, second, third and last;
//   three: the three keys and the identification letter;
//   two: the two keys, the identification letter, and the letter of the
//     first element's last stroke and the second element's third stroke;
//   a character that is an element: its key, the letter of its third and
//     fourth strokes, and that of its fifth and last strokes.
// A stroke an element does not have counts as 横.
static std::string full_code(const CharCode& cc, const Chart& chart) {
  const auto& e = cc.elems;
  auto key = [&](size_t i) { return chart.elements[e[i]].key; };
  std::string code;
  if (e.size() >= 4) return {key(0), key(1), key(2), key(e.size() - 1)};
  auto st = families(cc.strokes);
  char id = identifier(nth(st, -1), cc.shape);
  if (e.size() == 3) return {key(0), key(1), key(2), id};
  if (e.size() == 2) {
    auto first = families(cc.elem_strokes[0]), second = families(cc.elem_strokes[1]);
    return {key(0), key(1), id, grid_letter(nth(first, -1), nth(second, 2))};
  }
  return {key(0), grid_letter(nth(st, 2), nth(st, 3)), grid_letter(nth(st, 4), nth(st, -1))};
}

// ---------------------------------------------------------------- the chart

bool load_chart(const std::string& path, Chart& out, std::string& error) {
  std::string bad;
  int n = 0;
  auto fail = [&](const std::string& why) {
    if (bad.empty()) bad = path + ":" + std::to_string(n) + ": " + why;
  };
  bool read = read_lines(path, error, [&](const std::string& line) {
    ++n;
    if (line.empty() || line[0] == '#') return;
    auto f = split_tabs(line);
    int row, col;
    if (f[0] == "key") {
      if (f.size() != 3 || f[1].size() != 1 || !grid_cell(f[1][0], row, col)) return fail("expected key<TAB>letter<TAB>mnemonic");
      out.mnemonic[f[1][0]] = f[2];
    } else if (f[0] == "elem") {
      if (f.size() != 4 || f[1].size() != 1 || !grid_cell(f[1][0], row, col))
        return fail("expected elem<TAB>key<TAB>forms<TAB>example");
      Element e;
      e.key = f[1][0];
      e.example = f[3];
      for (const auto& form : words(f[2])) {
        auto colon = form.rfind(':');
        if (colon == std::string::npos || colon == 0 || !is_strokes(form.substr(colon + 1)))
          return fail("a form is glyph[=shown]:strokes, not " + form);
        std::string glyph = form.substr(0, colon), shown;
        auto eq = glyph.find('=');
        if (eq != std::string::npos) shown = glyph.substr(eq + 1), glyph = glyph.substr(0, eq);
        else if (is_gb2312(glyph)) shown = glyph;
        else if (!e.forms.empty()) shown = e.forms.front().shown;
        if (!is_gb2312(shown)) return fail("the form " + form + " needs a GB 2312 glyph to be shown by");
        for (const auto& other : out.elements)
          for (const auto& g : other.forms)
            if (g.glyph == glyph && g.strokes == form.substr(colon + 1))
              return fail(glyph + " is a form of " + other.shown() + " already");
        e.forms.push_back({glyph, shown, form.substr(colon + 1)});
      }
      if (e.forms.empty()) return fail("an element without forms");
      if (families(e.strokes())[0] != row) return fail(e.shown() + " is not in the zone of its first stroke");
      out.elements.push_back(std::move(e));
    } else if (f[0] == "group") {
      if (f.size() != 2 || words(f[1]).size() < 2) return fail("expected group<TAB>glyphs");
      out.groups.push_back(words(f[1]));
    } else if (f[0] == "frame" || f[0] == "cover") {
      if (f.size() != 2) return fail("expected " + f[0] + "<TAB>glyphs");
      for (const auto& g : words(f[1])) (f[0] == "frame" ? out.frames : out.covers).insert(g);
    } else {
      fail("unknown line " + f[0]);
    }
  });
  if (!read) return false;
  if (bad.empty() && out.elements.empty()) bad = path + ": no elements";
  for (int s = 0; s < 5 && bad.empty(); ++s) {
    bool found = false;
    for (const auto& e : out.elements) found |= e.shown() == kStrokeNames[s] && e.forms.size() >= 1;
    if (!found) bad = path + ": the stroke " + kStrokeNames[s] + " is not an element";
  }
  error = bad;
  return bad.empty();
}

// The glyphs an element is shown by, its own first: its one-letter entries.
static std::vector<std::string> shown_forms(const Element& e) {
  std::vector<std::string> out;
  for (const auto& f : e.forms)
    if (std::find(out.begin(), out.end(), f.shown) == out.end()) out.push_back(f.shown);
  return out;
}

// ---------------------------------------------------------------- splitting

namespace {

// Strokes as bytes 0..4 for quick comparison.
using Seq = std::string;
Seq seq_of(const std::string& strokes) {
  Seq s;
  for (int f : families(strokes)) s += char(f);
  return s;
}
std::string text_of(const Seq& s) {
  std::string out;
  for (char c : s) out += kStrokeNames[int(c)];
  return out;
}

// A part's strokes where it stands may differ from its own in a few
// strokes (the stroke data of parts is not always the characters'): the
// same number, the same first stroke, and at most a third of the others.
// An element is taken only with the strokes of one of its forms.
bool close_enough(const Seq& own, const Seq& here) {
  if (own.size() != here.size() || own.empty() || own[0] != here[0]) return false;
  size_t differ = 0;
  for (size_t i = 0; i < own.size(); ++i) differ += own[i] != here[i];
  return differ <= own.size() / 3;
}

class Splitter {
 public:
  Splitter(const DecompMap& decomp, const Chart& chart, const StrokeData& strokes)
      : decomp_(decomp), chart_(chart), strokes_(strokes), shape_(decomp, chart) {
    for (size_t i = 0; i < chart.elements.size(); ++i)
      for (size_t k = 0; k < chart.elements[i].forms.size(); ++k) {
        const Form& f = chart.elements[i].forms[k];
        FormRef r{int(i), int(k), seq_of(f.strokes)};
        forms_[f.glyph].push_back(r);
        by_size_.push_back(r);
      }
    for (int s = 0; s < 5; ++s) stroke_elem_[s] = forms_.at(kStrokeNames[s]).front();
    elem_forms_.resize(chart.elements.size());
    for (const auto& [g, refs] : forms_)
      for (const auto& f : refs) elem_forms_[f.elem].push_back(f);
    for (auto& v : elem_forms_)
      std::sort(v.begin(), v.end(), [](const FormRef& a, const FormRef& b) { return a.form < b.form; });
    // The forms a run of strokes is matched against: the most strokes
    // first, among equals the one first in the chart.
    std::stable_sort(by_size_.begin(), by_size_.end(),
                     [](const FormRef& a, const FormRef& b) { return a.strokes.size() > b.strokes.size(); });
    // The data names some components by a number where it could have named
    // an element: 37509 (人 over 刀) in 份 is 分 (八 over 刀). Such a part is
    // that element when its parts are the same elements in the same way.
    std::map<std::pair<std::string, std::vector<int>>, std::string> by_parts;
    auto signature = [&](const Decomp& d) {
      std::vector<int> v;
      for (const auto& p : d.parts) {
        auto f = forms_.find(p);
        v.push_back(f == forms_.end() ? -1 : f->second.front().elem);
      }
      return std::make_pair(d.type, v);
    };
    for (const auto& [g, refs] : forms_) {
      auto d = decomp.find(g);
      if (d == decomp.end() || d->second.parts.size() < 2) continue;
      auto sig = signature(d->second);
      if (std::count(sig.second.begin(), sig.second.end(), -1) == 0) by_parts.emplace(sig, g);
    }
    std::vector<std::pair<std::string, std::string>> alias;
    for (const auto& [x, d] : decomp) {
      if (forms_.count(x) || is_gb2312(x) || d.parts.size() < 2) continue;
      auto it = by_parts.find(signature(d));
      if (it != by_parts.end()) alias.push_back({x, it->second});
    }
    for (const auto& [x, g] : alias) forms_[x] = forms_.at(g);
  }

  CharCode split(const std::string& c) {
    CharCode cc;
    cc.ch = c;
    auto it = strokes_.strokes.find(c);
    Seq seg = it != strokes_.strokes.end() ? seq_of(it->second) : expected(c, 0);
    cc.strokes = text_of(seg);
    trace_.clear();
    std::vector<Piece> pieces;
    auto e = forms_.find(c);
    if (e != forms_.end()) pieces.push_back({e->second.front(), seg});
    else node(c, seg, 0, 0, true, pieces, cc.by_strokes);
    for (const auto& p : pieces) {
      cc.elems.push_back(p.form.elem);
      cc.forms.push_back(p.form.form);
      cc.elem_strokes.push_back(text_of(p.strokes));
    }
    cc.shape = pieces.size() == 1 ? kOther : shape_(below(c, 0));
    cc.parts = trace_;
    return cc;
  }

 private:
  struct FormRef {
    int elem, form;
    Seq strokes;
  };
  struct Piece {
    FormRef form;
    Seq strokes;  // as written here
  };

  const DecompMap& decomp_;
  const Chart& chart_;
  const StrokeData& strokes_;
  ShapeRule shape_;
  std::unordered_map<std::string, std::vector<FormRef>> forms_;  // by glyph
  std::array<FormRef, 5> stroke_elem_{};
  std::vector<FormRef> by_size_;                   // every form, the most strokes first
  std::vector<std::vector<FormRef>> elem_forms_;  // every form of each element
  std::unordered_map<std::string, Seq> expected_;
  std::vector<CharCode::Part> trace_;

  // A form whose first stroke is not its element's (月 written 丨乙一一 at
  // the foot of 肯) never starts a character: its key is in another zone.
  bool may_start(const FormRef& f) const {
    return f.strokes[0] == seq_of(chart_.elements[f.elem].strokes())[0];
  }

  // The decomposition below x; null where x is a leaf: no data, no part but
  // itself, or nested too deep.
  const Decomp* below(const std::string& x, int depth) const {
    auto it = decomp_.find(x);
    if (it == decomp_.end() || it->second.parts.empty() || depth > 12 ||
        (it->second.parts.size() == 1 && it->second.parts[0] == x))
      return nullptr;
    return &it->second;
  }

  // Whether a decomposition divides its glyph the way the eye sees it
  // (side by side, one above the other, a frame or a part and what it
  // holds): all but strokes locked together, crossing or touching (年).
  static bool divides(const Decomp& d) { return d.type.substr(0, d.type.find('/')) != "lock"; }

  // The strokes x is written with: the dictionary's, an element form's, or
  // those of its parts in writing order.
  Seq expected(const std::string& x, int depth) {
    auto m = expected_.find(x);
    if (m != expected_.end()) return m->second;
    Seq out;
    auto s = strokes_.strokes.find(x);
    auto f = forms_.find(x);
    if (s != strokes_.strokes.end()) {
      out = seq_of(s->second);
    } else if (f != forms_.end()) {
      out = f->second.front().strokes;
    } else if (stroke_family(x) >= 0) {
      out = Seq(1, char(stroke_family(x)));
    } else if (const Decomp* d = below(x, depth)) {
      for (const auto& p : parts_in_order(*d)) out += expected(p, depth + 1);
    } else {
      out = Seq(1, char(kZhe));
    }
    expected_[x] = out;
    return out;
  }

  // Whether glyph p names an element one of whose forms is written with
  // exactly the strokes `seg`.
  bool is_form(const std::string& p, const Seq& seg) const {
    auto e = forms_.find(p);
    if (e == forms_.end()) return false;
    for (const FormRef& f : elem_forms_[e->second.front().elem])
      if (f.strokes == seg) return true;
    return false;
  }

  // The parts of x with their stroke counts, in writing order: those of
  // parts_in_order, and a full frame 囗 or 匚 opened around its content.
  std::vector<std::pair<std::string, size_t>> cut(const Decomp& d, int depth) {
    std::vector<std::pair<std::string, size_t>> out;
    auto parts = parts_in_order(d);
    if (parts.size() == 2 && (d.type[0] == 's' || d.type == "rs") && (parts[0] == "囗" || parts[0] == "匚")) {
      bool box = parts[0] == "囗";
      out = {{box ? "冂" : "一", box ? 2 : 1}, {parts[1], expected(parts[1], depth + 1).size()},
             {box ? "一" : "乚", 1}};
      return out;
    }
    for (const auto& p : parts) out.push_back({p, expected(p, depth + 1).size()});
    return out;
  }

  // x written with the strokes `seg`: x whole when it is an element, else
  // its parts one after the other when it divides and their strokes follow
  // one another, else by strokes.
  void node(const std::string& x, const Seq& seg, size_t at, int depth, bool top, std::vector<Piece>& out,
            bool& by_strokes) {
    if (!top) {
      auto e = forms_.find(x);
      if (e != forms_.end()) {
        // The element the structure names there, written as any of its
        // forms (牛 at the left of 牡 as 牜).
        for (const FormRef& f : e->second)
          if (f.strokes == seg && (at > 0 || may_start(f))) return out.push_back({f, seg});
        for (const FormRef& f : elem_forms_[e->second.front().elem])
          if (f.strokes == seg && (at > 0 || may_start(f))) return out.push_back({f, seg});
      }
      if (stroke_family(x) >= 0 && seg.size() == 1) return out.push_back({stroke_elem_[int(seg[0])], seg});
    }
    const Decomp* d = below(x, depth);
    if (d && divides(*d)) {
      auto parts = cut(*d, depth);
      size_t total = 0;
      bool fits = true;
      for (const auto& [p, n] : parts) {
        if (total + n > seg.size() || !(close_enough(expected(p, depth + 1), seg.substr(total, n)) ||
                                        is_form(p, seg.substr(total, n)))) {
          fits = false;
          break;
        }
        total += n;
      }
      if (fits && total == seg.size()) {
        size_t done = 0;
        for (const auto& [p, n] : parts) {
          int first = int(out.size());
          node(p, seg.substr(done, n), at + done, depth + 1, false, out, by_strokes);
          if (!forms_.count(p) && stroke_family(p) < 0) trace_.push_back({p, first, int(out.size())});
          done += n;
        }
        return;
      }
    }
    by_strokes = true;
    // Strokes locked together that are written exactly as an element are
    // that element (二 crossed by 丨 in 择 is 干).
    if (d && !divides(*d))
      for (const auto& f : by_size_)
        if (f.strokes == seg && seg.size() >= 2 && (at > 0 || may_start(f))) return out.push_back({f, seg});
    take_by_strokes(x, seg, at, out);
  }

  // The element forms x's structure names anywhere in it, by glyph: 亻
  // only where the data has 亻, not for any 丿丨.
  std::set<std::pair<int, int>> held(const std::string& x) {
    std::set<std::pair<int, int>> found;
    std::function<void(const std::string&, int)> walk = [&](const std::string& y, int depth) {
      const Decomp* d = below(y, depth);
      if (!d) return;
      for (const auto& p : parts_in_order(*d)) {
        auto f = forms_.find(p);
        if (f != forms_.end())
          for (const auto& r : f->second) found.insert({r.elem, r.form});
        walk(p, depth + 1);
      }
    };
    walk(x, 0);
    return found;
  }

  // The strokes of `seg` (from stroke `at` of the character) in writing
  // order as the fewest of the element forms x's structure names (single
  // strokes where none fits); at each step the form with the most strokes
  // that still allows that, the one first in the chart among equals. 口 in
  // 吏 stays whole, where 十 first would leave 乙 一 of it.
  void take_by_strokes(const std::string& x, const Seq& seg, size_t at, std::vector<Piece>& out) {
    auto h = held(x);
    // fewest[p]: the fewest elements the strokes from p take.
    std::vector<size_t> fewest(seg.size() + 1, 0);
    for (size_t p = seg.size(); p-- > 0;) {
      fewest[p] = 1 + fewest[p + 1];
      for (const auto& f : by_size_)
        if (seg.compare(p, f.strokes.size(), f.strokes) == 0 && (at + p > 0 || may_start(f)) &&
            h.count({f.elem, f.form}))
          fewest[p] = std::min(fewest[p], 1 + fewest[p + f.strokes.size()]);
    }
    for (size_t p = 0; p < seg.size();) {
      const FormRef* pick = &stroke_elem_[int(seg[p])];
      for (const auto& f : by_size_)
        if (seg.compare(p, f.strokes.size(), f.strokes) == 0 && (at + p > 0 || may_start(f)) &&
            h.count({f.elem, f.form}) &&
            1 + fewest[p + f.strokes.size()] == fewest[p]) {
          pick = &f;
          break;
        }
      size_t n = pick->strokes.size();
      out.push_back({*pick, seg.substr(p, n)});
      p += n;
    }
  }
};

}  // namespace

std::map<std::string, CharCode> split_all(const DecompMap& decomp, const Chart& chart,
                                          const StrokeData& strokes, const std::vector<std::string>& charset) {
  Splitter sp(decomp, chart, strokes);
  std::map<std::string, CharCode> out;
  for (const auto& c : charset) {
    CharCode cc = sp.split(c);
    cc.full = full_code(cc, chart);
    out[c] = std::move(cc);
  }
  return out;
}

std::string phrase_code(const std::vector<std::string>& c) {
  for (const auto& x : c)
    if (x.size() < 2) return "";
  if (c.size() < 2) return "";
  // Two characters: two letters of each; three: the first letter of the first
  // two and two of the last; more: first letters of the first three and the last.
  if (c.size() == 2) return c[0].substr(0, 2) + c[1].substr(0, 2);
  if (c.size() == 3) return std::string{c[0][0], c[1][0]} + c[2].substr(0, 2);
  return std::string{c[0][0], c[1][0], c[2][0], c.back()[0]};
}

// ---------------------------------------------------------------- generation

static const std::vector<Symbol> kSymbols = {
    {"ad", "，", "逗号"},   {"aj", "。", "句号"},   {"adh", "、", "顿号"},
    {"af", "；", "分号"},   {"am", "：", "冒号"},   {"aw", "？", "问号"},
    {"ag", "！", "感叹号"}, {"ay", "“", "左引号"},  {"ayy", "”", "右引号"},
    {"ad", "‘", "左单引号"}, {"add", "’", "右单引号"}, {"ak", "（", "左括号"},
    {"akk", "）", "右括号"}, {"as", "《", "左书名号"}, {"ass", "》", "右书名号"},
    {"asl", "……", "省略号"}, {"apz", "――", "破折号"}, {"alj", "―", "连接号"},
    {"af", "〔", "左方括号"}, {"aff", "〕", "右方括号"},
    {"at", "【", "左实心括号"}, {"att", "】", "右实心括号"}, {"ax", "※", "星号"},
    {"ab", "％", "百分号"}, {"ah", "＃", "井号"}, {"ahh", "＆", "和号"},
    {"aa", "＠", "at"},     {"ayb", "￥", "元"},    {"ajh", "＋", "加号"},
    {"ajj", "－", "减号"},  {"ac", "×", "乘号"},    {"acc", "÷", "除号"},
    {"ade", "＝", "等号"},  {"ax", "★", "实心星"}, {"axx", "☆", "空心星"},
    {"ayu", "○", "圆圈"},   {"ayy", "●", "实心圆"}, {"afk", "□", "方框"},
    {"afkk", "■", "实心方框"}, {"asj", "▲", "三角"}, {"asj", "△", "空心三角"},
    {"azb", "→", "右箭头"}, {"azz", "←", "左箭头"}, {"azs", "↑", "上箭头"},
    {"azx", "↓", "下箭头"}, {"aw", "〃", "同上"},   {"ad", "°", "度"},
    {"ay", "～", "波浪号"}};

bool load_short_list(const std::string& path, ShortList& out, std::string& error) {
  std::string bad;
  bool read = read_lines(path, error, [&](const std::string& line) {
    if (line.empty() || line[0] == '#') return;
    auto f = split_tabs(line);
    if (f.size() != 2 || utf8_chars(f[0]).size() != 1 || (f[1] != "2" && f[1] != "3")) {
      if (bad.empty()) bad = path + ": expected character<TAB>2 or 3: " + line;
      return;
    }
    out[f[0]] = f[1][0] - '0';
  });
  if (!read) return false;
  error = bad;
  return bad.empty();
}

namespace {

// Words that may become phrases: two to nine characters, all in the set,
// most frequent first.
std::vector<Word> phrase_words(const std::vector<Word>& dict, const std::set<std::string>& inset,
                               const Options& opt) {
  std::vector<Word> words;
  std::set<std::string> seen;
  for (const auto& w : dict) {
    auto cs = utf8_chars(w.text);
    if (cs.size() < 2 || (int)cs.size() > opt.max_phrase_chars || seen.count(w.text)) continue;
    if (std::all_of(cs.begin(), cs.end(), [&](auto& c) { return inset.count(c) > 0; })) {
      words.push_back(w);
      seen.insert(w.text);
    }
  }
  std::stable_sort(words.begin(), words.end(), [](const Word& a, const Word& b) { return a.freq > b.freq; });
  return words;
}

// The entries of the characters and the elements (the one-letter codes).
std::vector<Entry> character_entries(const Table& t) {
  std::vector<Entry> all;
  for (auto& [c, cc] : t.chars) {
    all.push_back({cc.full, c});
    if (!cc.short_code.empty()) all.push_back({cc.short_code, c});
  }
  for (const auto& e : t.chart.elements)
    for (const auto& g : shown_forms(e)) all.push_back({std::string(1, e.key), g});
  return all;
}

// Short codes handed out afresh (for a new short list): two letters to the
// most frequent character of each prefix, never on another's full code;
// then three letters to characters whose full code another character or a
// likely phrase shares, while the characters' entries of the section stay
// within half its listing.
void assign_short_codes(Table& t, const std::vector<Word>& words, const Options& opt) {
  std::vector<CharCode*> by_weight;
  for (auto& c : t.char_order) by_weight.push_back(&t.chars[c]);
  std::stable_sort(by_weight.begin(), by_weight.end(),
                   [](CharCode* a, CharCode* b) { return a->weight > b->weight; });
  std::set<std::string> used;
  std::map<std::string, int> under;
  for (auto& [c, cc] : t.chars) {
    if (cc.full.size() < 4) used.insert(cc.full);
    under[cc.full]++;
  }
  for (size_t i = 0; i < words.size() && i < 30000; ++i) {
    std::vector<std::string> codes;
    for (const auto& c : utf8_chars(words[i].text)) codes.push_back(t.chars.at(c).full);
    under[phrase_code(codes)]++;
  }
  for (CharCode* cc : by_weight) {
    std::string two = cc->full.substr(0, 2);
    if (cc->weight > 0 && !used.count(two)) {
      cc->short_code = two;
      used.insert(two);
    }
  }
  auto listing = section_listing(character_entries(t));
  for (CharCode* cc : by_weight) {
    if (cc->weight == 0 || !cc->short_code.empty() || under[cc->full] < 2) continue;
    std::string three = cc->full.substr(0, 3);
    int s = three[0] - 'a';
    if (used.count(three) || listing[s] + 3 > opt.section_budget / 2) continue;
    cc->short_code = three;
    used.insert(three);
    listing[s] += 3;
  }
}

// Phrases, most frequent first, while their section has room. A phrase
// joins the section of its first character's first key, so what one
// character's code does moves no other phrase unless that key changes.
void add_phrases(const std::vector<Word>& words, const Options& opt, Table& t) {
  auto listing = section_listing(character_entries(t));
  for (const auto& w : words) {
    std::vector<std::string> codes;
    for (const auto& c : utf8_chars(w.text)) codes.push_back(t.chars.at(c).full);
    std::string code = phrase_code(codes);
    long long bytes = 2 * codes.size() + 1;
    int s = code[0] - 'a';
    if (listing[s] + bytes > opt.section_budget) continue;
    listing[s] += bytes;
    t.phrases.push_back({w.text, code, w.freq});
  }
}

// The table in file order: section a (symbols), then each section b..z.
// Within a code the candidates come by frequency (a key's elements in chart
// order). Across codes each text's first entry is the shortest code under
// which it is the first candidate (so that F1, which shows the first entry
// the reverse lookup meets, shows the code a learner types), or, where it
// is first under none, its shortest code; otherwise shorter codes come first.
void order_entries(Table& t) {
  struct Cand {
    std::string code, text;
    long long freq;
    int rank = 0;  // elements: their place on the key
  };
  std::vector<Cand> cands;
  for (auto& [c, cc] : t.chars) {
    cands.push_back({cc.full, c, cc.weight});
    if (!cc.short_code.empty()) cands.push_back({cc.short_code, c, cc.weight});
  }
  for (const auto& p : t.phrases) cands.push_back({p.code, p.text, p.freq});
  int place = 0;
  for (const auto& e : t.chart.elements)
    for (const auto& g : shown_forms(e)) cands.push_back({std::string(1, e.key), g, 0, ++place});
  std::stable_sort(cands.begin(), cands.end(), [](const Cand& a, const Cand& b) {
    if (a.code != b.code) return a.code < b.code;
    if (a.rank != b.rank) return a.rank < b.rank;
    if (a.freq != b.freq) return a.freq > b.freq;
    return a.text < b.text;
  });
  // Candidates of one code are consecutive in `cands`; an entry may only
  // follow the one before it under its code.
  size_t n = cands.size();
  std::vector<std::vector<size_t>> after(n);
  std::vector<int> need(n, 0);
  std::map<std::string, std::vector<size_t>> of_text;
  for (size_t i = 0; i < n; ++i) {
    if (i > 0 && cands[i - 1].code == cands[i].code) {
      after[i - 1].push_back(i);
      need[i]++;
    }
    of_text[cands[i].text].push_back(i);
  }
  for (const auto& [text, list] : of_text) {
    size_t pick = n;
    for (size_t i : list)
      if ((i == 0 || cands[i - 1].code != cands[i].code) &&
          (pick == n || cands[i].code.size() < cands[pick].code.size()))
        pick = i;
    // First under none of its codes: the shortest of them.
    if (pick == n)
      for (size_t i : list)
        if (pick == n || cands[i].code.size() < cands[pick].code.size()) pick = i;
    for (size_t i : list)
      if (i != pick) {
        after[pick].push_back(i);
        need[i]++;
      }
  }
  auto later = [&](size_t a, size_t b) {
    const Cand &x = cands[a], &y = cands[b];
    if (x.code[0] != y.code[0]) return x.code[0] > y.code[0];
    if (x.code.size() != y.code.size()) return x.code.size() > y.code.size();
    return a > b;
  };
  std::priority_queue<size_t, std::vector<size_t>, decltype(later)> ready(later);
  for (size_t i = 0; i < n; ++i)
    if (need[i] == 0) ready.push(i);
  std::vector<bool> done(n, false);
  std::vector<size_t> order;
  while (order.size() < n) {
    if (ready.empty()) {
      // A text's preference against the candidate order of codes: the
      // candidate order wins.
      for (size_t i = 0; i < n; ++i)
        if (!done[i] && (i == 0 || cands[i - 1].code != cands[i].code || done[i - 1])) {
          need[i] = 0;
          ready.push(i);
          break;
        }
    }
    size_t i = ready.top();
    ready.pop();
    if (done[i]) continue;
    done[i] = true;
    order.push_back(i);
    for (size_t j : after[i])
      if (!done[j] && --need[j] == 0) ready.push(j);
  }
  t.symbols = kSymbols;
  std::stable_sort(t.symbols.begin(), t.symbols.end(),
                   [](const Symbol& a, const Symbol& b) { return a.code < b.code; });
  for (const auto& s : t.symbols) t.entries.push_back({s.code, s.text});
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return cands[a].code[0] < cands[b].code[0]; });
  for (size_t i : order) t.entries.push_back({cands[i].code, cands[i].text});
}

}  // namespace

Table generate(const DecompMap& decomp, const Chart& chart, const StrokeData& strokes,
               const std::vector<Word>& dict,
               const std::vector<std::string>& charset, const ShortList* shorts,
               const Options& opt) {
  Table t;
  t.chart = chart;
  t.char_order = charset;
  std::set<std::string> inset(charset.begin(), charset.end());
  auto weights = char_weights(dict);
  t.chars = split_all(decomp, chart, strokes, charset);
  for (auto& [c, cc] : t.chars) {
    auto w = weights.find(c);
    cc.weight = w == weights.end() ? 0 : w->second;
  }
  auto words = phrase_words(dict, inset, opt);
  if (shorts) {
    for (const auto& [c, n] : *shorts) {
      auto it = t.chars.find(c);
      if (it != t.chars.end()) it->second.short_code = it->second.full.substr(0, n);
    }
  } else {
    assign_short_codes(t, words, opt);
  }
  add_phrases(words, opt, t);
  order_entries(t);
  return t;
}

bool load_sources(const SourcePaths& paths, const std::vector<std::string>& charset, Sources& out,
                  std::string& error) {
  if (!load_chart(paths.chart, out.chart, error) || !load_decomp(paths.decomp, out.decomp, error) ||
      (!paths.structure.empty() && !load_decomp(paths.structure, out.decomp, error, true)) ||
      !load_dict(paths.dict, out.dict, error) || !load_stroke_dict(paths.strokes, out.stroke_dict, error) ||
      !reference_strokes(out.stroke_dict, paths.stroke_fixes, out.strokes, error))
    return false;
  if (paths.medians.empty()) return true;
  std::vector<std::string> glyphs = charset;
  for (const auto& e : out.chart.elements)
    for (const auto& f : e.forms) glyphs.push_back(f.glyph), glyphs.push_back(f.shown);
  out.medians = load_medians(paths.medians, glyphs);
  if (out.medians.empty()) error = "no median lines in " + paths.medians;
  return !out.medians.empty();
}

// ---------------------------------------------------------------- limits

std::vector<long long> section_listing(const std::vector<Entry>& entries) {
  std::vector<long long> bytes(26, 0);
  for (const auto& e : entries) bytes[e.code[0] - 'a'] += 2 * utf8_chars(e.text).size() + 1;
  return bytes;
}

std::vector<std::string> check_limits(const std::vector<Entry>& entries) {
  std::vector<std::string> bad;
  auto listing = section_listing(entries);
  std::vector<long long> length(26, 0);
  std::map<std::string, long long> pattern;  // wildcard results, in bytes
  std::map<std::string, long long> exact;
  std::vector<int> elements(26, 0);
  for (const auto& e : entries) {
    size_t n = utf8_chars(e.text).size();
    int s = e.code[0] - 'a';
    length[s] += 2 + 2 * n;
    exact[e.code] += 2 * n + 1;
    if (n > 20) bad.push_back("phrase longer than 20 characters: " + e.text);
    if (n == 0) bad.push_back("empty text under " + e.code);
    if (e.code.size() == 1 && s > 0) {
      elements[s]++;
      if (n != 1) bad.push_back("one-letter code " + e.code + " holds a phrase");
    }
    if (n != 1) continue;
    // Every pattern that matches this code: positions 2..4 each as is or as
    // "/" where the code has a letter, position 1 as is (one section) or "/".
    size_t len = e.code.size();
    for (int first = 0; first < 2; ++first)
      for (unsigned m = 0; m < (1u << (len - 1)); ++m) {
        if (first == 0 && m == 0) continue;  // no wildcard: an exact search
        std::string p = e.code;
        if (first) p[0] = '/';
        for (size_t j = 1; j < len; ++j)
          if (m & (1u << (j - 1))) p[j] = '/';
        if (p.find_first_not_of('/') == std::string::npos) continue;  // no search
        pattern[p] += 2 + len + 1;
      }
  }
  for (int s = 0; s < 26; ++s) {
    if (length[s] >= 65532) bad.push_back(std::string("section ") + char('a' + s) + " too long");
    if (s > 0 && listing[s] > 8000)
      bad.push_back(std::string("section ") + char('a' + s) + " lists " + std::to_string(listing[s]) +
                    " bytes");
    if (s > 0 && (elements[s] < 1 || elements[s] > 66))
      bad.push_back(std::string("key ") + char('a' + s) + " has " + std::to_string(elements[s]) +
                    " elements");
  }
  for (const auto& [p, b] : pattern)
    if (b > 20000) bad.push_back("pattern " + p + " finds " + std::to_string(b) + " bytes");
  for (const auto& [p, b] : exact)
    if (b > 20000 || (p.size() == 1 && b > 200))
      bad.push_back("code " + p + " finds " + std::to_string(b) + " bytes");
  return bad;
}

// ---------------------------------------------------------------- output

int parse_options(int argc, char** argv, const char* tool, const char* usage,
                  const std::map<std::string, std::string*>& values) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(usage, stdout);
      return 0;
    }
    auto it = values.find(a);
    if (it == values.end()) {
      std::fprintf(stderr, "%s: unknown option %s\n%s", tool, a.c_str(), usage);
      return 2;
    }
    if (i + 1 >= argc) {
      std::fprintf(stderr, "%s: %s needs a value\n%s", tool, a.c_str(), usage);
      return 2;
    }
    *it->second = argv[++i];
  }
  return -1;
}

const char* stroke_name(int s) {
  static const char* n[] = {"横", "竖", "撇", "点", "折"};
  return n[s];
}
const char* shape_name(Shape s) {
  static const char* n[] = {"左右", "上下", "包围", "独体杂合"};
  return n[s];
}

// Writes one output file: its header comment, then what `body` writes.
template <class Body>
static bool write_file(const std::string& path, const char* header, std::string& error, Body body) {
  std::ofstream out(path, std::ios::binary);
  out << header;
  if (out) body(out);
  if (!out) error = "cannot write " + path;
  return bool(out);
}

bool write_table(const Table& t, const std::string& path, std::string& error) {
  return write_file(path,
                    "# Zelvan code table: code<TAB>text; within one code, lines are in candidate order.\n"
                    "# Generated by zlvgen from the element chart, open character decompositions,\n"
                    "# a stroke dictionary and word frequencies.\n",
                    error, [&](std::ostream& out) {
                      for (const auto& e : t.entries) out << e.code << '\t' << e.text << '\n';
                    });
}

bool write_short_list(const Table& t, const std::string& path, std::string& error) {
  return write_file(path,
                    "# Characters with a short code and its length (a prefix of the full code).\n"
                    "# Kept as it is when one character's code changes; zlvgen --new-short\n"
                    "# hands them out afresh.\n",
                    error, [&](std::ostream& out) {
                      for (const auto& c : t.char_order) {
                        const CharCode& cc = t.chars.at(c);
                        if (!cc.short_code.empty()) out << c << '\t' << cc.short_code.size() << '\n';
                      }
                    });
}

static std::string join(const std::vector<std::string>& v, const char* sep = " ") {
  std::string out;
  for (size_t i = 0; i < v.size(); ++i) out += (i ? sep : "") + v[i];
  return out;
}

// The elements of a split as the learner sees them: each form by its glyph.
static std::string elements_of(const Table& t, const CharCode& cc) {
  std::vector<std::string> v;
  for (size_t i = 0; i < cc.elems.size(); ++i) v.push_back(t.chart.elements[cc.elems[i]].forms[cc.forms[i]].shown);
  return join(v);
}

bool write_layout(const Table& t, const std::string& path, std::string& error) {
  return write_file(
      path,
      "# Zelvan layout. Lines: key<TAB>letter<TAB>zone<TAB>column stroke<TAB>mnemonic"
      " | elem<TAB>key<TAB>forms shown (space separated)<TAB>strokes<TAB>grid key"
      "<TAB>example<TAB>its full code"
      " | group<TAB>glyphs | symbol<TAB>code<TAB>text<TAB>name"
      " | ident<TAB>letter<TAB>last stroke<TAB>shape\n",
      error, [&](std::ostream& out) {
        for (int row = 0; row < 5; ++row)
          for (int col = 0; col < 5; ++col) {
            char k = grid_letter(row, col);
            auto m = t.chart.mnemonic.find(k);
            out << "key\t" << k << '\t' << stroke_name(row) << '\t' << stroke_name(col) << '\t'
                << (m == t.chart.mnemonic.end() ? "" : m->second) << '\n';
            for (const auto& e : t.chart.elements) {
              if (e.key != k) continue;
              auto ex = t.chars.find(e.example);
              out << "elem\t" << k << '\t' << join(shown_forms(e)) << '\t' << e.strokes() << '\t'
                  << grid_key(e.strokes()) << '\t' << e.example << '\t'
                  << (ex == t.chars.end() ? "-" : ex->second.full) << '\n';
            }
          }
        for (const auto& g : t.chart.groups) out << "group\t" << join(g) << '\n';
        for (const auto& s : t.symbols) out << "symbol\t" << s.code << '\t' << s.text << '\t' << s.name << '\n';
        for (int st = 0; st < 5; ++st)
          for (int sh = 0; sh < 4; ++sh)
            out << "ident\t" << identifier(st, Shape(sh)) << '\t' << stroke_name(st) << '\t'
                << shape_name(Shape(sh)) << '\n';
      });
}

// What the rule made of a character, in words.
static std::string rule_of(const CharCode& cc) {
  switch (cc.elems.size()) {
    case 1: return "字元字：键，加第三、四笔码和第五、末笔码";
    case 2: return "两个字元：两键加识别码，再加首元末笔、末元第三笔的笔画码";
    case 3: return "三个字元：三键加识别码";
    default: return "四个以上字元：取第一、二、三和最后一个字元的键";
  }
}

// Hand-picked characters of every kind the tutorial explains, then the most
// frequent ones.
static void examples(const Table& t, std::ostream& out) {
  static const char* picked[] = {
      "的", "一", "是", "国", "好", "这", "问", "起", "凶", "区", "赢", "口", "木", "林", "森", "品",
      "人", "大", "日", "月", "我", "们", "他", "学", "中", "和", "说", "想", "谢", "器", "乘", "出",
      "东", "年", "事", "在", "左", "右", "友", "存", "飞", "习", "考", "孝", "教", "烤", "份", "纷",
      "靠", "造", "剩", "垂", "农", "浓", "陈", "冻", "背", "肯", "育", "胃", "建", "道", "画", "同",
      "句", "司", "病", "回", "困", "笑", "要", "输", "谁", "想", "或", "域", "武", "专", "永", "泳",
      "甚", "勘", "万", "敖", "尔", "弥", "晋", "普", "卓", "般", "尚", "常", "凡", "风", "昼", "制",
      "寮", "巢", "钙", "凿", "扁", "变", "所", "肃"};
  std::set<std::string> done;
  auto put = [&](const std::string& c) {
    auto it = t.chars.find(c);
    if (it == t.chars.end() || !done.insert(c).second) return;
    const CharCode& cc = it->second;
    out << "char\t" << c << '\t' << elements_of(t, cc) << '\t' << shape_name(cc.shape) << '\t'
        << stroke_name(families(cc.strokes).back()) << '\t' << rule_of(cc) << '\t' << cc.full << '\t'
        << (cc.short_code.empty() ? "-" : cc.short_code) << '\t' << cc.strokes << '\t'
        << join(cc.elem_strokes) << '\n';
  };
  for (const char* c : picked) put(c);
  std::vector<const CharCode*> top;
  for (const auto& [c, cc] : t.chars) top.push_back(&cc);
  std::stable_sort(top.begin(), top.end(), [](auto* a, auto* b) { return a->weight > b->weight; });
  for (size_t i = 0; i < top.size() && i < 20; ++i) put(top[i]->ch);
  // Each element with its key and the strokes of all its forms.
  for (const auto& e : t.chart.elements) {
    std::vector<std::string> st;
    for (const auto& f : e.forms)
      if (std::find(st.begin(), st.end(), f.strokes) == st.end()) st.push_back(f.strokes);
    out << "element\t" << e.shown() << '\t' << e.key << '\t' << join(st) << '\n';
  }
  // Phrases: the most frequent of each length.
  std::map<size_t, int> per_len;
  for (const auto& p : t.phrases) {
    size_t n = utf8_chars(p.text).size();
    int want = n == 2 ? 8 : n == 3 ? 6 : n == 4 ? 6 : 2;
    if (per_len[n]++ >= want) continue;
    std::vector<std::string> cs;
    for (const auto& c : utf8_chars(p.text)) cs.push_back(t.chars.at(c).full);
    out << "phrase\t" << p.text << '\t' << p.code << '\t' << join(cs) << '\n';
  }
}

bool write_examples(const Table& t, const std::string& path, std::string& error) {
  return write_file(path,
                    "# Zelvan examples. Lines: char<TAB>character<TAB>elements (space separated,"
                    " writing order)<TAB>shape<TAB>last stroke<TAB>rule<TAB>full code<TAB>short code"
                    " (or -)<TAB>strokes<TAB>each element's strokes there (space separated)"
                    " | element<TAB>element<TAB>key<TAB>the strokes of its forms (space separated)"
                    " | phrase<TAB>text<TAB>code<TAB>codes of its characters (space separated)\n",
                    error, [&](std::ostream& out) { examples(t, out); });
}

bool write_splits(const Table& t, const std::string& path, std::string& error) {
  return write_file(path,
                    "# Every character's split. Lines: character<TAB>full code<TAB>short code (or -)"
                    "<TAB>elements (writing order)<TAB>each element's strokes there<TAB>shape"
                    "<TAB>how (结构: by its parts; 笔画: by strokes)<TAB>frequency rank\n",
                    error, [&](std::ostream& out) {
                      std::vector<const CharCode*> by_weight;
                      for (const auto& c : t.char_order) by_weight.push_back(&t.chars.at(c));
                      std::stable_sort(by_weight.begin(), by_weight.end(),
                                       [](auto* a, auto* b) { return a->weight > b->weight; });
                      std::map<const CharCode*, size_t> rank;
                      for (size_t i = 0; i < by_weight.size(); ++i) rank[by_weight[i]] = i + 1;
                      for (const auto& c : t.char_order) {
                        const CharCode& cc = t.chars.at(c);
                        out << c << '\t' << cc.full << '\t' << (cc.short_code.empty() ? "-" : cc.short_code)
                            << '\t' << elements_of(t, cc) << '\t' << join(cc.elem_strokes) << '\t'
                            << shape_name(cc.shape) << '\t' << (cc.by_strokes ? "笔画" : "结构") << '\t'
                            << rank.at(&cc) << '\n';
                      }
                    });
}

}  // namespace zlvgen
