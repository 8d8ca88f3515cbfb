#include "splits.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/dos.h"

namespace {

constexpr size_t kPlaces = 94 * 94;
// A real file is some 70 KB; more than this is no split file.
constexpr size_t kMaxBytes = 1 << 20;
// Elements of one character at most (the generator's longest splits, into
// strokes, have some 20).
constexpr size_t kMaxElements = 32;

struct Splits {
  bool read = false;
  std::vector<std::string> of = std::vector<std::string>(kPlaces);
};
Splits& S() {
  static Splits s;
  return s;
}

bool FullWidth(uint8_t c) { return c >= 0xA1 && c <= 0xFE; }

// "元 元 元": full-width characters with single spaces between.
bool Elements(const char* p, size_t n) {
  if (n < 2 || n > 3 * kMaxElements - 1 || n % 3 != 2) return false;
  for (size_t i = 0; i < n; i += 3)
    if (!FullWidth(uint8_t(p[i])) || !FullWidth(uint8_t(p[i + 1])) || (i + 2 < n && p[i + 2] != ' ')) return false;
  return true;
}

}  // namespace

void LoadSplits(const char* data, size_t size) {
  Splits& s = S();
  s.read = true;
  s.of.assign(kPlaces, std::string());
  for (size_t at = 0; at < size;) {
    size_t end = at;
    while (end < size && data[end] != '\n') ++end;
    size_t n = end - at;
    if (n && data[at + n - 1] == '\r') --n;
    const char* line = data + at;
    if (n >= 5 && FullWidth(uint8_t(line[0])) && FullWidth(uint8_t(line[1])) && line[2] == '\t' &&
        Elements(line + 3, n - 3))
      s.of[size_t(uint8_t(line[0]) - 0xA1) * 94 + size_t(uint8_t(line[1]) - 0xA1)].assign(line + 3, n - 3);
    at = end + 1;
  }
}

const std::string& SplitOf(const std::string& gb) {
  Splits& s = S();
  if (!s.read) {
    std::string bytes, why;
    if (std::FILE* f = dos::open_text(dos::data_path("zlvsplit.txt"), kMaxBytes + 1, why)) {
      char buf[65536];
      for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.append(buf, n);
      std::fclose(f);
    }
    if (bytes.size() > kMaxBytes) bytes.clear();
    LoadSplits(bytes.data(), bytes.size());
  }
  static const std::string none;
  if (gb.size() != 2 || !FullWidth(uint8_t(gb[0])) || !FullWidth(uint8_t(gb[1]))) return none;
  return s.of[size_t(uint8_t(gb[0]) - 0xA1) * 94 + size_t(uint8_t(gb[1]) - 0xA1)];
}
