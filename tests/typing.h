// Keys that type texts on a code table, found through `szlc dump` of the
// table, so that tests follow the table wherever it is regenerated. Texts
// are GB 2312 bytes.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "e2e.h"

namespace typing {

class Codes {
 public:
  // The table `dat` (default: the bundled build/data/szl.dat) as szlc dumps it.
  explicit Codes(const std::string& dat = ZLV_DATA_DIR "/szl.dat");
  // A key script (as --keys takes it) that commits the character or phrase
  // `gb` from an idle composer: a code that shows it on its first page,
  // then Space or its digit, or nothing when a four-letter code has it
  // alone and commits it by itself. "" when no code does.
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

std::string utf8(const std::string& gb);
std::string gb(const std::string& utf8);

// What the screen-text dump shows on pixel row y from column `from` to
// `to` (UTF-8): a space where nothing is drawn, a full-width character
// once for its two columns.
std::string row_text(const std::vector<e2e::Cell>& cells, int y, int from, int to);
// The cell run that covers column `col` of pixel row y, or nullptr.
const e2e::Cell* cell_at(const std::vector<e2e::Cell>& cells, int y, int col);

}  // namespace typing
