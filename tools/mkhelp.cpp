// mkhelp: builds the tutor's tutorial file "help.hlp" from UTF-8 sources.
//
// Each source "N-<title>.txt" becomes section N: "#N", the text in GB 2312
// with CR LF line ends, then "^". The element layout (section 2) and the
// worked examples (section 6) are generated from the code's data files, and
// every example code is checked against the code table, so the tutorial
// cannot drift from the table the tutor types with.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "gb2312.h"
#include "input.h"

namespace {

// Gathers the sources and data files into one list of lines per section, then turns each section
// into GB 2312 bytes. Sources are read first, the layout and example generators append their lines
// after them, quotations are replaced, and assemble() converts and checks the result. Problems go
// into one shared Errors list, and main() writes output only when that list is empty. The order
// matters: the code table must be loaded before the generators check against it, and the layout
// must be drawn before a key can be quoted, since drawing it fills the glyph-to-key map.
constexpr size_t kInputLimit = 16 << 20;  // every input, the code table included
constexpr size_t kLineBytes = 76;        // columns of the reader's window
constexpr size_t kSectionBytes = 20000;  // the reader loads no more than this
constexpr int kLayoutSection = 2;
constexpr int kExampleSection = 6;

const char kUsage[] =
    "usage: mkhelp -o OUT [--text TEXT] [--layout LAYOUT] [--examples EXAMPLES]\n"
    "              [--splits SPLITS] [--table TABLE] SOURCE...\n"
    "\n"
    "Builds the tutor's sectioned help file OUT: for each section \"#N\", the text\n"
    "in GB 2312 with CR LF line ends, then \"^\". Each SOURCE is a UTF-8 text named\n"
    "N-<title>.txt and becomes section N; blank lines at its ends are dropped.\n"
    "  --text TEXT          also write every section as UTF-8 text, for reading\n"
    "  --layout LAYOUT      append the keyboard chart to section 2, zone by zone;\n"
    "                       lines, fields separated by tabs, '#' a comment:\n"
    "                         key     letter  zone  column stroke  mnemonic\n"
    "                         elem    key  glyphs  strokes  grid key  example  its code\n"
    "                         group   glyphs\n"
    "                         symbol  code    text  name\n"
    "                         ident   letter  last stroke  shape\n"
    "  --examples EXAMPLES  append the worked examples to section 6; lines:\n"
    "                         char    c  elements  shape  last stroke  rule  full  short|-\n"
    "                                 strokes  each element's strokes (blank-separated)\n"
    "                         element e  key  strokes (and the other strokes it may have)\n"
    "                         phrase  text  code  codes of its characters\n"
    "  --splits SPLITS      every character's split (character, full code, short\n"
    "                       code or -, elements): a source may quote {full:X},\n"
    "                       {short:X} and {split:X} of a character X, {key:E} of an\n"
    "                       element E (with --layout) and {phrase:W} of a phrase\n"
    "                       (with --table); they are replaced by what the data says\n"
    "  --table TABLE        code table in text form (code<TAB>text); every code of\n"
    "                       an example must stand in it for that character or phrase\n"
    "Fails, writing nothing, when an input cannot be read or passes 16 MB, a line\n"
    "is wider than 76 bytes in GB 2312, a section passes 20000 bytes or begins with\n"
    "a digit, a character is outside GB 2312, a line holds '#', '^' or a control\n"
    "character, a quotation names what the data does not have, or an example code\n"
    "is not in the table; each error names FILE:LINE.\n";

// Generated lines carry the place of the data record they came from, so a fault found much later,
// in assemble(), still points at the input to edit.
struct Line {
  std::string text;   // UTF-8
  std::string where;  // "file:line" of what it was made from
};

// Collects instead of stopping, so one run can report many mistakes. A non-empty list makes main()
// exit with 1 before it writes.
struct Errors {
  std::vector<std::string> list;
  void add(const std::string& where, const std::string& what) { list.push_back(where + ": " + what); }
};

// One UTF-8 sequence starting at s[i]; 0 when it is malformed.
size_t utf8_len(const std::string& s, size_t i) {
  // Unsigned, because a plain char may be negative for bytes from 0x80 up, and the comparisons and
  // shifts below would then go wrong.
  unsigned char c = s[i];
  // The lead byte's top bits give the length: 0xE4 >> 4 is 14, so three bytes. A continuation byte
  // such as 0x80 matches no pattern and gives 0.
  size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  // The end of the string is tested before the continuation bytes are read, so a sequence cut
  // short at the end of a line counts as malformed.
  if (n == 0 || i + n > s.size()) return 0;
  for (size_t k = 1; k < n; k++)
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
  return n;
}

// Converts one line character by character so that a failure names the
// character; returns "" and sets `error` on the first one that fails.
std::string gb_line(const std::string& utf8, std::string& error) {
  // An empty line also returns "", so a caller has to test `error`, not the result, to tell a
  // failure.
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    size_t n = utf8_len(utf8, i);
    if (n == 0) {
      error = "malformed UTF-8";
      return "";
    }
    std::string ch = utf8.substr(i, n), gb;
    // ASCII skips the conversion. Anything longer must come back as exactly two bytes with a lead
    // byte of at least 0xA1, which keeps the two-columns-per-character reckoning of width() true.
    if (n > 1 && (!gb2312::from_utf8(ch, gb) || gb.size() != 2 || static_cast<unsigned char>(gb[0]) < 0xA1)) {
      error = "'" + ch + "' is not a GB 2312 character";
      return "";
    }
    out += n == 1 ? ch : gb;
    i += n;
  }
  return out;
}

// The characters of a UTF-8 text; a malformed byte counts as one.
std::vector<std::string> utf8_chars(const std::string& s) {
  std::vector<std::string> out;
  for (size_t i = 0; i < s.size();) {
    // Taking at least one byte keeps the loop moving past a malformed byte, and the pieces joined
    // together still give back the input.
    size_t n = std::max<size_t>(1, utf8_len(s, i));
    out.push_back(s.substr(i, n));
    i += n;
  }
  return out;
}

// Width in reader columns: an ASCII byte takes one, any other character two.
size_t width(const std::string& utf8) {
  size_t w = 0;
  // This equals the line's length in GB 2312 bytes, so wrapping done on UTF-8 text agrees with the
  // byte limit assemble() checks after conversion.
  for (const std::string& ch : utf8_chars(utf8)) w += ch.size() == 1 ? 1 : 2;
  return w;
}

// Counts columns, not bytes: a text of one Chinese character padded to 4 gets two blanks. A text
// already that wide is returned uncut, so callers must choose a large enough column.
std::string pad(const std::string& s, size_t to) {
  size_t w = width(s);
  return w >= to ? s : s + std::string(to - w, ' ');
}

std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::string cur;
  std::istringstream in(s);
  while (std::getline(in, cur, sep)) out.push_back(cur);
  // getline yields no field after a final separator, so "a<TAB>" would give one field. Adding the
  // empty one lets shape_ok() see that the last field was left blank.
  if (!s.empty() && s.back() == sep) out.push_back("");
  return out;
}

// Runs of blanks count as one separator, so unlike split() this yields no empty items.
std::vector<std::string> words(const std::string& s) {
  std::vector<std::string> out;
  std::istringstream in(s);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

std::string join(const std::vector<std::string>& v, const std::string& sep) {
  std::string out;
  for (size_t i = 0; i < v.size(); i++) out += (i ? sep : "") + v[i];
  return out;
}

// A Chinese sentence cut after its punctuation, so that wrapping it never
// starts a line with a comma.
std::vector<std::string> clauses(const std::string& s) {
  static const std::set<std::string> ends = {"，", "；", "：", "。", "、", "）"};
  // Starts with one open piece; each mark closes the current piece and opens another. "甲，乙。"
  // becomes "甲，" and "乙。", and the empty piece left after the last mark is dropped.
  std::vector<std::string> out(1);
  for (const std::string& ch : utf8_chars(s)) {
    out.back() += ch;
    if (ends.count(ch)) out.emplace_back();
  }
  if (out.back().empty()) out.pop_back();
  return out;
}

// Lines of a UTF-8 file without line ends and trailing blanks; false, with
// the reason among the errors, when it cannot be read.
bool read_lines(const std::string& path, std::vector<std::string>& out, Errors& errors) {
  std::string data, error;
  if (!tool_input::read(path, kInputLimit, data, error)) {
    errors.list.push_back(error);
    return false;
  }
  std::istringstream in(data);
  // Tabs are not trimmed, since a trailing tab marks an empty last field in the data files.
  for (std::string l; std::getline(in, l);) {
    while (!l.empty() && (l.back() == '\r' || l.back() == ' ')) l.pop_back();
    out.push_back(l);
  }
  return true;
}

// Appends `items` after `head`, separated by `sep`, wrapping onto lines that
// begin with `indent` blanks, every line within kLineBytes columns.
void wrap(std::vector<Line>& out, const std::string& head, const std::vector<std::string>& items,
          size_t indent, const std::string& where, const std::string& sep = " ") {
  std::string cur = head;
  bool fresh = true;  // nothing after the head or the indent yet
  for (const std::string& item : items) {
    // The first item on a line is joined without a separator and without a width test. An item is
    // therefore never cut or retried: one too wide for the window goes out whole and assemble()
    // reports it.
    std::string next = fresh ? cur + item : cur + sep + item;
    if (!fresh && width(next) > kLineBytes) {
      out.push_back({cur, where});
      cur = std::string(indent, ' ');
      next = cur + item;
    }
    cur = next;
    fresh = false;
  }
  // Runs for an empty item list too, so the head then comes out alone; callers that want no line
  // must test first.
  out.push_back({cur, where});
}

// ---- code table -----------------------------------------------------------

struct CodeTable {
  // A set, because a text may stand under several codes, such as a short and a full one; a check
  // passes when the wanted code is among them.
  std::map<std::string, std::set<std::string>> codes;  // text -> every code it stands under
  std::map<std::string, std::set<std::string>> keys;   // one-letter code -> its elements
};

// The first malformed line ends the load. main() then goes on as if no table were given, so a
// half-read table does not cause a flood of false "no code" errors.
bool load_table(const std::string& path, CodeTable& table, Errors& errors) {
  std::vector<std::string> lines;
  if (!read_lines(path, lines, errors)) return false;
  for (size_t i = 0; i < lines.size(); i++) {
    const std::string& l = lines[i];
    if (l.empty() || l[0] == '#') continue;
    size_t tab = l.find('\t');
    if (tab == std::string::npos) {
      errors.add(path + ":" + std::to_string(i + 1), "expected code<TAB>text");
      return false;
    }
    // The text is everything after the first tab, further tabs included.
    std::string code = l.substr(0, tab), text = l.substr(tab + 1);
    table.codes[text].insert(code);
    if (code.size() == 1) table.keys[code].insert(text);
  }
  return true;
}

bool has_code(const CodeTable& table, const std::string& text, const std::string& code) {
  auto it = table.codes.find(text);
  return it != table.codes.end() && it->second.count(code);
}

void require_code(const CodeTable& table, const std::string& where, const std::string& text,
                  const std::string& code, Errors& errors) {
  if (!has_code(table, text, code))
    errors.add(where, "the table has no code '" + code + "' for '" + text + "'");
}

// ---- generated sections ---------------------------------------------------

// The data files hold tagged lines, fields separated by tabs; '#' starts a
// comment.
struct Record {
  // In the splits file, which has no tags, this first field is the character itself. The list
  // holds at least one field, because read_records() skips empty lines.
  std::vector<std::string> f;  // f[0] is the tag
  std::string where;
};

bool read_records(const std::string& path, std::vector<Record>& out, Errors& errors) {
  std::vector<std::string> lines;
  if (!read_lines(path, lines, errors)) return false;
  // The index runs over comments and empty lines as well, so the number reported is the one an
  // editor shows.
  for (size_t i = 0; i < lines.size(); i++)
    if (!lines[i].empty() && lines[i][0] != '#')
      out.push_back({split(lines[i], '\t'), path + ":" + std::to_string(i + 1)});
  return true;
}

bool shape_ok(const Record& r, const std::map<std::string, size_t>& fields, Errors& errors) {
  auto it = fields.find(r.f[0]);
  if (it == fields.end() || r.f.size() != it->second) {
    std::string tags;
    for (const auto& [tag, n] : fields)
      tags += (tags.empty() ? "" : ", ") + tag + " (" + std::to_string(n) + " fields)";
    errors.add(r.where, "expected a line " + tags);
    return false;
  }
  // "-" stands for nothing; an empty field is a slip (and would leave
  // nothing to draw).
  for (size_t i = 1; i < r.f.size(); ++i)
    if (r.f[i].empty()) {
      errors.add(r.where, "field " + std::to_string(i + 1) + " is empty");
      return false;
    }
  return true;
}

// The keys and elements the layout gives, for quotations of a key.
struct Layout {
  // Filled by gen_layout() and read by quote(). A glyph listed twice keeps the key of its later
  // line.
  std::map<std::string, std::string> key_of;  // glyph -> key letter
};

// A box of full-width box pieces: one column per key, `cells` lines of text
// (each within `inner` columns) under a head line.
void box(std::vector<Line>& out, const std::vector<std::string>& heads,
         const std::vector<std::vector<std::string>>& cells, size_t inner, const std::string& where) {
  // Each "─" is two columns wide, hence inner / 2 of them; `inner` must be even or the rules and
  // the text rows would not line up.
  auto rule = [&](const char* left, const char* mid, const char* right) {
    std::string line = left;
    for (size_t k = 0; k < heads.size(); k++) {
      for (size_t i = 0; i < inner / 2; i++) line += "─";
      line += k + 1 < heads.size() ? mid : right;
    }
    out.push_back({line, where});
  };
  auto row = [&](const std::vector<std::string>& texts) {
    std::string line = "│";
    for (const auto& t : texts) line += pad(t, inner) + "│";
    out.push_back({line, where});
  };
  rule("┌", "┬", "┐");
  row(heads);
  rule("├", "┼", "┤");
  size_t lines = 0;
  // The tallest cell sets the number of rows, and shorter ones are filled with blanks below.
  for (const auto& c : cells) lines = std::max(lines, c.size());
  for (size_t i = 0; i < lines; i++) {
    std::vector<std::string> texts;
    for (const auto& c : cells) texts.push_back(i < c.size() ? c[i] : "");
    row(texts);
  }
  rule("└", "┴", "┘");
}

// Layout lines: "key<TAB>k<TAB>zone<TAB>column stroke<TAB>mnemonic" for the
// keys in zone order, each followed by its "elem<TAB>k<TAB>glyphs<TAB>strokes
// <TAB>grid key<TAB>example<TAB>code" lines; "group<TAB>glyphs",
// "symbol<TAB>code<TAB>text<TAB>name" and "ident<TAB>letter<TAB>last
// stroke<TAB>shape". Drawn zone by zone: a chart of its five keys, then each
// key with its mnemonic, its elements with an example character, and the
// elements whose stroke count would put them elsewhere. With a table, every
// glyph must be a one-letter entry of its key and every such entry listed.
void gen_layout(const std::string& path, const CodeTable* table, std::vector<Line>& out, Layout& lay,
                Errors& errors) {
  std::vector<Record> recs;
  if (!read_records(path, recs, errors)) return;
  const std::map<std::string, size_t> fields = {
      {"key", 5}, {"elem", 7}, {"group", 2}, {"symbol", 4}, {"ident", 4}};
  struct Key {
    std::string letter, zone, mnemonic, where;
    std::vector<const Record*> elems;
  };
  std::vector<Key> keys;
  // These pointers, like those in Key::elems, point into `recs`, which must not grow or be
  // reordered after this.
  std::vector<const Record*> groups, symbols, idents;
  for (const Record& r : recs) {
    if (!shape_ok(r, fields, errors)) continue;
    const auto& f = r.f;
    if (f[0] == "key") {
      keys.push_back({f[1], f[2], f[4], r.where, {}});
    } else if (f[0] == "elem") {
      // An element attaches to the key line last read, so the order of lines in the data file
      // matters. One under the wrong key is reported and left out of the chart.
      if (keys.empty() || keys.back().letter != f[1]) {
        errors.add(r.where, "an element line belongs under the line of its key " + f[1]);
        continue;
      }
      keys.back().elems.push_back(&r);
      for (const std::string& g : words(f[2])) {
        lay.key_of[g] = f[1];
        if (table && !has_code(*table, g, f[1]))
          errors.add(r.where, "'" + g + "' is not an element of key " + f[1] + " in the table");
      }
      if (table && f[5] != "-") require_code(*table, r.where, f[5], f[6], errors);
    } else if (f[0] == "group") {
      groups.push_back(&r);
    } else if (f[0] == "symbol") {
      if (table) require_code(*table, r.where, f[2], f[1], errors);
      symbols.push_back(&r);
    } else {
      idents.push_back(&r);
    }
  }
  // The check in the other direction: an element the table has under a one-letter code must be in
  // the layout under that same key. Key "a" is exempt, as it carries symbols instead of elements.
  if (table)
    for (const auto& [key, elements] : table->keys) {
      std::string missing;
      // Looking up an element the layout lacks adds it with an empty key; quote() takes an empty
      // value as not found, so that entry cannot be quoted.
      for (const std::string& e : elements)
        if (key != "a" && lay.key_of[e] != key) missing += " " + e;
      if (!missing.empty()) errors.add(path, "key " + key + " lacks the table's elements" + missing);
    }
  // Indexed by a key's place in its zone, 0 to 4, so the order of key lines decides which stroke
  // counts a key is shown with: the second key of a zone gets "2、7画".
  static const char* kCounts[] = {"1、6画", "2、7画", "3、8画", "4、9画", "5、10画"};
  static const char* kNumbers[] = {"", "一", "两", "三", "四", "五"};
  for (size_t z = 0, end; z < keys.size(); z = end) {
    // Takes the run of neighbouring keys with the same zone, five at most, which keeps the indexes
    // into kCounts and kNumbers in range. A key matches its own zone, so `end` passes `z` and the
    // outer loop advances.
    for (end = z; end < keys.size() && end < z + 5 && keys[end].zone == keys[z].zone;) end++;
    const std::string& where = keys[z].where;
    std::string letters;
    for (size_t k = z; k < end; k++) letters += " " + keys[k].letter;
    if (!out.empty()) out.push_back({"", where});
    out.push_back({"【" + keys[z].zone + "区】起笔是" + keys[z].zone + "的字元，在" + letters + " " +
                       kNumbers[end - z] + "个键上：",
                   where});
    std::vector<std::string> heads;
    std::vector<std::vector<std::string>> cells;
    for (size_t k = z; k < end; k++) {
      heads.push_back(keys[k].letter + " " + kCounts[k - z]);
      std::vector<std::string> glyphs;
      for (const Record* e : keys[k].elems)
        for (const std::string& g : words(e->f[2])) glyphs.push_back(g);
      std::vector<std::string> lines;
      // Six full-width glyphs fill the 12 columns of a cell. Eight glyphs give a line of six and a
      // line of two.
      for (size_t i = 0; i < glyphs.size(); i += 6) {
        std::string l;
        for (size_t j = i; j < glyphs.size() && j < i + 6; j++) l += glyphs[j];
        lines.push_back(l);
      }
      cells.push_back(lines);
    }
    // Five keys take 5 * (12 + 2) + 2 = 72 columns, within the window's 76. A wider cell of 14
    // would give 82 and fail in assemble().
    box(out, heads, cells, 12, where);
    for (size_t k = z; k < end; k++) {
      const Key& key = keys[k];
      out.push_back({"  " + key.letter + "  " + kCounts[k - z] + "  " + key.mnemonic, key.where});
      std::vector<std::string> items, off;
      // The example character follows in brackets unless it is "-" or the same as the first glyph.
      // An element whose grid key differs from its real key also goes to the exceptions, with its
      // stroke count taken as the number of characters in its strokes field.
      for (const Record* e : key.elems) {
        std::string glyphs;
        for (const std::string& g : words(e->f[2])) glyphs += g;
        items.push_back(e->f[5] == "-" || e->f[5] == words(e->f[2]).front() ? glyphs : glyphs + "（" + e->f[5] + "）");
        if (e->f[4] != key.letter)
          off.push_back(words(e->f[2]).front() + std::to_string(utf8_chars(e->f[3]).size()) + "画");
      }
      if (!items.empty()) wrap(out, "     ", items, 5, key.where);
      // The head is 5 blanks and three full-width characters, 11 columns, so continued lines start
      // under the first item.
      if (!off.empty()) wrap(out, "     例外：", off, 11, key.where);
    }
  }
  if (!groups.empty()) {
    out.push_back({"", groups.front()->where});
    out.push_back({"【形近和变形的字元】每组在同一个键上，认错了也不会打错：", groups.front()->where});
    std::vector<std::string> items;
    // Drawn after the whole file has been read, so a group line may stand above the element lines
    // it refers to. The key shown is the one of the group's first glyph.
    for (const Record* g : groups) {
      std::vector<std::string> gs = words(g->f[1]);
      items.push_back(join(gs, "") + " " + lay.key_of[gs.front()]);
    }
    wrap(out, "  ", items, 2, groups.front()->where, "   ");
  }
  if (!idents.empty()) {
    const std::string& where = idents.front()->where;
    std::vector<std::string> shapes, strokes;
    std::map<std::pair<std::string, std::string>, std::string> letter;
    for (const Record* r : idents) {
      // Rows and columns keep the order in which their names first appear, so the order of the
      // ident lines shapes the table. A pair without a line is left as a blank cell.
      if (std::find(shapes.begin(), shapes.end(), r->f[3]) == shapes.end()) shapes.push_back(r->f[3]);
      if (std::find(strokes.begin(), strokes.end(), r->f[2]) == strokes.end()) strokes.push_back(r->f[2]);
      letter[{r->f[2], r->f[3]}] = r->f[1];
    }
    out.push_back({"", where});
    out.push_back({"【识别码】行是末笔，列是字形：", where});
    std::string head = "          ";
    for (const auto& sh : shapes) head += pad(sh, 10);
    while (!head.empty() && head.back() == ' ') head.pop_back();
    out.push_back({head, where});
    for (const auto& st : strokes) {
      // "  末笔" takes 6 columns and the padded stroke 4, which together match the 10 blanks that
      // begin the head line.
      std::string line = "  末笔" + pad(st, 4);
      for (const auto& sh : shapes) line += pad(letter[{st, sh}], 10);
      while (!line.empty() && line.back() == ' ') line.pop_back();
      out.push_back({line, where});
    }
  }
  if (!symbols.empty()) {
    out.push_back({"", symbols.front()->where});
    out.push_back({"【a 键】不放字元，用来输入标点和符号（符号后面是编码）：", symbols.front()->where});
    std::vector<std::string> items;
    for (const Record* r : symbols) items.push_back(r->f[2] + r->f[1]);
    wrap(out, "  ", items, 2, symbols.front()->where, "  ");
  }
}

// Examples: "char<TAB>c<TAB>elements<TAB>shape<TAB>last stroke<TAB>rule<TAB>
// full code<TAB>short code or -<TAB>strokes<TAB>each element's strokes",
// "element<TAB>e<TAB>key<TAB>strokes" and "phrase<TAB>text<TAB>code<TAB>codes
// of its characters". Every code shown must stand in the table for its text.
void gen_examples(const std::string& path, const CodeTable& table, std::vector<Line>& out,
                  Errors& errors) {
  std::vector<Record> recs;
  if (!read_records(path, recs, errors)) return;
  const std::map<std::string, size_t> fields = {{"char", 10}, {"element", 4}, {"phrase", 4}};
  // Set by the first phrase record, so the heading comes out once, before it.
  bool phrases = false;
  for (const Record& r : recs) {
    if (!shape_ok(r, fields, errors)) continue;
    const auto& f = r.f;
    if (f[0] == "char") {
      if (!out.empty()) out.push_back({"", r.where});
      require_code(table, r.where, f[1], f[6], errors);
      std::string codes = f[1] + "  全码 " + pad(f[6], 4);
      if (f[7] != "-") {
        require_code(table, r.where, f[1], f[7], errors);
        codes += "  简码 " + f[7];
      }
      // The codes are padded to 26 columns and "字元：" adds 6, which gives the indent of 32. With a
      // four-letter full code and a two-letter short one, the text before padding is 2 + 7 + 4 + 7
      // + 2 = 22 columns.
      wrap(out, pad(codes, 26) + "字元：", words(f[2]), 32, r.where);
      wrap(out, "    笔顺：", words(f[9]), 10, r.where);
      // The separator is empty because each clause already ends in its punctuation mark.
      wrap(out, "    " + f[3] + "，末笔" + f[4] + "；", clauses(f[5]), 6, r.where, "");
      continue;
    }
    // Draws nothing: the record is there so that the element's key is checked against the table.
    if (f[0] == "element") {
      require_code(table, r.where, f[1], f[2], errors);
      continue;
    }
    if (!phrases) {
      if (!out.empty()) out.push_back({"", r.where});
      out.push_back({"【词组】词组的编码，后面是其中各字的全码：", r.where});
      phrases = true;
    }
    require_code(table, r.where, f[1], f[2], errors);
    std::vector<std::string> chars = utf8_chars(f[1]), codes = words(f[3]);
    // Must come before the loop below, which uses one index for both lists.
    if (chars.size() != codes.size()) {
      errors.add(r.where, "the phrase has " + std::to_string(chars.size()) + " characters but " +
                              std::to_string(codes.size()) + " codes");
      continue;
    }
    std::vector<std::string> parts;
    for (size_t i = 0; i < chars.size(); i++) {
      require_code(table, r.where, chars[i], codes[i], errors);
      parts.push_back(chars[i] + " " + codes[i]);
    }
    wrap(out, pad(f[1] + "  ", 10) + pad(f[2], 6) + "＝ ", parts, 18, r.where, "  ");
  }
}

// ---- quotations -----------------------------------------------------------

// What a source may quote: {full:X}, {short:X}, {split:X} of a character,
// {key:E} of an element, {phrase:W} of a phrase.
struct Quotes {
  struct Split {
    std::string full, short_code, elements;
  };
  std::map<std::string, Split> chars;
  // Null when the matching option was not given (for the table, also when it failed to load); a
  // quotation that needs it is then reported as an error.
  const Layout* layout = nullptr;
  const CodeTable* table = nullptr;
};

bool load_splits(const std::string& path, Quotes& q, Errors& errors) {
  std::vector<Record> recs;
  if (!read_records(path, recs, errors)) return false;
  for (const Record& r : recs) {
    // Fields beyond the fourth are ignored. The first short line ends the load, and main() need
    // not look at the result, since the listed error already stops the output.
    if (r.f.size() < 4) {
      errors.add(r.where, "expected character<TAB>full code<TAB>short code or -<TAB>elements");
      return false;
    }
    q.chars[r.f[0]] = {r.f[1], r.f[2], r.f[3]};
  }
  return true;
}

// The line with its quotations replaced; an unknown one is an error.
std::string quote(const std::string& line, const Quotes& q, const std::string& where, Errors& errors) {
  std::string out;
  // Start of the text not yet copied to `out`.
  size_t at = 0;
  for (size_t open; (open = line.find('{', at)) != std::string::npos;) {
    size_t close = line.find('}', open);
    size_t colon = line.find(':', open);
    // A brace that does not open a "{kind:what}" form ends the replacing, and the rest of the line
    // is copied as it stands.
    if (close == std::string::npos || colon == std::string::npos || colon > close) break;
    std::string kind = line.substr(open + 1, colon - open - 1), what = line.substr(colon + 1, close - colon - 1);
    // Left empty when nothing matches, whether the kind is unknown, the name is missing or the
    // short code is "-"; the one test below then reports them all.
    std::string value;
    auto c = q.chars.find(what);
    if (kind == "full" && c != q.chars.end()) value = c->second.full;
    else if (kind == "short" && c != q.chars.end() && c->second.short_code != "-") value = c->second.short_code;
    else if (kind == "split" && c != q.chars.end()) value = join(words(c->second.elements), "＋");
    else if (kind == "key" && q.layout && q.layout->key_of.count(what)) value = q.layout->key_of.at(what);
    else if (kind == "phrase" && q.table) {
      // A phrase needs two or more characters and a four-letter code. If several such codes exist,
      // the last in sorted order is quoted.
      auto t = q.table->codes.find(what);
      if (t != q.table->codes.end() && utf8_chars(what).size() > 1)
        for (const auto& code : t->second)
          if (code.size() == 4) value = code;
    }
    if (value.empty()) {
      errors.add(where, "the data has no " + kind + " of '" + what + "' to quote");
      // A visible filler that lets the remaining quotations on the line be checked too; the error
      // just added keeps it out of the output.
      value = "?";
    }
    out += line.substr(at, open - at) + value;
    // The search goes on in the source line after the closing brace, so an inserted value is not
    // itself scanned for quotations.
    at = close + 1;
  }
  return out + line.substr(at);
}

// ---- assembling -----------------------------------------------------------

struct Section {
  std::vector<Line> lines;
  std::string source;  // the file that opened the section
};

// Checks one section and returns its text as the reader loads it: no blank
// lines at either end, so the first row shown is text and the last line is
// never scrolled into an empty window.
std::string assemble(int number, Section& s, Errors& errors) {
  // Trimmed in place, not on a copy: main() prints the same lines into the text version after this
  // call and relies on the blank ends being gone.
  auto& v = s.lines;
  while (!v.empty() && v.back().text.empty()) v.pop_back();
  auto first = std::find_if(v.begin(), v.end(), [](const Line& l) { return !l.text.empty(); });
  v.erase(v.begin(), first);
  if (v.empty()) {
    errors.add(s.source, "section " + std::to_string(number) + " has no text");
    return "";
  }
  std::string text;
  bool too_long = false;
  for (size_t i = 0; i < v.size(); i++) {
    const Line& l = v[i];
    std::string error;
    std::string bytes = gb_line(l.text, error);
    if (!error.empty()) {
      errors.add(l.where, error);
      continue;
    }
    // Unsigned, so that the high bytes of Chinese characters are not taken as negative and caught
    // by the test for control characters.
    for (unsigned char c : bytes) {
      if (c == '#' || c == '^') {
        errors.add(l.where, std::string("'") + char(c) +
                                "' would be read as a section mark; use the full-width form");
        break;
      }
      if (c < 0x20 || c == 0x7F) {
        errors.add(l.where, "control character (a tab?) the reader cannot show");
        break;
      }
    }
    if (bytes.size() > kLineBytes)
      errors.add(l.where, "line is " + std::to_string(bytes.size()) + " bytes in GB 2312, at most " +
                              std::to_string(kLineBytes));
    // main() writes the number and the text with nothing between: section 2 beginning with "3"
    // would read as "#23". The first line is not empty after the trimming, so bytes[0] exists.
    if (i == 0 && bytes[0] >= '0' && bytes[0] <= '9')
      errors.add(l.where, "a section must not begin with a digit: it would join the section number");
    // The line end goes between lines, not after the last, so the closing "^" follows the text
    // directly.
    if (i > 0) text += "\r\n";
    text += bytes;
    // The total includes the line ends. The flag keeps the error to the first line that crosses
    // the limit instead of repeating it for the rest of the section.
    if (text.size() > kSectionBytes && !too_long) {
      errors.add(l.where, "section " + std::to_string(number) + " passes " +
                              std::to_string(kSectionBytes) + " bytes here");
      too_long = true;
    }
  }
  return text;
}

// Section number from a name "N-<title>.txt"; -1 when it has no such form.
int section_of(const std::string& path) {
  std::string name = std::filesystem::path(path).filename().string();
  size_t dash = name.find('-');
  // One or two characters may stand before the dash, so the number is 0 to 99 and stoi cannot
  // overflow: "12-ab.txt" gives 12, while "123-ab.txt" is refused. The length test comes before
  // the subtraction of 4, which would wrap on a shorter name.
  if (dash == 0 || dash == std::string::npos || dash > 2 || name.size() < 4 ||
      name.compare(name.size() - 4, 4, ".txt") != 0)
    return -1;
  for (size_t i = 0; i < dash; i++)
    if (name[i] < '0' || name[i] > '9') return -1;
  return std::stoi(name.substr(0, dash));
}

// Writes `data` to `path` through a temporary file, so that a failed
// write leaves no half file; false (said on stderr) when it cannot.
bool write_whole(const std::string& path, const std::string& data) {
  // Placed beside the target, so the rename stays in one directory and the old file remains until
  // the new one is complete.
  std::string tmp = path + ".tmp";
  std::error_code ec;
  {
    std::ofstream o(tmp, std::ios::binary | std::ios::trunc);
    o.write(data.data(), static_cast<std::streamsize>(data.size()));
    o.close();  // a full disk shows only here
    // A stream stays in its failed state, so this one test covers opening, writing and closing.
    if (!o) {
      std::fprintf(stderr, "mkhelp: cannot write %s\n", tmp.c_str());
      std::filesystem::remove(tmp, ec);
      return false;
    }
  }
  std::filesystem::rename(tmp, path, ec);
  if (ec) {
    std::fprintf(stderr, "mkhelp: cannot write %s: %s\n", path.c_str(), ec.message().c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string out_path, text_path, table_path, layout_path, examples_path, splits_path;
  std::vector<std::string> sources;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    // Takes the next argument whatever it looks like, even one that begins with "-", and moves `i`
    // so that the loop does not see it again.
    auto value = [&](std::string& dst) {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "mkhelp: %s needs a value\n%s", a.c_str(), kUsage);
        std::exit(2);
      }
      dst = argv[++i];
    };
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == "-o") {
      value(out_path);
    } else if (a == "--table") {
      value(table_path);
    } else if (a == "--text") {
      value(text_path);
    } else if (a == "--splits") {
      value(splits_path);
    } else if (a == "--layout") {
      value(layout_path);
    } else if (a == "--examples") {
      value(examples_path);
    } else if (!a.empty() && a[0] == '-') {
      std::fprintf(stderr, "mkhelp: unknown option %s\n%s", a.c_str(), kUsage);
      return 2;
    } else {
      sources.push_back(a);
    }
  }
  // Layout or examples alone are enough to build a file. Examples also need a table, because
  // gen_examples() checks their codes against it.
  if (out_path.empty() || (sources.empty() && layout_path.empty() && examples_path.empty()) ||
      (!examples_path.empty() && table_path.empty())) {
    std::fputs(kUsage, stderr);
    return 2;
  }

  Errors errors;
  // Ordered by number, so sections are written in ascending order however the sources were given.
  std::map<int, Section> sections;
  for (const std::string& src : sources) {
    int n = section_of(src);
    if (n < 0) {
      errors.add(src, "a source is named N-<title>.txt with its section number N");
      continue;
    }
    // Creates the section when it is new. A source name already set means that an earlier file
    // claimed the number.
    Section& s = sections[n];
    if (!s.source.empty()) {
      errors.add(src, "section " + std::to_string(n) + " already comes from " + s.source);
      continue;
    }
    s.source = src;
    std::vector<std::string> lines;
    if (!read_lines(src, lines, errors)) {
      // Left in place, the empty section would draw a second error from assemble() for having no
      // text.
      sections.erase(n);  // its one error is said
      continue;
    }
    for (size_t i = 0; i < lines.size(); i++)
      s.lines.push_back({lines[i], src + ":" + std::to_string(i + 1)});
  }
  // Returns the section's own list, so generated lines land after those of its source. With no
  // source, the data file's path stands in, to give errors and the title a name. A map does not
  // move its elements, so the reference outlasts later insertions.
  auto generated = [&](int n, const std::string& from) -> std::vector<Line>& {
    Section& s = sections[n];
    if (s.source.empty()) s.source = from;
    return s.lines;
  };
  CodeTable table;
  bool have_table = !table_path.empty() && load_table(table_path, table, errors);
  Layout layout;
  if (!layout_path.empty())
    gen_layout(layout_path, have_table ? &table : nullptr, generated(kLayoutSection, layout_path), layout,
               errors);
  if (!examples_path.empty() && have_table)
    gen_examples(examples_path, table, generated(kExampleSection, examples_path), errors);
  Quotes quotes;
  quotes.layout = layout_path.empty() ? nullptr : &layout;
  quotes.table = have_table ? &table : nullptr;
  if (!splits_path.empty()) load_splits(splits_path, quotes, errors);
  // Runs after both generators, so quotations in generated lines are replaced as well and the
  // layout's keys are known.
  for (auto& [n, s] : sections)
    for (auto& l : s.lines)
      if (l.text.find('{') != std::string::npos) l.text = quote(l.text, quotes, l.where, errors);

  if (!gb2312::available()) {
    std::fputs("mkhelp: no GB 2312 conversion available (iconv)\n", stderr);
    return 1;
  }
  std::string file, text;
  for (auto& [n, s] : sections) {
    file += "#" + std::to_string(n) + assemble(n, s, errors) + "^\r\n";
    std::string title = std::filesystem::path(s.source).stem().string();
    // Drops the "N-" of a source name; a section made from a data file alone keeps that file's
    // name without its extension.
    if (section_of(s.source) == n) title = title.substr(title.find('-') + 1);
    text += std::string(text.empty() ? "" : "\n") + "==== " + std::to_string(n) + " " + title + "\n";
    // Must follow the assemble() call above, which has removed the blank lines at both ends.
    for (const Line& l : s.lines) text += l.text + "\n";
  }
  // Errors from reading, drawing, quoting and assembling are printed here together in the order
  // found, before either output file is touched.
  if (!errors.list.empty()) {
    for (const std::string& e : errors.list) std::fprintf(stderr, "%s\n", e.c_str());
    std::fprintf(stderr, "mkhelp: %zu error(s); %s not written\n", errors.list.size(),
                 out_path.c_str());
    return 1;
  }
  if (!write_whole(out_path, file) || (!text_path.empty() && !write_whole(text_path, text))) return 1;
  return 0;
}
