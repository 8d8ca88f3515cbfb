#include "gb2312.h"

#include <iconv.h>

#include <cerrno>
#include <unordered_map>

namespace gb2312 {

namespace {

const iconv_t kNone = reinterpret_cast<iconv_t>(-1);

// Opened once and kept: the program converts a cell at a time.
iconv_t utf8_from_gb() {
  static const iconv_t cd = iconv_open("UTF-8", "GB2312");
  return cd;
}
iconv_t gb_from_utf8() {
  static const iconv_t cd = iconv_open("GB2312", "UTF-8");
  return cd;
}

bool convert(iconv_t cd, std::string_view in, std::string& out) {
  out.clear();
  if (cd == kNone) return false;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  std::string src(in);
  char* ip = src.data();
  size_t il = src.size();
  char buf[256];
  while (il > 0) {
    char* op = buf;
    size_t ol = sizeof buf;
    size_t r = iconv(cd, &ip, &il, &op, &ol);
    out.append(buf, size_t(op - buf));
    if (r == size_t(-1) && errno != E2BIG) return false;
    if (r != size_t(-1) && r > 0) return false;   // an approximated character is no mapping
  }
  return true;
}

}  // namespace

bool from_utf8_by_table(std::string_view utf8, std::string& out) {
  static const std::unordered_map<char32_t, uint16_t> codes = [] {
    std::unordered_map<char32_t, uint16_t> m;
    for (int lead = 0xA1; lead <= 0xFE; ++lead)
      for (int trail = 0xA1; trail <= 0xFE; ++trail)
        if (char32_t u = to_unicode(uint8_t(lead), uint8_t(trail))) m.emplace(u, uint16_t(lead << 8 | trail));
    return m;
  }();
  out.clear();
  for (size_t i = 0; i < utf8.size();) {
    const uint8_t c = uint8_t(utf8[i]);
    const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 0;
    if (n == 0 || i + n > utf8.size()) return false;
    char32_t u = n == 1 ? c : n == 2 ? c & 0x1F : c & 0x0F;
    for (size_t k = 1; k < n; ++k) {
      if ((uint8_t(utf8[i + k]) & 0xC0) != 0x80) return false;
      u = u << 6 | (uint8_t(utf8[i + k]) & 0x3F);
    }
    i += n;
    if (u < 0x80) {
      out += char(u);
      continue;
    }
    auto it = codes.find(u);
    if (it == codes.end()) return false;
    out += char(it->second >> 8);
    out += char(it->second & 0xFF);
  }
  return true;
}

bool to_utf8(std::string_view gb, std::string& out) { return convert(utf8_from_gb(), gb, out); }
bool from_utf8(std::string_view utf8, std::string& out) {
  if (gb_from_utf8() == kNone && utf8_from_gb() != kNone) return from_utf8_by_table(utf8, out);
  return convert(gb_from_utf8(), utf8, out);
}

char32_t to_unicode(uint8_t lead, uint8_t trail) {
  const char pair[2] = {char(lead), char(trail)};
  std::string u;
  if (lead < 0xA1 || !to_utf8(std::string_view(pair, 2), u)) return 0;
  const auto b = [&u](size_t i) { return char32_t(uint8_t(u[i])); };
  if (u.size() == 2) return (b(0) & 0x1F) << 6 | (b(1) & 0x3F);
  if (u.size() == 3) return (b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
  return 0;
}

bool available() { return utf8_from_gb() != kNone; }

}  // namespace gb2312
