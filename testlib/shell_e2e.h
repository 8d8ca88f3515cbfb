// Helpers for the end-to-end tests of the tutor's shell: the four displays,
// key scripts that reach menu items, and the records of user.tst. Keys that
// type Chinese come from typing.h.
#pragma once
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "e2e.h"

namespace shell {

struct Display {
  const char* name;
  int width, height;
};
extern const Display kDisplays[4];
inline void PrintTo(const Display& d, std::ostream* os) { *os << d.name; }
std::string DisplayName(const ::testing::TestParamInfo<Display>& info);

// Concatenates in order: the parts of a key script that use a Nav must be
// evaluated left to right, which `a + b + c` does not promise.
std::string Keys(std::initializer_list<std::string> parts);

// Keys that walk the menu bar from a given state to an item (1 to 24) and
// choose it, keeping track of what the menu remembers.
class Nav {
 public:
  std::string Go(int item);
  // Esc with a pull-down open: it closes.
  std::string Esc();

 private:
  int head_ = 0;
  bool open_ = false;
  int selected_[7] = {};
};

struct Rec {
  std::string name;          // the 21 bytes up to the first 0, GB 2312
  int score[5];              // zylx, dzlx, czlx, zhcs, zycs
};
// One 31-byte record: the name's bytes (GB 2312) padded with blanks to 20,
// a 0, then the scores little-endian.
std::string Record(const std::string& gb_name, int zylx = 0, int dzlx = 0, int czlx = 0, int zhcs = 0,
                   int zycs = 0);
std::vector<Rec> Records(const std::string& bytes);
// A name as the program stores it: padded with blanks to 20 bytes.
std::string Padded(const std::string& gb_name);

// A mid-run dump of the screen text into the run's output directory, and
// reading it back.
std::string Snap(const e2e::Run& run, const std::string& name);
std::string SnapText(const e2e::Run& run, const std::string& name);
std::string Shot(const e2e::Run& run, const std::string& name);
e2e::Png ShotPng(const e2e::Run& run, const std::string& name);

// Cells of a dump with a given colour pair, and the first cell at a pixel row.
std::vector<e2e::Cell> Cells(const std::string& dump);
const e2e::Cell* At(const std::vector<e2e::Cell>& cells, int y, int col);
bool Has(const std::string& dump, const std::string& utf8);

// The rows of the reader's window in a dump, on a display ("?" for a row
// that is not there).
std::vector<std::string> ReaderRows(const std::string& dump, const std::string& display);

}  // namespace shell
