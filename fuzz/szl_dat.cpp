// szl.dat: the program's loader and every lookup on what it loads, each
// writing into a heap buffer of exactly the size it is given; and the tools'
// reader, which takes only what the loader takes and builds it back unchanged.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "szlfile.h"
#include "zlv_tabl.h"

namespace {

using Search = int16_t (*)(const char*, char*, size_t);
constexpr Search kSearches[] = {fromZLVtoLM, fromZLVtoJNM2, fromZLVtoJNM3, fromZLVtoJNM4, fromZLVtoJNM6};

// Every pattern kind: letters, the wildcard in each place, short and long.
const char* const kPatterns[] = {"a",   "b",   "z",   "ab",   "zz",   "abc",  "zzzz", "a/",  "/a",  "//",
                                 "b//", "/b/", "//b", "b/b/", "////", "/",    "bcd/", "m/n", "a//z", ""};

// Bytes the records of a result take.
size_t used(const char* buf, int n) {
  size_t at = 0;
  for (int i = 0; i < n; i++) at += std::strlen(buf + at) + 1;
  return at;
}

void search_into_exact_buffers(Search f, const char* pattern) {
  auto full = std::make_unique<char[]>(ZLV_LIST_SIZE);
  const size_t need = used(full.get(), f(pattern, full.get(), ZLV_LIST_SIZE));
  if (need == 0) return;
  auto cut = std::make_unique<char[]>(need - 1);  // one byte short: the last record is left out
  if (used(cut.get(), f(pattern, cut.get(), need - 1)) > need - 1) __builtin_trap();
}

void reverse_lookups(const uint8_t* data, size_t size) {
  for (size_t k = 0; k < 8 && size; k++) {
    const size_t len = 1 + k % 4, at = (k * 7919) % size;
    if (at + len > size) continue;
    auto word = std::make_unique<char[]>(len);
    std::memcpy(word.get(), data + at, len);
    char code[5];
    fromLMtoZLV(word.get(), int(len), code);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string loader_says = zlv_load_bytes(data, size);
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::vector<szl::Entry> entries;
  std::string error;
  if (szl::parse_dat("szl.dat", bytes, entries, error)) {
    if (!loader_says.empty()) __builtin_trap();
    const std::vector<uint8_t> again = szl::build_dat(entries);
    if (again.size() != size || std::memcmp(again.data(), data, size) != 0) __builtin_trap();
  }
  if (!loader_says.empty()) return 0;
  for (const char* p : kPatterns)
    for (Search f : kSearches) search_into_exact_buffers(f, p);
  reverse_lookups(data, size);
  return 0;
}
