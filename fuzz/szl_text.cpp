// The text form of the code table (szlc build): what it takes builds a file
// that the loader and the tools' reader take, and that reads and dumps back
// to the same entries.
#include <string>
#include <vector>

#include "gb2312.h"
#include "szlfile.h"
#include "zlv_file.h"
#include "zlv_tabl.h"

namespace {

bool same(const std::vector<szl::Entry>& a, const std::vector<szl::Entry>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++)
    if (a[i].code != b[i].code || a[i].text != b[i].text) return false;
  return true;
}

// Entries in the order build_dat lays them out: by first letter, stable.
std::vector<szl::Entry> by_section(const std::vector<szl::Entry>& entries) {
  std::vector<szl::Entry> out;
  for (char s = 'a'; s <= 'z'; s++)
    for (const szl::Entry& e : entries)
      if (e.code[0] == s) out.push_back(e);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<szl::Entry> entries;
  std::string error;
  if (!szl::parse_text_data("table.txt", std::string(reinterpret_cast<const char*>(data), size), entries, error))
    return 0;
  const std::vector<uint8_t> dat = szl::build_dat(entries);
  if (!zlv_file::damage(dat.data(), dat.size()).empty()) return 0;  // szlc build refuses a section this long
  if (!zlv_load_bytes(dat.data(), dat.size()).empty()) __builtin_trap();
  std::vector<szl::Entry> back;
  if (!szl::parse_dat("szl.dat", std::string(dat.begin(), dat.end()), back, error)) __builtin_trap();
  if (!same(back, by_section(entries))) __builtin_trap();
  std::string dump;
  for (const szl::Entry& e : back) {
    std::string utf8;
    if (!gb2312::to_utf8(e.text, utf8)) __builtin_trap();
    dump += e.code + "\t" + utf8 + "\n";
  }
  std::vector<szl::Entry> rebuilt;
  if (!szl::parse_text_data("dump.txt", dump, rebuilt, error) || !same(rebuilt, back)) __builtin_trap();
  return 0;
}
