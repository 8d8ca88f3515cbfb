#include "zlv_tabl.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "zlv_file.h"

uint8_t* table[26];
uint16_t table_len[26];

namespace {

bool is_text(uint8_t b) { return b & 0x80; }

// Pattern bytes up to its terminator, zero-filled to four.
struct Pattern {
  char c[4] = {0, 0, 0, 0};
  explicit Pattern(const char* bm) {
    for (int i = 0; i < 4 && bm[i]; i++) c[i] = bm[i];
  }
};

// Bytes of the entry text that starts at `at` (the 0 behind the section
// ends the run).
size_t text_len(const uint8_t* sec, size_t at) {
  size_t t = at;
  while (is_text(sec[t])) t += 2;
  return t - at;
}

// Calls f(offset) for every unit of the section, in order, whose 16-bit
// little-endian value v has (v & mask) == value, until f returns false.
// Four units are tested at a time; the hits are then taken lowest first.
template <class F>
void each_unit(const uint8_t* sec, size_t len, uint16_t mask, uint16_t value, F f) {
  const uint64_t m = 0x0001000100010001ull * mask, v = 0x0001000100010001ull * value;
  const uint64_t low15 = 0x7FFF7FFF7FFF7FFFull, high = 0x8000800080008000ull;
  size_t off = 0;
  for (; off + 8 <= len; off += 8) {
    uint64_t x;
    std::memcpy(&x, sec + off, 8);
    uint64_t y = (x & m) ^ v;
    uint64_t hits = ~(((y & low15) + low15) | y) & high;  // exact: a lane's bit 15 set iff the lane is 0
    while (hits) {
      if (!f(off + __builtin_ctzll(hits) / 16 * 2)) return;
      hits &= hits - 1;
    }
  }
  for (; off < len; off += 2) {
    uint16_t x = sec[off] | sec[off + 1] << 8;
    if ((x & mask) == value && !f(off)) return;
  }
}

// Unit bytes as read from memory (first byte low) from the 16-bit value
// with the first byte high.
uint16_t as_loaded(uint16_t be) { return uint16_t(be >> 8 | be << 8); }

class Output {
 public:
  Output(char* find, size_t cap) : p_(find), cap_(cap) {}
  // Appends one record; false once a record no longer fits.
  bool put(const uint8_t* text, size_t tl, const char* code = "", size_t cl = 0) {
    if (used_ + tl + cl + 1 > cap_ || n_ == INT16_MAX) return false;
    std::memcpy(p_ + used_, text, tl);
    std::memcpy(p_ + used_ + tl, code, cl);
    used_ += tl + cl;
    p_[used_++] = 0;
    n_++;
    return true;
  }
  int16_t count() const { return n_; }

 private:
  char* p_;
  size_t cap_, used_ = 0;
  int16_t n_ = 0;
};

// Single-character entries of one section whose code matches a wildcard
// pattern in positions 2 to 4, as text-and-code records.
bool wildcard_section(int s, const Pattern& p, Output& out) {
  // Letters and ends must agree exactly; a wildcard needs some letter there.
  uint16_t mask = 0x8000, value = 0;
  for (int j = 0; j < 3; j++) {
    int shift = 10 - 5 * j;
    char c = p.c[j + 1];
    if (c == '/') continue;
    mask |= 31 << shift;
    if (c) value |= (c - 0x60) << shift;
  }
  const uint8_t* sec = table[s];
  bool room = true;
  each_unit(sec, table_len[s], as_loaded(mask), as_loaded(value), [&](size_t at) {
    char work[5] = {char('a' + s), 0, 0, 0, 0};
    AntiChange(sec + at, work + 1);
    for (int j = 1; j < 4; j++)
      if (p.c[j] == '/' && !work[j]) return true;
    if (!is_text(sec[at + 2]) || is_text(sec[at + 4])) return true;
    return room = out.put(sec + at + 2, 2, work, std::strlen(work));
  });
  return room;
}

int section_of(char c) { return c >= 'a' && c <= 'z' ? c - 'a' : -1; }

}  // namespace

std::string zlv_load_bytes(const uint8_t* data, size_t size) {
  std::string why = zlv_file::damage(data, size);
  if (!why.empty()) return why;
  for (int i = 0; i < 26; i++) {
    std::free(table[i]);
    const uint32_t from = zlv_file::offset(data, i), len = zlv_file::offset(data, i + 1) - from;
    uint8_t* block = static_cast<uint8_t*>(std::malloc(len + 4));
    if (!block) dos::fatal("Error:Memory overflow!\n");
    std::memcpy(block, data + from, len);
    std::memset(block + len, 0, 4);
    table[i] = block;
    table_len[i] = uint16_t(len);
  }
  return "";
}

void zlv_load(const char* path) {
  std::string cannot;
  const int fd = dos::open_regular(path, cannot);
  std::FILE* f = fd < 0 ? nullptr : fdopen(fd, "rb");
  if (fd >= 0 && !f) cannot = std::strerror(errno);
  if (!f) dos::fatal_file(path, cannot, "Error:cannot open file %s!\n", path);
  std::fseek(f, 0, SEEK_END);
  long size = std::max(std::ftell(f), 0L);
  std::rewind(f);
  // A file of a size no table has is refused before it is read.
  std::string why = zlv_file::size_damage(size_t(size));
  if (why.empty()) {
    std::vector<uint8_t> data(static_cast<size_t>(size));
    if (std::fread(data.data(), 1, data.size(), f) != data.size())
      dos::fatal("Error:cannot read file %s: %s!\n", path, std::strerror(errno));
    why = zlv_load_bytes(data.data(), data.size());
  }
  if (!why.empty()) dos::fatal("Error:%s is damaged: %s!\n", path, why.c_str());
  std::fclose(f);
}

void zlv_init() {
  const char* found = dos::searchpath("szl.dat");
  zlv_load(found ? found : "szl.dat");
}

int16_t sort_bm(const char* bm) {
  Pattern p(bm);
  int i = 0;
  while (i < 4 && p.c[i] == '/') i++;
  if (i == 4 || p.c[i] == 0) return 0;
  bool more = p.c[1] == '/' || p.c[2] == '/' || p.c[3] == '/';
  if (p.c[0] == '/') return more ? 2 : 1;
  return more ? 4 : 3;
}

int16_t fromZLVtoLM(const char* bm, char* find, size_t cap) {
  switch (sort_bm(bm)) {
    case 1:
    case 2: return fromZLVtoJNM2(bm, find, cap);
    case 3: return fromZLVtoJNM3(bm, find, cap);
    case 4: return fromZLVtoJNM4(bm, find, cap);
    default: return 0;
  }
}

int16_t fromZLVtoJNM2(const char* bm, char* find, size_t cap) {
  Pattern p(bm);
  Output out(find, cap);
  for (int s = 0; s < 26 && wildcard_section(s, p, out); s++) {
  }
  return out.count();
}

int16_t fromZLVtoJNM4(const char* bm, char* find, size_t cap) {
  Pattern p(bm);
  Output out(find, cap);
  int s = section_of(p.c[0]);
  if (s >= 0) wildcard_section(s, p, out);
  return out.count();
}

int16_t fromZLVtoJNM3(const char* bm, char* find, size_t cap) {
  Pattern p(bm);
  Output out(find, cap);
  int s = section_of(p.c[0]);
  if (s < 0) return 0;
  uint8_t key[2];
  zlvchange(p.c + 1, key);
  const uint8_t* sec = table[s];
  each_unit(sec, table_len[s], 0xFFFF, key[0] | key[1] << 8,
            [&](size_t at) { return out.put(sec + at + 2, text_len(sec, at + 2)); });
  return out.count();
}

int16_t fromZLVtoJNM6(const char* bm, char* find, size_t cap) {
  Output out(find, cap);
  int s = section_of(bm[0]);
  if (s < 0) return 0;
  const uint8_t* sec = table[s];
  for (size_t at = 0; at < table_len[s]; at += 2)
    if (!is_text(sec[at]) && !out.put(sec + at + 2, text_len(sec, at + 2))) break;
  return out.count();
}

namespace {

// Calls f(code) for each entry of sections b..z whose whole text is the
// `len` bytes of `word`, in table order, until f returns false.
template <class F>
void EachCode(const char* word, int len, F f) {
  if (len < 0) return;
  const size_t n = size_t(len);
  for (int s = 1; s < 26; s++) {
    const uint8_t* sec = table[s];
    const size_t sl = table_len[s];
    bool more = true;
    auto try_at = [&](size_t at) {  // `at`: first byte of a text
      if (at < 2 || at + n > sl || is_text(sec[at - 2]) || is_text(sec[at + n]) || std::memcmp(sec + at, word, n))
        return true;
      char code[5] = {char('a' + s)};
      AntiChange(sec + at - 2, code + 1);
      code[4] = 0;
      return more = f(code);
    };
    if (n >= 2) {
      // The text's first unit is the word's first two bytes.
      each_unit(sec, sl, 0xFFFF, uint8_t(word[0]) | uint8_t(word[1]) << 8, try_at);
    } else {
      for (size_t at = 2; at + n <= sl && try_at(at); at += 2) {
      }
    }
    if (!more) return;
  }
}

}  // namespace

void fromLMtoZLV(const char* word, int len, char* zlv_str) {
  zlv_str[0] = 0;
  EachCode(word, len, [&](const char* code) {
    std::memcpy(zlv_str, code, 5);
    return false;
  });
}

std::vector<std::string> CodesOf(const char* word, int len) {
  std::vector<std::string> codes;
  EachCode(word, len, [&](const char* code) {
    codes.emplace_back(code);
    return true;
  });
  return codes;
}

void zlvchange(const char* bm, uint8_t* pt) {
  int v[3];
  for (int i = 0; i < 3; i++) v[i] = uint8_t(bm[i]) >= 0x61 ? uint8_t(bm[i]) - 0x60 : 0;
  pt[0] = uint8_t(((v[0] * 4) & 0x7C) | (v[1] >> 3));
  pt[1] = uint8_t(((v[1] * 32) & 0xE0) | v[2]);
}

void AntiChange(const uint8_t* pt, char* bm) {
  int v[3] = {(pt[0] >> 2) & 0x1F, ((pt[0] & 3) * 8) + (pt[1] >> 5), pt[1] & 0x1F};
  for (int i = 0; i < 3; i++) bm[i] = v[i] ? char(v[i] + 0x60) : 0;
}
