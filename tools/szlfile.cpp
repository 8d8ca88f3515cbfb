#include "szlfile.h"

#include <cerrno>
#include <cstdio>
#include <sstream>

#include "gb2312.h"
#include "input.h"
#include "zlv_file.h"

namespace szl {
namespace {

using zlv_file::kHeader;
constexpr size_t kMaxPhraseChars = 20;
constexpr size_t kTextLimit = 16 * tool_input::kMiB;  // 35 times the bundled table

// The first UTF-8 sequence of `s` from `i`, for error messages.
std::string utf8_char_at(const std::string& s, size_t i) {
  size_t n = 1;
  unsigned char c = s[i];
  if (c >= 0xF0) n = 4;
  else if (c >= 0xE0) n = 3;
  else if (c >= 0xC0) n = 2;
  return s.substr(i, n);
}

// Finds the first character of a UTF-8 text that is not a full-width
// GB 2312 character; returns its description or "" when all are.
std::string first_bad_char(const std::string& utf8) {
  for (size_t i = 0; i < utf8.size();) {
    std::string ch = utf8_char_at(utf8, i);
    std::string gb;
    if (!gb2312::from_utf8(ch, gb)) return "character '" + ch + "' is outside GB 2312";
    if (gb.size() != 2 || (uint8_t)gb[0] < 0xA1)
      return "half-width character '" + ch + "' (texts hold full-width GB 2312 characters only)";
    i += ch.size();
  }
  return "";
}

void put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  for (int i = 0; i < 4; i++) v[at + i] = uint8_t(x >> (8 * i));
}

}  // namespace


bool parse_text(const std::string& path, std::vector<Entry>& out, std::string& error) {
  std::string data;
  return tool_input::read(path, kTextLimit, data, error) && parse_text_data(path, data, out, error);
}

bool parse_text_data(const std::string& name, const std::string& data, std::vector<Entry>& out,
                     std::string& error) {
  out.clear();
  std::istringstream in(data);
  std::string line;
  for (int lineno = 1; std::getline(in, line); lineno++) {
    auto fail = [&](const std::string& why) {
      error = name + ":" + std::to_string(lineno) + ": " + why;
      return false;
    };
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    size_t tab = line.find('\t');
    if (tab == std::string::npos) return fail("missing tab between code and text");
    Entry e;
    e.code = line.substr(0, tab);
    std::string text = line.substr(tab + 1);
    if (e.code.empty() || e.code.size() > 4)
      return fail("bad code '" + e.code + "' (1 to 4 lower-case letters)");
    for (char c : e.code)
      if (c < 'a' || c > 'z') return fail("bad code '" + e.code + "' (1 to 4 lower-case letters)");
    if (text.empty()) return fail("empty text for code '" + e.code + "'");
    std::string bad = first_bad_char(text);
    if (!bad.empty()) return fail(bad);
    gb2312::from_utf8(text, e.text);
    if (e.text.size() / 2 > kMaxPhraseChars)
      return fail("phrase of " + std::to_string(e.text.size() / 2) + " characters (at most " +
                  std::to_string(kMaxPhraseChars) + ")");
    out.push_back(std::move(e));
  }
  return true;
}

bool read_dat(const std::string& path, std::vector<Entry>& out, std::string& error) {
  std::string data;
  return tool_input::read(path, zlv_file::kMaxSize, data, error) && parse_dat(path, data, out, error);
}

bool parse_dat(const std::string& name, const std::string& data, std::vector<Entry>& out,
               std::string& error) {
  const uint8_t* d = reinterpret_cast<const uint8_t*>(data.data());
  auto fail = [&](const std::string& why) {
    error = name + " is damaged: " + why;
    return false;
  };
  if (std::string why = zlv_file::damage(d, data.size()); !why.empty()) return fail(why);
  // Laid out as build_dat lays it out, so that the entries build the same file.
  const uint32_t first = zlv_file::offset(d, 0), end = zlv_file::offset(d, 26);
  if (first != kHeader) return fail(std::to_string(first - kHeader) + " bytes between the offset table and section a");
  if (end != data.size()) return fail(std::to_string(data.size() - end) + " bytes behind the last section");
  out.clear();
  for (int s = 0; s < 26; s++) {
    const uint32_t from = zlv_file::offset(d, s), to = zlv_file::offset(d, s + 1);
    const std::string sec(1, char('a' + s));
    auto where = [&](uint32_t p) { return "section " + sec + " offset " + std::to_string(p - from); };
    uint32_t entry_at = 0;
    auto without_text = [&] { return out.size() && out.back().code[0] == sec[0] && out.back().text.empty(); };
    for (uint32_t p = from; p < to; p += 2) {
      uint8_t hi = d[p], lo = d[p + 1];
      if (hi & 0x80) {
        if (out.empty() || out.back().code[0] != sec[0]) return fail(where(p) + ": text before the first code");
        out.back().text += char(hi);
        out.back().text += char(lo);
        continue;
      }
      if (without_text()) return fail(where(entry_at) + " (code " + out.back().code + "): an entry without text");
      int v[3] = {hi >> 2, (hi & 3) << 3 | lo >> 5, lo & 31};
      Entry e;
      e.code = sec;
      for (int i = 0; i < 3; i++) {
        if (v[i] > 26 || (v[i] && e.code.size() != size_t(i + 1))) return fail(where(p) + ": malformed code unit");
        if (v[i]) e.code += char('a' + v[i] - 1);
      }
      out.push_back(e);
      entry_at = p;
    }
    if (without_text()) return fail(where(entry_at) + " (code " + out.back().code + "): an entry without text");
  }
  return true;
}

std::vector<uint8_t> build_dat(const std::vector<Entry>& entries) {
  std::vector<uint8_t> d(kHeader, 0);
  for (int s = 0; s < 26; s++) {
    put32(d, 4 * s, d.size());
    for (const Entry& e : entries) {
      if (e.code.empty() || e.code[0] != 'a' + s) continue;
      int v[3] = {0, 0, 0};
      for (size_t i = 1; i < e.code.size() && i < 4; i++) v[i - 1] = e.code[i] - 'a' + 1;
      d.push_back(uint8_t(v[0] << 2 | v[1] >> 3));
      d.push_back(uint8_t((v[1] & 7) << 5 | v[2]));
      d.insert(d.end(), e.text.begin(), e.text.end());
    }
  }
  put32(d, 4 * 26, d.size());
  return d;
}

std::string oversized_section(const std::vector<uint8_t>& dat) {
  for (int s = 0; s < 26; s++) {
    uint32_t len = zlv_file::offset(dat.data(), s + 1) - zlv_file::offset(dat.data(), s);
    if (len >= zlv_file::kSectionLimit)
      return "section " + std::string(1, char('a' + s)) + " would be " + std::to_string(len) +
             " bytes (the limit is " + std::to_string(zlv_file::kSectionLimit - 1) + ")";
  }
  return "";
}

}  // namespace szl
