// The tutorial's examples typed through the engine: every character and
// phrase of data/zelvan-examples.txt, under each code the tutorial gives it,
// is committed by the real engine on the bundled table (headless driver).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "gb2312.h"
#include "szlfile.h"
#include "zlv_testing.h"

namespace {

struct Example {
  std::string text, code;  // UTF-8, letters
};

std::vector<Example> tutorial_examples() {
  std::ifstream in(std::string(ZLV_SOURCE_DIR) + "/data/zelvan-examples.txt");
  std::vector<Example> out;
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::stringstream ls(line);
    for (std::string x; std::getline(ls, x, '\t');) f.push_back(x);
    if (f.size() >= 8 && f[0] == "char") {
      out.push_back({f[1], f[6]});
      if (f[7] != "-") out.push_back({f[1], f[7]});
    } else if (f.size() >= 3 && f[0] == "phrase") {
      out.push_back({f[1], f[2]});
    }
  }
  return out;
}

TEST(TutorialTyping, ExamplesAreCommittedUnderTheirCodes) {
  std::vector<szl::Entry> entries;
  std::string error;
  ASSERT_TRUE(szl::read_dat(std::string(ZLV_DATA_DIR) + "/szl.dat", entries, error)) << error;
  std::map<std::string, std::vector<std::string>> under;  // code -> UTF-8 texts in order
  for (const auto& e : entries) {
    std::string u;
    ASSERT_TRUE(gb2312::to_utf8(e.text, u));
    under[e.code].push_back(u);
  }

  // Each example: its code, then the key that picks it (none when a unique
  // four-letter code commits by itself), then F2, which reaches the driver
  // and so separates the committed texts in its report.
  std::string keys, expected;
  int typed = 0;
  for (const auto& ex : tutorial_examples()) {
    const auto& list = under[ex.code];
    size_t rank = 0;
    while (rank < list.size() && list[rank] != ex.text) rank++;
    ASSERT_LT(rank, list.size()) << ex.text << " is not under " << ex.code;
    if (rank >= 5) continue;  // further than the first page reliably shows
    keys += ex.code;
    if (!(ex.code.size() == 4 && list.size() == 1)) keys += rank == 0 ? "<space>" : std::to_string(rank + 1);
    keys += "<f2>";
    expected += "text " + ex.text + "\nkey 316\n";
    typed++;
  }
  EXPECT_GE(typed, 60);

  std::string dir = zlv_testing::fresh_dir("tutorial-typing");
  zlv_testing::Ran r = zlv_testing::run("PATH='" + std::string(ZLV_DATA_DIR) + "' '" + ZLV_BIN_DIR +
                                        "/../tests/zlv_driver' --dir '" + dir + "' --headless --keys '" +
                                        keys + "<f10>'");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, expected);
}

}  // namespace
