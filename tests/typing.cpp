/*
 * Reads the output of szlc dump into two maps, code to texts and text to codes, and finds key
 * scripts in them. The constructor fills both in one pass and the lookups only read them, so
 * candidates and codes keep the order of the dump. The free functions convert encodings or work
 * out which columns of a pixel row each character covers.
 */
#include "typing.h"

#include <cstdio>
#include <stdexcept>

#include "szlfile.h"

namespace typing {

Codes::Codes(const std::string& dat) {
  std::string cmd = std::string(ZLV_BIN_DIR) + "/szlc dump '" + dat + "'";
  std::FILE* p = popen(cmd.c_str(), "r");
  if (!p) throw std::runtime_error("cannot run " + cmd);
  std::string dump;
  char buf[65536];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) dump.append(buf, n);
  // popen succeeds once the shell starts, so a missing or failing szlc shows only here, in the
  // exit status.
  if (pclose(p) != 0) throw std::runtime_error(cmd + " failed");
  for (size_t at = 0, end; at < dump.size(); at = end + 1) {
    end = dump.find('\n', at);
    if (end == std::string::npos) end = dump.size();
    std::string line = dump.substr(at, end - at);
    size_t tab = line.find('\t');
    if (line.empty() || line[0] == '#' || tab == std::string::npos) continue;
    std::string code = line.substr(0, tab), gb;
    if (!szl::utf8_to_gb(line.substr(tab + 1), gb)) throw std::runtime_error("not GB 2312: " + line);
    texts_[code].push_back(gb);
    codes_[gb].push_back(code);
  }
}

std::string Codes::keys(const std::string& gb) const {
  for (const std::string& code : codes(gb)) {
    const std::vector<std::string>& list = texts(code);
    // The composer's first page: candidates while their widths (record
    // length + 3) add up to at most 50 columns.
    int width = 0;
    for (size_t rank = 0; rank < list.size() && rank < 10; rank++) {
      width += int(list[rank].size()) + 3;
      // Four-byte texts take 7 columns each: seven make 49 and fit, the eighth makes 56 and ends
      // the search under this code. The first candidate passes however wide it is.
      if (rank > 0 && width > 50) break;
      if (list[rank] != gb) continue;
      if (code.size() == 4 && list.size() == 1) return code;
      // Rank 1 is picked with 2, rank 9 with 0.
      return code + (rank == 0 ? std::string(" ") : std::string(1, char('0' + (rank + 1) % 10)));
    }
  }
  return "";
}

std::vector<std::string> Codes::codes(const std::string& gb) const {
  auto it = codes_.find(gb);
  return it == codes_.end() ? std::vector<std::string>{} : it->second;
}

const std::vector<std::string>& Codes::texts(const std::string& code) const {
  // Static, so that the reference returned for an unknown code stays valid.
  static const std::vector<std::string> none;
  auto it = texts_.find(code);
  return it == texts_.end() ? none : it->second;
}

std::vector<std::string> Codes::phrases() const {
  std::vector<std::string> out;
  // A text with several codes comes out once for each.
  for (const auto& [code, list] : texts_)
    for (const std::string& t : list)
      if (code[0] != 'a' && t.size() > 2) out.push_back(t);
  return out;
}

const Codes& bundled() {
  static const Codes codes;
  return codes;
}

std::string utf8(const std::string& gb) {
  std::string out;
  if (!szl::gb_to_utf8(gb, out)) throw std::runtime_error("not GB 2312");
  return out;
}

std::string gb(const std::string& utf8) {
  std::string out;
  if (!szl::utf8_to_gb(utf8, out)) throw std::runtime_error("not GB 2312: " + utf8);
  return out;
}

namespace {

// The characters of a cell's text with the columns each takes: an ASCII
// character one, a GB 2312 one two.
template <class F>
void each_char(const std::string& text, F f) {
  for (size_t i = 0; i < text.size();) {
    unsigned char c = text[i];
    // The lead byte gives the length: 0xE4 starts three bytes, drawn two columns wide.
    size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    f(text.substr(i, n), n == 1 ? 1 : 2);
    i += n;
  }
}

}  // namespace

std::string row_text(const std::vector<e2e::Cell>& cells, int y, int from, int to) {
  std::vector<std::string> col(to + 2, " ");
  for (const e2e::Cell& c : cells) {
    if (c.y != y) continue;
    int at = c.col;
    each_char(c.text, [&](const std::string& ch, int width) {
      if (at >= from && at <= to) col[at] = ch;
      // Emptied, or the default space would follow the character. One that starts just left of
      // `from` leaves only this empty half, so the result is a column short.
      if (width == 2 && at + 1 <= to) col[at + 1] = "";
      at += width;
    });
  }
  std::string out;
  for (int i = from; i <= to; i++) out += col[i];
  return out;
}

// The first matching run in list order wins, and the pointer is good only while `cells` is
// unchanged.
const e2e::Cell* cell_at(const std::vector<e2e::Cell>& cells, int y, int col) {
  for (const e2e::Cell& c : cells) {
    if (c.y != y) continue;
    int width = 0;
    each_char(c.text, [&](const std::string&, int w) { width += w; });
    if (col >= c.col && col < c.col + width) return &c;
  }
  return nullptr;
}

}  // namespace typing
