// Start-up and login: the register created, names typed with Zelvan codes,
// the pick list of learners, and registers that are damaged or large.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "shell_e2e.h"
#include "typing.h"

namespace {

using shell::Nav;
using shell::Record;
using shell::Snap;
using shell::SnapText;
using typing::bundled;
using typing::gb;

const std::string kQuit = Nav().Go(22);

// The keys that commit a character with its code in the bundled table.
std::string Type(const char* utf8) { return bundled().keys(gb(utf8)); }

class Login : public ::testing::TestWithParam<shell::Display> {};

// A missing register is created and the learner goes straight to the name
// entry: Chinese by code, ASCII as typed, Backspace taking a whole
// character; the file then holds exactly one record with zeros.
TEST_P(Login, FirstLearnerRegistersAndIsListedNextTime) {
  const char* d = GetParam().name;
  e2e::Run run;
  e2e::Result r = run.tutor(d, "x" + Snap(run, "empty") + Type("王") + "A1" + Type("李") + "<bs>" +
                                   Snap(run, "typed") + "<enter>" + Snap(run, "menu") + kQuit);
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ("", r.out);
  EXPECT_TRUE(shell::Has(SnapText(run, "empty"), "新用户的姓名"));
  EXPECT_TRUE(e2e::matches_golden("login-entry-" + std::string(d) + ".txt", SnapText(run, "typed")));
  EXPECT_TRUE(shell::Has(SnapText(run, "menu"), "【Kesti】"));
  EXPECT_EQ(Record(gb("王") + "A1"), run.read("user.tst"));

  // Next time the list shows the new-user line first, then the names; Esc
  // there ends the program with status 0 and leaves the file as it was.
  run.write("user.tst", run.read("user.tst") + Record("B2", 3));
  r = run.tutor(d, "x" + Snap(run, "list") + "<down><esc>");
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_TRUE(e2e::matches_golden("login-list-" + std::string(d) + ".txt", SnapText(run, "list")));
  EXPECT_EQ(Record(gb("王") + "A1") + Record("B2", 3), run.read("user.tst"));
  EXPECT_FALSE(run.exists("lfb.tmp"));
}

INSTANTIATE_TEST_SUITE_P(Displays, Login, ::testing::ValuesIn(shell::kDisplays), shell::DisplayName);

// Selected and unselected rows on a two-colour display: white on black and
// black on white, the yellow box and its frame as the display shows them.
TEST(LoginE2E, PickListPixelsOnHercules) {
  e2e::Run run;
  run.write("user.tst", Record("A") + Record("B"));
  e2e::Result r = run.tutor("hercules", "x<down>" + shell::Shot(run, "list") + "<esc>");
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_TRUE(e2e::matches_golden_png("login-list-hercules.png", shell::ShotPng(run, "list")));
}

struct NameCase {
  const char* what;
  std::string keys;
  std::string name;  // GB 2312, as stored before the padding
};

// The name entry: Enter at once, twenty bytes at most, a character that
// does not fit. Re-registering afterwards shows that nothing of the last
// commit is left over for the next name.
TEST(LoginE2E, NameEntryLimits) {
  std::string phrase;   // of two characters, committed at once
  for (const std::string& p : bundled().phrases())
    if (phrase.empty() && p.size() == 4) phrase = p;
  ASSERT_FALSE(phrase.empty());
  const std::string phrase_keys = bundled().keys(phrase);
  const NameCase cases[] = {
      {"enter at once", "", ""},
      {"stops after 20 bytes", "ABCDEFGHIJKLMNOPQRSTUVW", "ABCDEFGHIJKLMNOPQRST"},
      {"Chinese at byte 19", "ABCDEFGHIJKLMNOPQRS" + Type("王"), "ABCDEFGHIJKLMNOPQRS"},
      {"Chinese at byte 18", "ABCDEFGHIJKLMNOPQR" + Type("王"), "ABCDEFGHIJKLMNOPQR" + gb("王")},
      {"phrase at byte 18", "ABCDEFGHIJKLMNOPQR" + phrase_keys, "ABCDEFGHIJKLMNOPQR" + phrase.substr(0, 2)},
      {"phrase at byte 19", "ABCDEFGHIJKLMNOPQRS" + phrase_keys, "ABCDEFGHIJKLMNOPQRS"},
      {"Backspace at the start and Esc", "<bs><esc>A<bs><bs>B", "B"},
  };
  for (const NameCase& c : cases) {
    e2e::Run run;
    Nav nav;
    // A full name ends the entry by itself; Enter then reaches the menu,
    // where it opens the first pull-down.
    const bool full = c.name.size() >= 19;
    std::string keys = "x" + c.keys + (full ? "" : "<enter>");
    if (full) keys += "<esc>";
    keys += shell::Keys({nav.Go(17), "<enter>Z<enter>", nav.Go(22)});
    e2e::Result r = run.tutor("vga", keys);
    EXPECT_EQ(0, r.status) << c.what << ": " << r.err;
    EXPECT_EQ(Record(c.name) + Record("Z"), run.read("user.tst")) << c.what;
  }
}

// Names come from learners and from the file: they are shown as text.
TEST(LoginE2E, NamesWithPercentSignsAreText) {
  e2e::Run run;
  run.write("user.tst", Record("%s%n%x", 1, 2, 3, 4, 5));
  Nav nav;
  e2e::Result r = run.tutor("vga", shell::Keys({"x", Snap(run, "list"), "<enter>%S%N%X%%<enter>", nav.Go(14),
                                                Snap(run, "board"), "<esc>", nav.Go(17), "<down><enter>",
                                                nav.Go(22)}));
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_TRUE(shell::Has(SnapText(run, "list"), "\t%s%n%x              \n"));
  EXPECT_TRUE(shell::Has(SnapText(run, "board"), "┃%S%N%X%%            ┃0"));
  EXPECT_TRUE(shell::Has(SnapText(run, "board"), "┃%s%n%x              ┃1"));
  EXPECT_EQ(Record("%s%n%x", 1, 2, 3, 4, 5) + Record("%S%N%X%%"), run.read("user.tst"));
}

// A register of 150 learners: the list scrolls to the last, who is picked
// and saved back in place.
TEST(LoginE2E, ManyLearnersScrollToTheLast) {
  std::string file;
  for (int k = 1; k <= 150; ++k) file += Record("L" + std::to_string(k), k, 0, 0, 0, 2 * k);
  e2e::Run run;
  run.write("user.tst", file);
  std::string down;
  for (int k = 0; k < 150; ++k) down += "<down>";
  Nav nav;
  e2e::Result r = run.tutor("vga", shell::Keys({"x", down, "<down>", Snap(run, "last"), "<enter>", nav.Go(13),
                                                Snap(run, "record"), "x", nav.Go(22)}));
  ASSERT_EQ(0, r.status) << r.err;
  const auto cells = shell::Cells(SnapText(run, "last"));
  // Twelve rows from pixel row 150: the last shows L150, selected.
  const e2e::Cell* last = shell::At(cells, 150 + 11 * 18, 30);
  ASSERT_NE(nullptr, last);
  EXPECT_EQ("L150                ", last->text);
  EXPECT_EQ(14, last->colour);
  EXPECT_EQ(5, last->background);
  const e2e::Cell* first = shell::At(cells, 150, 30);
  ASSERT_NE(nullptr, first);
  EXPECT_EQ("L139                ", first->text);
  EXPECT_TRUE(shell::Has(SnapText(run, "record"), "\t150\n"));
  EXPECT_TRUE(shell::Has(SnapText(run, "record"), "\t300\n"));
  EXPECT_EQ(file, run.read("user.tst"));
}

// A register larger than memory would hold is refused at the login, with
// the memory message and its reason: a 100 MB file of zeros once kept the
// leaderboard busy for minutes.
TEST(LoginE2E, HugeRegisterIsRefused) {
  e2e::Run run;
  run.write("user.tst", "");
  std::filesystem::resize_file(run.dir() + "/user.tst", 100 << 20);   // zeros, without writing them
  e2e::Result r = run.tutor("vga", "x<enter>");
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("Error : memory overflow!", r.out);
  EXPECT_EQ("tutor: user.tst: larger than 8388608 bytes\n", r.err);
  EXPECT_EQ(uintmax_t(100 << 20), std::filesystem::file_size(run.dir() + "/user.tst"));
}

// A damaged register is read as whole records with names of at most 20
// bytes: a name without its 0, random bytes, a partial last record. A new
// learner goes where the next whole record begins.
TEST(LoginE2E, DamagedRegisterIsReadSafely) {
  std::string no_zero = Record("A", 7);
  no_zero.replace(0, 21, std::string(21, 'N'));
  std::string random;
  unsigned seed = 7;
  for (int i = 0; i < 31; ++i) random += char((seed = seed * 1103515245 + 12345) >> 16);
  random[3] = '%';
  const std::string whole = Record("OK", 1) + no_zero + random;
  const std::string file = whole + "PARTIAL";
  for (const std::string& pick : {std::string("<down><down>"), std::string("")}) {
    e2e::Run run;
    run.write("user.tst", file);
    Nav nav;
    std::string keys = "x" + Snap(run, "list") + pick + "<enter>";
    if (pick.empty()) keys += "NEW<enter>";
    e2e::Result r = run.tutor("vga", shell::Keys({keys, nav.Go(13), Snap(run, "record"), "x", nav.Go(22)}));
    ASSERT_EQ(0, r.status) << r.err;
    const auto cells = shell::Cells(SnapText(run, "list"));
    ASSERT_NE(nullptr, shell::At(cells, 150 + 2 * 18, 30));
    EXPECT_EQ(std::string(20, 'N'), shell::At(cells, 150 + 2 * 18, 30)->text);
    EXPECT_EQ(nullptr, shell::At(cells, 150 + 4 * 18, 30)) << "only three records are whole";
    if (pick.empty()) {
      EXPECT_EQ(whole + Record("NEW"), run.read("user.tst"));
    } else {
      // The learner with the damaged name is saved back over it, whole.
      EXPECT_TRUE(shell::Has(SnapText(run, "record"), "\t7\n"));
      std::string fixed = no_zero;
      fixed[20] = 0;
      EXPECT_EQ(Record("OK", 1) + fixed + random + "PARTIAL", run.read("user.tst"));
    }
  }
}

}  // namespace
