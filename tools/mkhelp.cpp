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

constexpr size_t kInputLimit = 16 << 20;  // every input, the code table included
constexpr size_t kLineBytes = 76;        // columns of the reader's window
constexpr size_t kSectionBytes = 20000;  // the reader loads no more than this
constexpr int kLayoutSection = 2;
constexpr int kExampleSection = 6;

const char kUsage[] =
    "usage: mkhelp -o OUT [--layout LAYOUT] [--examples EXAMPLES --table TABLE] SOURCE...\n"
    "\n"
    "Builds the tutor's sectioned help file OUT: for each section \"#N\", the text\n"
    "in GB 2312 with CR LF line ends, then \"^\". Each SOURCE is a UTF-8 text named\n"
    "N-<title>.txt and becomes section N; blank lines at its ends are dropped.\n"
    "  --layout LAYOUT      append the element layout to section 2; lines, fields\n"
    "                       separated by tabs, '#' a comment:\n"
    "                         key     letter  zone         elements (blank-separated)\n"
    "                         symbol  code    text         name\n"
    "                         ident   letter  last stroke  shape\n"
    "  --examples EXAMPLES  append the worked examples to section 6; lines:\n"
    "                         char    c  elements  shape  last stroke  rule  full  short|-\n"
    "                                 strokes  each element's strokes (blank-separated)\n"
    "                         element e  key  strokes (and the other strokes it may have)\n"
    "                         phrase  text  code  codes of its characters\n"
    "  --table TABLE        code table in text form (code<TAB>text); every code of\n"
    "                       an example must stand in it for that character or phrase\n"
    "Fails, writing nothing, when an input cannot be read or passes 16 MB, a line\n"
    "is wider than 76 bytes in GB 2312, a section passes 20000 bytes or begins with\n"
    "a digit, a character is outside GB 2312, a line holds '#', '^' or a control\n"
    "character, or an example code is not in the table; each error names FILE:LINE.\n";

struct Line {
  std::string text;   // UTF-8
  std::string where;  // "file:line" of what it was made from
};

struct Errors {
  std::vector<std::string> list;
  void add(const std::string& where, const std::string& what) { list.push_back(where + ": " + what); }
};

// One UTF-8 sequence starting at s[i]; 0 when it is malformed.
size_t utf8_len(const std::string& s, size_t i) {
  unsigned char c = s[i];
  size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  for (size_t k = 1; k < n; k++)
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
  return n;
}

// Converts one line character by character so that a failure names the
// character; returns "" and sets `error` on the first one that fails.
std::string gb_line(const std::string& utf8, std::string& error) {
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    size_t n = utf8_len(utf8, i);
    if (n == 0) {
      error = "malformed UTF-8";
      return "";
    }
    std::string ch = utf8.substr(i, n), gb;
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
    size_t n = std::max<size_t>(1, utf8_len(s, i));
    out.push_back(s.substr(i, n));
    i += n;
  }
  return out;
}

// Width in reader columns: an ASCII byte takes one, any other character two.
size_t width(const std::string& utf8) {
  size_t w = 0;
  for (const std::string& ch : utf8_chars(utf8)) w += ch.size() == 1 ? 1 : 2;
  return w;
}

std::string pad(const std::string& s, size_t to) {
  size_t w = width(s);
  return w >= to ? s : s + std::string(to - w, ' ');
}

std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::string cur;
  std::istringstream in(s);
  while (std::getline(in, cur, sep)) out.push_back(cur);
  if (!s.empty() && s.back() == sep) out.push_back("");
  return out;
}

std::vector<std::string> words(const std::string& s) {
  std::vector<std::string> out;
  std::istringstream in(s);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// A Chinese sentence cut after its punctuation, so that wrapping it never
// starts a line with a comma.
std::vector<std::string> clauses(const std::string& s) {
  static const std::set<std::string> ends = {"，", "；", "：", "。", "、", "）"};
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
    std::string next = fresh ? cur + item : cur + sep + item;
    if (!fresh && width(next) > kLineBytes) {
      out.push_back({cur, where});
      cur = std::string(indent, ' ');
      next = cur + item;
    }
    cur = next;
    fresh = false;
  }
  out.push_back({cur, where});
}

// ---- code table -----------------------------------------------------------

struct CodeTable {
  std::map<std::string, std::set<std::string>> codes;  // text -> every code it stands under
  std::map<std::string, std::set<std::string>> keys;   // one-letter code -> its elements
};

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
  std::vector<std::string> f;  // f[0] is the tag
  std::string where;
};

bool read_records(const std::string& path, std::vector<Record>& out, Errors& errors) {
  std::vector<std::string> lines;
  if (!read_lines(path, lines, errors)) return false;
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
  return true;
}

// Layout: "key<TAB>k<TAB>zone<TAB>elements" for the keys b..z,
// "symbol<TAB>code<TAB>text<TAB>name" for what key a types, and
// "ident<TAB>letter<TAB>last stroke<TAB>shape" for the identifier letters.
// With a table, each key must list exactly the table's elements of that key,
// and each symbol must stand under its code.
void gen_layout(const std::string& path, const CodeTable* table, std::vector<Line>& out,
                Errors& errors) {
  std::vector<Record> recs;
  if (!read_records(path, recs, errors)) return;
  std::map<std::string, std::set<std::string>> listed;  // key -> elements in the layout
  const std::map<std::string, size_t> fields = {{"key", 4}, {"symbol", 4}, {"ident", 4}};
  std::string zone = "\n";  // no zone yet
  std::vector<std::string> symbols;
  std::vector<std::pair<std::string, std::vector<std::string>>> idents;  // by last stroke
  std::string symbols_where, idents_where;
  for (const Record& r : recs) {
    if (!shape_ok(r, fields, errors)) continue;
    const auto& f = r.f;
    if (f[0] == "key") {
      if (f[2] != zone) {
        if (!out.empty()) out.push_back({"", r.where});
        out.push_back({"【" + f[2] + "区】", r.where});
        zone = f[2];
      }
      std::vector<std::string> elements = words(f[3]);
      for (const std::string& e : elements) {
        listed[f[1]].insert(e);
        if (table && !has_code(*table, e, f[1]))
          errors.add(r.where, "'" + e + "' is not an element of key " + f[1] + " in the table");
      }
      wrap(out, "  " + f[1] + "  ", elements, 5, r.where);
    } else if (f[0] == "symbol") {
      if (table) require_code(*table, r.where, f[2], f[1], errors);
      if (symbols.empty()) symbols_where = r.where;
      symbols.push_back(f[2] + f[1]);
    } else {
      if (idents.empty()) idents_where = r.where;
      if (idents.empty() || idents.back().first != f[2]) idents.push_back({f[2], {}});
      idents.back().second.push_back(f[3] + " " + f[1]);
    }
  }
  if (table) {
    for (const auto& [key, elements] : table->keys) {
      std::string missing;
      for (const std::string& e : elements)
        if (key != "a" && !listed[key].count(e)) missing += " " + e;
      if (!missing.empty()) errors.add(path, "key " + key + " lacks the table's elements" + missing);
    }
  }
  if (!idents.empty()) {
    out.push_back({"", idents_where});
    out.push_back({"【识别码】按末笔和字形取的一个字母：", idents_where});
    for (const auto& [stroke, cells] : idents)
      wrap(out, "  末笔" + pad(stroke, 2) + "  ", cells, 12, idents_where, "   ");
  }
  if (!symbols.empty()) {
    out.push_back({"", symbols_where});
    out.push_back({"【a 键】不放字元，用来输入标点和符号（符号后面是编码）：", symbols_where});
    wrap(out, "  ", symbols, 2, symbols_where, "  ");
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
      wrap(out, pad(codes, 26) + "字元：", words(f[2]), 32, r.where);
      wrap(out, "    笔顺：", words(f[9]), 10, r.where);
      wrap(out, "    " + f[3] + "，末笔" + f[4] + "；", clauses(f[5]), 6, r.where, "");
      continue;
    }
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

// ---- assembling -----------------------------------------------------------

struct Section {
  std::vector<Line> lines;
  std::string source;  // the file that opened the section
};

// Checks one section and returns its text as the reader loads it: no blank
// lines at either end, so the first row shown is text and the last line is
// never scrolled into an empty window.
std::string assemble(int number, Section& s, Errors& errors) {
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
    if (i == 0 && bytes[0] >= '0' && bytes[0] <= '9')
      errors.add(l.where, "a section must not begin with a digit: it would join the section number");
    if (i > 0) text += "\r\n";
    text += bytes;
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
  if (dash == 0 || dash == std::string::npos || dash > 2 || name.size() < 4 ||
      name.compare(name.size() - 4, 4, ".txt") != 0)
    return -1;
  for (size_t i = 0; i < dash; i++)
    if (name[i] < '0' || name[i] > '9') return -1;
  return std::stoi(name.substr(0, dash));
}

}  // namespace

int main(int argc, char** argv) {
  std::string out_path, table_path, layout_path, examples_path;
  std::vector<std::string> sources;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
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
  if (out_path.empty() || (sources.empty() && layout_path.empty() && examples_path.empty()) ||
      (!examples_path.empty() && table_path.empty())) {
    std::fputs(kUsage, stderr);
    return 2;
  }

  Errors errors;
  std::map<int, Section> sections;
  for (const std::string& src : sources) {
    int n = section_of(src);
    if (n < 0) {
      errors.add(src, "a source is named N-<title>.txt with its section number N");
      continue;
    }
    Section& s = sections[n];
    if (!s.source.empty()) {
      errors.add(src, "section " + std::to_string(n) + " already comes from " + s.source);
      continue;
    }
    s.source = src;
    std::vector<std::string> lines;
    if (!read_lines(src, lines, errors)) {
      sections.erase(n);  // its one error is said
      continue;
    }
    for (size_t i = 0; i < lines.size(); i++)
      s.lines.push_back({lines[i], src + ":" + std::to_string(i + 1)});
  }
  auto generated = [&](int n, const std::string& from) -> std::vector<Line>& {
    Section& s = sections[n];
    if (s.source.empty()) s.source = from;
    return s.lines;
  };
  CodeTable table;
  bool have_table = !table_path.empty() && load_table(table_path, table, errors);
  if (!layout_path.empty())
    gen_layout(layout_path, have_table ? &table : nullptr,
               generated(kLayoutSection, layout_path), errors);
  if (!examples_path.empty() && have_table)
    gen_examples(examples_path, table, generated(kExampleSection, examples_path), errors);

  if (!gb2312::available()) {
    std::fputs("mkhelp: no GB 2312 conversion available (iconv)\n", stderr);
    return 1;
  }
  std::string file;
  for (auto& [n, s] : sections) {
    std::string text = assemble(n, s, errors);
    file += "#" + std::to_string(n) + text + "^\r\n";
  }
  if (!errors.list.empty()) {
    for (const std::string& e : errors.list) std::fprintf(stderr, "%s\n", e.c_str());
    std::fprintf(stderr, "mkhelp: %zu error(s); %s not written\n", errors.list.size(),
                 out_path.c_str());
    return 1;
  }
  std::string tmp = out_path + ".tmp";
  std::error_code ec;
  {
    std::ofstream o(tmp, std::ios::binary | std::ios::trunc);
    o.write(file.data(), static_cast<std::streamsize>(file.size()));
    o.close();  // a full disk shows only here
    if (!o) {
      std::fprintf(stderr, "mkhelp: cannot write %s\n", tmp.c_str());
      std::filesystem::remove(tmp, ec);
      return 1;
    }
  }
  std::filesystem::rename(tmp, out_path, ec);
  if (ec) {
    std::fprintf(stderr, "mkhelp: cannot write %s: %s\n", out_path.c_str(), ec.message().c_str());
    return 1;
  }
  return 0;
}
