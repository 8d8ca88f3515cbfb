// The layout of the code table file "szl.dat": 27 little-endian 32-bit
// offsets (where the sections of the first letters a..z begin, and where z
// ends), then the sections. The program's loader and the tools that read the
// file share it, so that they refuse the same files in the same words.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace zlv_file {

constexpr size_t kHeader = 27 * 4;
constexpr size_t kSectionLimit = 65532;                      // a section is shorter
constexpr size_t kMaxSize = kHeader + 26 * (kSectionLimit - 2);  // all sections full

inline uint32_t offset(const uint8_t* data, int i) {
  const uint8_t* p = data + 4 * i;
  return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
}

// Why a file of `size` bytes cannot be a code table, or "".
inline std::string size_damage(size_t size) {
  if (size < kHeader) return std::to_string(size) + " bytes, shorter than its offset table";
  if (size > kMaxSize)
    return std::to_string(size) + " bytes, more than a code table holds (" + std::to_string(kMaxSize) + ")";
  return "";
}

// Why `size` bytes cannot be loaded as a code table, or "" when they can:
// every section lies behind the offset table and inside the file, in order,
// of an even length below kSectionLimit.
inline std::string damage(const uint8_t* data, size_t size) {
  if (std::string why = size_damage(size); !why.empty()) return why;
  for (int i = 0; i < 26; i++) {
    const std::string section = std::string("section ") + char('a' + i);
    const uint32_t from = offset(data, i), to = offset(data, i + 1);
    if (from < kHeader) return section + " begins inside the offset table";
    if (from > size || to > size) return section + " lies past the end of the file";
    if (to < from) return section + " ends before it begins";
    if ((to - from) % 2) return section + " has an odd length";
    if (to - from >= kSectionLimit) return section + " is too long (65532 bytes or more)";
  }
  return "";
}

}  // namespace zlv_file
