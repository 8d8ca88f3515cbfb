// szlc stats on a fixture table whose figures are worked out by hand.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

std::string run(const std::string& cmd) {
  std::string out;
  FILE* p = popen((cmd + " 2>&1").c_str(), "r");
  if (!p) return out;
  char buf[512];
  while (fgets(buf, sizeof buf, p)) out += buf;
  pclose(p);
  return out;
}

TEST(SzlcStats, FixtureFiguresMatchTheHandCount) {
  const std::string szlc = std::string(ZLV_BIN_DIR) + "/szlc";
  const std::string fx = std::string(ZLV_SOURCE_DIR) + "/tests/fixtures/";
  std::filesystem::create_directories(ZLV_TEST_TMP);
  const std::string dat = std::string(ZLV_TEST_TMP) + "/stats-table.dat";
  ASSERT_EQ(run(szlc + " build " + fx + "stats-table.txt -o " + dat).find("rror"), std::string::npos);
  std::string out = run(szlc + " stats " + dat + " --freq " + fx + "stats-dict.txt");
  // Weights: 的 10 + 2 x 1 = 12, 一 5 + 2 = 7, 是 3 + 2 = 5, 他 4; total 28.
  // Keystrokes: (12 x 3 + 7 x 4 + 5 x 5 + 4 x 5) / 28 = 109 / 28.
  EXPECT_NE(out.find("keystrokes per character:    3.893\n"), std::string::npos) << out;
  // First candidates: 的 and 一, (12 + 7) / 28.
  EXPECT_NE(out.find("first-candidate rate:        67.86 %\n"), std::string::npos) << out;
  // 的 and 是 share bbcd, the eleven characters of cc share it: 13 of 14.
  EXPECT_NE(out.find("duplicate rate:              92.86 %\n"), std::string::npos) << out;
  EXPECT_NE(out.find("characters with a code:      14 of 6763 (level 1: 14 of 3755)\n"),
            std::string::npos) << out;
  // Words: 一是 (2) by its phrase, 4 keys; 的的 (1) as 的 + 的, 6 keys.
  // (2 x 4 + 1 x 6) / (2 x 2 + 1 x 2) = 14 / 6.
  EXPECT_NE(out.find("words measured:              2\n"), std::string::npos) << out;
  EXPECT_NE(out.find("words with a phrase entry:   1 (50.00 %)\n"), std::string::npos) << out;
  EXPECT_NE(out.find("word keystrokes per char:    2.333\n"), std::string::npos) << out;
}

TEST(SzlcStats, BadInputIsReported) {
  const std::string szlc = std::string(ZLV_BIN_DIR) + "/szlc";
  EXPECT_NE(run(szlc + " stats").find("usage"), std::string::npos);
  EXPECT_NE(run(szlc + " stats missing.dat --freq missing.txt").find("szlc stats:"),
            std::string::npos);
  EXPECT_NE(run(szlc + " stats --help").find("--freq"), std::string::npos);
}

}  // namespace
