// End-to-end helper: runs the real build/bin/tutor headless in a fresh
// working directory and gives back what a learner would have seen.
//
//   e2e::Run run;                        // fresh, empty directory under ZLV_TEST_TMP
//   run.copy_data("help.hlp");           // a file of ZLV_DATA_DIR into the directory
//   run.write("user.tst", bytes);        // or any file of your own
//   e2e::Result r = run.tutor("vga", "x<Esc>", {"--coreleft", "1000"});
//   r.status, r.out, r.err               // exit status, stdout, stderr
//   r.cells                              // the screen-text dump, parsed
//   r.find("按任意键")                    // first cell whose text contains it
//   r.shot.colour(x, y)                  // screenshot pixel as colour 0..15
//
// By default PATH is ZLV_DATA_DIR alone, so the font and the code table are
// found along PATH as on a learner's machine; set `run.path` to change it
// ("" = no PATH at all). The dump and the screenshot are written at the end
// of the run (also when the key script runs out, status 3).
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "zlv_testing.h"

namespace e2e {

// A PNG as 8-bit RGB.
struct Png {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  bool ok() const { return width > 0; }
  // The colour index 0..15 of the standard palette, -1 for another colour
  // or outside the picture.
  int colour(int x, int y) const;
};
Png read_png(const std::string& path);

// One line of the screen-text dump: a run of adjacent cells of one colour.
struct Cell {
  int y = 0;                      // pixel row of the cells' top
  int col = 0;                    // column from 1, 8 pixels each
  int colour = 0, background = 0;
  std::string text;               // UTF-8
};
// Parses the dump; lines that are not cell lines are skipped.
std::vector<Cell> parse_dump(const std::string& dump);

struct Result {
  int status = -1;                // exit status; 128 + signal when killed
  std::string out, err;
  std::string dump;               // the dump file as written
  std::vector<Cell> cells;
  Png shot;
  // First cell whose text contains `utf8`, or nullptr.
  const Cell* find(const std::string& utf8) const;
};

class Run {
 public:
  // A fresh directory ZLV_TEST_TMP/<current test name>-<n>, emptied first.
  Run();
  const std::string& dir() const { return dir_; }
  std::string path = ZLV_DATA_DIR;
  // The file-size limit of the run (RLIMIT_FSIZE, bytes); -1 for none. The
  // screenshot and the dump are left out then (pass them in `extra`).
  long long file_size_limit = -1;

  void copy_data(const std::string& name) const;
  void write(const std::string& name, const std::string& bytes) const;
  std::string read(const std::string& name) const;   // "" when absent
  bool exists(const std::string& name) const;

  // tutor --headless --display D --keys K --dump-text ... --screenshot ... EXTRA
  Result tutor(const std::string& display, const std::string& keys,
               const std::vector<std::string>& extra = {}) const;

 private:
  std::string dir_;
};

using zlv_testing::read_file;

// Golden files live in tests/golden/. On a mismatch the actual file is
// written beside the expected one as NAME.actual (PNG: NAME.actual.png) and
// both are named in the failure. With UPDATE_GOLDEN=1 in the environment the
// golden file is rewritten instead and the check passes.
//   EXPECT_TRUE(e2e::matches_golden("title-vga.txt", r.dump));
//   EXPECT_TRUE(e2e::matches_golden_png("menu-vga.png", r.shot));
::testing::AssertionResult matches_golden(const std::string& name, const std::string& actual);
::testing::AssertionResult matches_golden_png(const std::string& name, const Png& actual);
bool write_png(const std::string& path, const Png& png);

}  // namespace e2e
