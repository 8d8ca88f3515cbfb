/*
 * Loads a code table by running szlc and works out from it which keys commit a given text. The
 * constructor fills two maps from the same lines, one for each direction, and the lookups only
 * read them. Failures to load or convert throw, while a text without a code or a split gives an
 * empty result.
 */
#include "typing.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "gb2312.h"
#include "szlfile.h"

namespace typing {

Codes::Codes(const std::string& dat) {
  std::string cmd = std::string(ZLV_BIN_DIR) + "/szlc dump '" + dat + "'";
  std::FILE* p = popen(cmd.c_str(), "r");
  if (!p) throw std::runtime_error("cannot run " + cmd);
  std::string dump;
  char buf[65536];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) dump.append(buf, n);
  // The exit status is known only after the output is read to its end; checking it here keeps a
  // partial dump from being parsed.
  if (pclose(p) != 0) throw std::runtime_error(cmd + " failed");
  for (size_t at = 0, end; at < dump.size(); at = end + 1) {
    end = dump.find('\n', at);
    if (end == std::string::npos) end = dump.size();
    std::string line = dump.substr(at, end - at);
    size_t tab = line.find('\t');
    if (line.empty() || line[0] == '#' || tab == std::string::npos) continue;
    std::string code = line.substr(0, tab), gb;
    if (!gb2312::from_utf8(line.substr(tab + 1), gb)) throw std::runtime_error("not GB 2312: " + line);
    // Appending keeps the dump's order, on which the choice of the first code and the candidates'
    // digits depend.
    texts_[code].push_back(gb);
    codes_[gb].push_back(code);
  }
}

std::string Codes::keys(const std::string& gb) const {
  const std::vector<std::string> mine = codes(gb);
  if (mine.empty()) return "";
  const std::string& code = mine[0];
  const std::vector<std::string>& list = texts(code);
  if (code.size() == 4 && list.size() == 1) return code;
  // The composer's pages: candidates while their widths (record length + 3)
  // add up to at most 50 columns, the first of a page always.
  std::string keys = code;
  // Ten two-byte characters take 5 columns each and fill a page at 50. The third is chosen with
  // "3" and the tenth with "0"; an eleventh would make 55, so it starts the next page and takes
  // "." and Space. A text too wide for any page still gets one to itself, so the loop moves on.
  for (size_t first = 0, at = 0; at < list.size(); first = at, keys += ".") {
    for (int width = 0; at < list.size(); at++) {
      width += int(list[at].size()) + 3;
      if (at > first && width > 50) break;
      if (list[at] == gb) return keys + (at == first ? std::string(" ") : std::string(1, char('0' + (at - first + 1) % 10)));
    }
  }
  return "";
}

std::vector<std::string> Codes::codes(const std::string& gb) const {
  auto it = codes_.find(gb);
  return it == codes_.end() ? std::vector<std::string>{} : it->second;
}

// The reference points into this object's map, or to a shared empty list, so it must not outlive
// the Codes.
const std::vector<std::string>& Codes::texts(const std::string& code) const {
  static const std::vector<std::string> none;
  auto it = texts_.find(code);
  return it == texts_.end() ? none : it->second;
}

// A character takes two bytes, so more than 2 means a phrase. One with several codes is listed
// once for each.
std::vector<std::string> Codes::phrases() const {
  std::vector<std::string> out;
  for (const auto& [code, list] : texts_)
    for (const std::string& t : list)
      if (code[0] != 'a' && t.size() > 2) out.push_back(t);
  return out;
}

const Codes& bundled() {
  static const Codes codes;
  return codes;
}

std::string split(const std::string& gb) {
  static const std::map<std::string, std::string> splits = [] {
    std::map<std::string, std::string> m;
    std::ifstream in(ZLV_SOURCE_DIR "/data/zelvan-splits.txt", std::ios::binary);
    if (!in) throw std::runtime_error("cannot read data/zelvan-splits.txt");
    // character, full code, short code, elements, ...
    for (std::string line, c, e; std::getline(in, line);) {
      if (line.empty() || line[0] == '#') continue;
      // The elements lie between the third tab and the fourth; without a fourth, the length runs
      // past the end and substr takes the rest of the line. If a character comes twice, its later
      // line wins.
      const size_t t1 = line.find('\t'), t3 = line.find('\t', line.find('\t', t1 + 1) + 1);
      if (t3 == std::string::npos || !gb2312::from_utf8(line.substr(0, t1), c) ||
          !gb2312::from_utf8(line.substr(t3 + 1, line.find('\t', t3 + 1) - t3 - 1), e))
        throw std::runtime_error("not a split line of GB 2312: " + line);
      m[c] = e;
    }
    return m;
  }();
  auto it = splits.find(gb);
  return it == splits.end() ? "" : it->second;
}

// Like gb below, throws instead of returning a partly converted text.
std::string utf8(const std::string& gb) {
  std::string out;
  if (!gb2312::to_utf8(gb, out)) throw std::runtime_error("not GB 2312");
  return out;
}

std::string gb(const std::string& utf8) {
  std::string out;
  if (!gb2312::from_utf8(utf8, out)) throw std::runtime_error("not GB 2312: " + utf8);
  return out;
}

}  // namespace typing
