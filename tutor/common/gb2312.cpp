#include "gb2312.h"

#include <iconv.h>

#include <cerrno>
#include <mutex>
#include <unordered_map>

namespace gb2312 {

namespace {

const iconv_t kNone = reinterpret_cast<iconv_t>(-1);

// Opened once and kept: the program converts a cell at a time. A converter
// keeps state between calls, so they take turns (the class server converts
// on many threads).
iconv_t utf8_from_gb() {
  static const iconv_t cd = iconv_open("UTF-8", "GB2312");
  return cd;
}
iconv_t gb_from_utf8() {
  static const iconv_t cd = iconv_open("GB2312", "UTF-8");
  return cd;
}
std::mutex g_turns;

bool convert(iconv_t cd, std::string_view in, std::string& out, bool lossy = false) {
  out.clear();
  if (cd == kNone) return false;
  std::lock_guard<std::mutex> turn(g_turns);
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
    if (r == size_t(-1) && errno != E2BIG) {
      if (!lossy) return false;
      out += '?';
      ++ip;
      --il;
    }
    if (r != size_t(-1) && r > 0 && !lossy) return false;   // an approximated character is no mapping
  }
  return true;
}

// UTF-8 to GB 2312 by the decoder's table turned round (made at the first
// call), as convert() does it with iconv.
bool by_table(std::string_view utf8, std::string& out, bool lossy) {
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
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 0;
    char32_t u = n == 1 ? c : n == 2 ? c & 0x1F : c & 0x0F;
    if (i + n > utf8.size()) n = 0;
    for (size_t k = 1; k < n; ++k) {
      if ((uint8_t(utf8[i + k]) & 0xC0) != 0x80) n = 0;
      else u = u << 6 | (uint8_t(utf8[i + k]) & 0x3F);
    }
    auto it = n > 1 ? codes.find(u) : codes.end();
    if (n == 1) {
      out += char(u);
    } else if (it != codes.end()) {
      out += char(it->second >> 8);
      out += char(it->second & 0xFF);
    } else {
      if (!lossy) return false;
      out += '?';
      n = 1;
    }
    i += n;
  }
  return true;
}

// Where iconv cannot encode GB 2312 (the browser's C library only decodes
// it), the table does.
bool encode(std::string_view utf8, std::string& out, bool lossy) {
  if (gb_from_utf8() == kNone && utf8_from_gb() != kNone) return by_table(utf8, out, lossy);
  return convert(gb_from_utf8(), utf8, out, lossy);
}

}  // namespace

bool to_utf8(std::string_view gb, std::string& out) { return convert(utf8_from_gb(), gb, out); }
bool from_utf8(std::string_view utf8, std::string& out) { return encode(utf8, out, false); }
bool from_utf8_by_table(std::string_view utf8, std::string& out) { return by_table(utf8, out, false); }

std::string to_utf8_lossy(std::string_view gb) {
  std::string out;
  convert(utf8_from_gb(), gb, out, true);
  return out;
}
std::string from_utf8_lossy(std::string_view utf8) {
  std::string out;
  encode(utf8, out, true);
  return out;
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
