/*
 * Turns menu items, snapshots and scores into key-script text and record bytes, and turns what a
 * run leaves behind into values a test can compare. Nav carries the menu's state from one call to
 * the next, so its keys must be sent in the order they were made. Snap and Shot name files in the
 * run's output directory, which SnapText and ShotPng read by the same name once the run has
 * written them.
 */
#include "shell_e2e.h"

#include <cstdint>
#include <cstring>

namespace shell {

const Display kDisplays[4] = {
    {"cga", 640, 200}, {"ega", 640, 350}, {"hercules", 720, 348}, {"vga", 640, 480}};

std::string DisplayName(const ::testing::TestParamInfo<Display>& info) { return info.param.name; }

namespace {

// Entries under each heading. The last has none, and Go returns before its 0 could serve as a
// modulus.
constexpr int kEntries[7] = {7, 4, 2, 6, 2, 2, 0};
// Item numbers by heading and entry, as the bar lists them.
constexpr int kItems[6][7] = {{1, 2, 3, 4, 5, 6, 7}, {8, 9, 10, 23}, {11, 12},
                              {13, 14, 15, 16, 17, 24}, {18, 19}, {20, 21}};

}  // namespace

std::string Keys(std::initializer_list<std::string> parts) {
  std::string keys;
  for (const std::string& p : parts) keys += p;
  return keys;
}

// An item not in the table leaves head at 6, the heading without a pull-down. On a fresh Nav,
// Go(10) gives right, down to open, two downs and Enter; Go(8) next finds the pull-down open at
// entry 2 and wraps round through 3 to 0 with two downs.
std::string Nav::Go(int item) {
  int head = 6, entry = 0;
  for (int h = 0; h < 6; ++h)
    for (int e = 0; e < kEntries[h]; ++e)
      if (kItems[h][e] == item) head = h, entry = e;
  std::string keys;
  for (; head_ != head; head_ = (head_ + 1) % 7) keys += "<right>";
  if (head == 6) return keys + "<enter>";
  if (!open_) keys += "<down>";
  open_ = true;
  for (; selected_[head] != entry; selected_[head] = (selected_[head] + 1) % kEntries[head]) keys += "<down>";
  return keys + "<enter>";
}

std::string Nav::Esc() {
  open_ = false;
  return "<esc>";
}

std::string Padded(const std::string& gb_name) {
  std::string s = gb_name;
  // Cuts a longer name too, which keeps the scores at byte 21.
  s.resize(20, ' ');
  return s;
}

std::string Record(const std::string& gb_name, int zylx, int dzlx, int czlx, int zhcs, int zycs) {
  std::string r = Padded(gb_name);
  r += '\0';
  for (int v : {zylx, dzlx, czlx, zhcs, zycs}) {
    // Low byte first: 300 is stored as 2C 01.
    r += char(v & 0xFF);
    r += char((v >> 8) & 0xFF);
  }
  return r;
}

std::vector<Rec> Records(const std::string& bytes) {
  std::vector<Rec> out;
  // A tail shorter than a whole record is ignored. Names keep their padding blanks.
  for (size_t at = 0; at + 31 <= bytes.size(); at += 31) {
    Rec r;
    r.name = std::string(bytes.c_str() + at, strnlen(bytes.c_str() + at, 21));
    for (int k = 0; k < 5; ++k)
      r.score[k] = int16_t(uint8_t(bytes[at + 21 + 2 * k]) | uint8_t(bytes[at + 22 + 2 * k]) << 8);
    out.push_back(r);
  }
  return out;
}

std::string Snap(const e2e::Run& run, const std::string& name) { return "<text:" + run.dir() + ".out/" + name + ">"; }
std::string SnapText(const e2e::Run& run, const std::string& name) {
  return e2e::read_file(run.dir() + ".out/" + name);
}
std::string Shot(const e2e::Run& run, const std::string& name) {
  return "<shot:" + run.dir() + ".out/" + name + ".png>";
}
e2e::Png ShotPng(const e2e::Run& run, const std::string& name) {
  return e2e::read_png(run.dir() + ".out/" + name + ".png");
}

std::vector<e2e::Cell> Cells(const std::string& dump) { return e2e::parse_dump(dump); }

const e2e::Cell* At(const std::vector<e2e::Cell>& cells, int y, int col) {
  for (const e2e::Cell& c : cells)
    if (c.y == y && c.col == col) return &c;
  return nullptr;
}

bool Has(const std::string& dump, const std::string& utf8) { return dump.find(utf8) != std::string::npos; }

// Rows are 18 pixels apart, so the last of the six on cga is at 54 + 5 * 18 = 144. Any other
// display name gets the vga window.
std::vector<std::string> ReaderRows(const std::string& dump, const std::string& display) {
  struct Area {
    int left, y, rows;
  };
  const Area a = display == "cga" ? Area{3, 54, 6}
                 : display == "ega" ? Area{3, 58, 14}
                 : display == "hercules" ? Area{8, 56, 14}
                 : Area{3, 59, 20};
  // Must outlive the loop, as At returns pointers into it.
  const auto cells = Cells(dump);
  std::vector<std::string> rows;
  for (int i = 0; i < a.rows; ++i) {
    const e2e::Cell* c = At(cells, a.y + 18 * i, a.left);
    rows.push_back(c ? c->text : "?");
  }
  return rows;
}

}  // namespace shell
