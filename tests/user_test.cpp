// The register in the program itself: saving beside another tutor on the
// same learner, the leaderboard's order, and a quit request while the
// board is written.
#include "user.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/host.h"
#include "shell_e2e.h"
#include "tutor_env.h"
#include "zlv_testing.h"

namespace fs = std::filesystem;

namespace {

using shell::Record;

// Runs in a fresh working directory holding `register_bytes` as user.tst.
class InRegister : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = fs::current_path();
    fs::current_path(zlv_testing::fresh_dir(::testing::UnitTest::GetInstance()->current_test_info()->name()));
  }
  void TearDown() override { fs::current_path(old_); }
  static void Put(const std::string& bytes) { zlv_testing::write_file("user.tst", bytes); }
  static std::string Got() { return zlv_testing::read_file("user.tst"); }
  // Logs in as the first learner of the register.
  static void LogIn(const std::string& bytes) {
    Put(bytes);
    tutor_env::start("vga", "<down><enter>");
    ASSERT_EQ(1, user.Init());
  }

 private:
  fs::path old_;
};

// A reaches 390 in the free test and leaves; B, logged in as the same
// learner before, reaches 20 and leaves: the 390 stays, and B's better
// element drill joins it.
TEST_F(InRegister, SaveKeepsTheHigherBestOfAnotherTutor) {
  LogIn(Record("L", 1, 2, 3, 4, 5) + Record("M", 9));
  Put(Record("L", 1, 2, 3, 4, 390) + Record("M", 9));   // A saved
  user.zylx = 7;
  user.zycs = 20;
  user.Save();
  EXPECT_EQ(Record("L", 7, 2, 3, 4, 390) + Record("M", 9), Got());
  EXPECT_EQ(390, user.zycs) << "the record in memory is the one on file";
}

// "初始化个人纪录" still resets: the zeros, and what was gained since, are
// written over the better scores on file. Once written, saves merge again.
TEST_F(InRegister, ResetIsWrittenAsReset) {
  LogIn(Record("L", 1, 2, 3, 4, 5));
  Put(Record("L", 10, 20, 30, 40, 50));   // another tutor saved
  user.ClearUnit();
  user.dzlx = 3;                          // a drill after the reset
  user.Save();
  EXPECT_EQ(Record("L", 0, 3), Got());
  Put(Record("L", 0, 3, 0, 9));
  user.Save();
  EXPECT_EQ(Record("L", 0, 3, 0, 9), Got());
}

// The order of the plain selection the board has always had, quadratic.
std::vector<const User_unit*> Selection(std::vector<const User_unit*> r) {
  for (size_t j = 0; j + 1 < r.size(); ++j) {
    size_t p = j;
    for (size_t m = j; m < r.size(); ++m)
      if (r[m]->zhcs > r[p]->zhcs) p = m;
    if (p != j) std::swap(r[j], r[p]);
  }
  return r;
}

// Equal scores fall as the selection leaves them (it does not keep their
// order): the fast ranking gives the same order, ties and negative scores
// included.
TEST(Ranking, SameOrderAsThePlainSelection) {
  User_unit a{}, b{}, c{};
  a.zhcs = b.zhcs = 5;
  c.zhcs = 7;
  std::vector<const User_unit*> abc = {&a, &b, &c};
  RankByZhcs(abc);
  EXPECT_EQ((std::vector<const User_unit*>{&c, &b, &a}), abc);

  std::mt19937 gen(27);
  for (int round = 0; round < 300; ++round) {
    std::vector<User_unit> units(gen() % 60);
    const int spread = 1 + int(gen() % 8);
    for (User_unit& u : units) u.zhcs = int16_t(int(gen() % unsigned(spread)) - spread / 2);
    std::vector<const User_unit*> rank;
    for (const User_unit& u : units) rank.push_back(&u);
    const std::vector<const User_unit*> want = Selection(rank);
    RankByZhcs(rank);
    ASSERT_EQ(want, rank) << "round " << round << ", " << units.size() << " learners";
  }
}

// The window closed while a long board is written: the writing stops and
// leaves nothing behind, and the next key wait takes the request.
TEST_F(InRegister, QuitWhileTheBoardIsWritten) {
  std::string many;
  for (int i = 0; i < 10000; ++i) many += Record("U" + std::to_string(i), 0, 0, 0, i % 300);
  LogIn(many);
  static bool quit_taken;
  quit_taken = false;
  dos::on_quit([] { quit_taken = true; });
  tutor_env::close_window_while_busy();
  platform::push_keys("<esc>");
  user.List();
  EXPECT_FALSE(quit_taken);
  for (const auto& e : fs::directory_iterator("."))
    EXPECT_EQ(0u, e.path().filename().string().rfind("user.tst", 0)) << e.path() << " left behind";
  dos::getch();
  EXPECT_TRUE(quit_taken);
  dos::on_quit(nullptr);
}

}  // namespace
