// Keys that type texts on a code table, found through `szlc dump` of the
// table, so that tests and benchmarks follow the table wherever it is
// regenerated. Texts are GB 2312 bytes.
#pragma once
#include <map>
#include <string>
#include <vector>

namespace typing {

class Codes {
 public:
  // The table `dat` (default: the bundled build/data/szl.dat) as szlc dumps it.
  explicit Codes(const std::string& dat = ZLV_DATA_DIR "/szl.dat");
  // A key script (as --keys takes it) that commits the character or phrase
  // `gb` from an idle composer: its first code, "." for each page before
  // the one that shows it, then Space or its digit, or nothing when a
  // four-letter code has it alone and commits it by itself. "" when it has
  // no code.
  std::string keys(const std::string& gb) const;
  // The codes of `gb`, in table order (one-letter codes: the keys of an element).
  std::vector<std::string> codes(const std::string& gb) const;
  // The texts of one code, in candidate order.
  const std::vector<std::string>& texts(const std::string& code) const;
  // Every text of two or more characters in sections b to z, by code.
  std::vector<std::string> phrases() const;

 private:
  std::map<std::string, std::vector<std::string>> texts_;  // code -> texts
  std::map<std::string, std::vector<std::string>> codes_;  // text -> codes
};

// The bundled table, dumped once per process.
const Codes& bundled();

// The elements of `gb` in writing order, space separated, as the generator's
// data/zelvan-splits.txt gives them (GB 2312); "" when it has none.
std::string split(const std::string& gb);

std::string utf8(const std::string& gb);
std::string gb(const std::string& utf8);

}  // namespace typing
