// mktext: builds "testtext.txt", the articles of the comprehensive test,
// from UTF-8 sources, one article a file.
//
// The file is "$N" (the number of articles) and then every article as "#n",
// its text in GB 2312 with CR LF line ends, and "^". Every character must be
// one a learner can type in the test, so that no article can get stuck.
#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "gb2312.h"
#include "szlfile.h"

namespace {

constexpr size_t kArticleBytes = 20000;  // the test loads no more than this

const char kUsage[] =
    "usage: mktext -o OUT --table TABLE SOURCE...\n"
    "\n"
    "Builds the articles file OUT of the tutor's comprehensive test: \"$N\" with\n"
    "the number of articles, then each SOURCE in the order given as article\n"
    "\"#n\" (n from 0): its text in GB 2312 with CR LF line ends, then \"^\".\n"
    "A SOURCE is a UTF-8 text; blank lines at its ends and blanks at the ends of\n"
    "its lines are dropped.\n"
    "  --table TABLE  code table in text form (code<TAB>text): every full-width\n"
    "                 character of an article needs a code of its own there\n"
    "Fails, writing nothing, when an article is empty, is over 20000 bytes,\n"
    "begins with a digit (it would join the article number) or holds a character\n"
    "a learner cannot type: '#' or '^', a character outside GB 2312, a full-width\n"
    "character without a code, a lower-case letter or '/' (code keys), a tab or\n"
    "another control character. Each error names FILE:LINE.\n";

std::vector<std::string> errors;

void error(const std::string& where, const std::string& what) { errors.push_back(where + ": " + what); }

// The UTF-8 character that starts at s[i]; "" when it is malformed.
std::string char_at(const std::string& s, size_t i) {
  unsigned char c = s[i];
  size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  if (n == 0 || i + n > s.size()) return "";
  for (size_t k = 1; k < n; k++)
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return "";
  return s.substr(i, n);
}

// Why a learner cannot type the ASCII byte c in the test, or "".
std::string ascii_fault(unsigned char c) {
  if (c == '#' || c == '^') return "would be read as an article mark";
  if (c < 0x20 || c == 0x7F) return "is a control character (a tab?) that no key types";
  if ((c >= 'a' && c <= 'z') || c == '/') return "is a code key, which the input method takes";
  return "";
}

// The article's text in GB 2312, lines joined by CR LF; errors are noted.
std::string article(const std::string& path, const std::set<std::string>& typable) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error(path, "cannot read");
    return "";
  }
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) {
    while (!l.empty() && (l.back() == '\r' || l.back() == ' ')) l.pop_back();
    lines.push_back(l);
  }
  size_t first = 0, end = lines.size();
  while (first < end && lines[first].empty()) first++;
  while (end > first && lines[end - 1].empty()) end--;
  if (first == end) error(path, "has no text");

  std::string text;
  bool too_long = false;
  for (size_t i = first; i < end; i++) {
    const std::string where = path + ":" + std::to_string(i + 1);
    std::string gb;
    for (size_t at = 0; at < lines[i].size();) {
      std::string ch = char_at(lines[i], at), bytes;
      if (ch.empty()) {
        error(where, "malformed UTF-8");
        break;
      }
      at += ch.size();
      if (!gb2312::from_utf8(ch, bytes) || bytes.empty()) {
        error(where, "'" + ch + "' is not a GB 2312 character");
      } else if (bytes.size() == 1) {
        std::string fault = ascii_fault(bytes[0]);
        if (!fault.empty()) error(where, "'" + ch + "' " + fault);
      } else if (!typable.count(bytes)) {
        error(where, "'" + ch + "' has no code in the table");
      }
      gb += bytes;
    }
    if (i == first && !gb.empty() && gb[0] >= '0' && gb[0] <= '9')
      error(where, "an article must not begin with a digit: it would join the article number");
    if (i > first) text += "\r\n";
    text += gb;
    if (text.size() > kArticleBytes && !too_long) {
      error(where, "the article passes " + std::to_string(kArticleBytes) + " bytes here");
      too_long = true;
    }
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  errors.clear();
  std::string out_path, table_path;
  std::vector<std::string> sources;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (a == "-o" || a == "--table") {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "mktext: %s needs a value\n%s", a.c_str(), kUsage);
        return 2;
      }
      (a == "-o" ? out_path : table_path) = argv[++i];
    } else if (!a.empty() && a[0] == '-') {
      std::fprintf(stderr, "mktext: unknown option %s\n%s", a.c_str(), kUsage);
      return 2;
    } else {
      sources.push_back(a);
    }
  }
  if (out_path.empty() || table_path.empty() || sources.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }

  std::vector<szl::Entry> entries;
  std::string why;
  if (!szl::parse_text(table_path, entries, why)) {
    std::fprintf(stderr, "%s\n", why.c_str());
    return 1;
  }
  std::set<std::string> typable;  // GB 2312 characters with a code of their own
  for (const szl::Entry& e : entries)
    if (e.text.size() == 2) typable.insert(e.text);

  std::string file = "$" + std::to_string(sources.size()) + "\r\n";
  for (size_t n = 0; n < sources.size(); n++)
    file += "#" + std::to_string(n) + article(sources[n], typable) + "^\r\n";
  if (!errors.empty()) {
    for (const std::string& e : errors) std::fprintf(stderr, "%s\n", e.c_str());
    std::fprintf(stderr, "mktext: %zu error(s); %s not written\n", errors.size(), out_path.c_str());
    return 1;
  }
  std::string tmp = out_path + ".tmp";
  std::ofstream o(tmp, std::ios::binary | std::ios::trunc);
  o.write(file.data(), std::streamsize(file.size()));
  o.close();
  if (!o || std::rename(tmp.c_str(), out_path.c_str()) != 0) {
    std::fprintf(stderr, "mktext: cannot write %s\n", out_path.c_str());
    return 1;
  }
  return 0;
}
