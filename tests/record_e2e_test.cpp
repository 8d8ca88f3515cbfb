// The learning record on the real program: what drills leave in
// record.db, the weak-character drill drawing from it, the progress pages
// on every display, the reports, several tutors at once, tutors killed
// while they write, files that are not a record left as they are, and runs
// that cannot be written.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "screen_text.h"
#include "shell_e2e.h"
#include "typing.h"

namespace {

using shell::Nav;
using shell::Snap;
using shell::SnapText;
using typing::bundled;
using typing::gb;
using typing::utf8;

const std::string kLearner = "x<down><enter>";   // the one learner of the register
const int kItemRow = (10 - 1) * 18 + 5;            // VGA: pixel row of a drill's item line

// One value (the first column of the first row) of a query on a record.
// Opened for writing, as the next tutor would open it: a transaction a
// killed tutor left is rolled back first.
std::string Query(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  std::string out;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW &&
        sqlite3_column_text(st, 0))
      out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return out;
}

std::string item_line(const std::string& dump) {
  return gb(screen_text::row(e2e::parse_dump(dump), kItemRow, 6, 75));
}

std::string keys(const std::string& text) {
  std::string k = bundled().keys(text);
  EXPECT_NE("", k) << utf8(text);
  return k;
}

// A register of one learner, "学员".
e2e::Run Fresh() {
  e2e::Run run;
  run.write("user.tst", shell::Record(gb("学员")));
  return run;
}

// The page the single-character drill (item 9, or the weak one, 23) shows
// first after `before`, with the clock at `clock`.
std::string Page(const e2e::Run& like, int item, const std::string& clock) {
  e2e::Run run;
  run.write("user.tst", like.read("user.tst"));
  run.copy_data("testtext.txt");   // the weak drill's frequent characters
  if (like.exists("record.db")) run.write("record.db", like.read("record.db"));
  Nav nav;
  e2e::Result r = run.tutor("vga", shell::Keys({kLearner, nav.Go(item), Snap(run, "page"), "<esc>x", nav.Go(22)}),
                            {"--clock", clock});
  EXPECT_EQ(0, r.status) << r.err;
  return item_line(SnapText(run, "page"));
}

// Character drill runs on the record of `run`, one a day: run k answers
// the first `answered[k]` items of its page in 60 s, committing two wrong
// characters before each of the first `wrong[k]`.
void CharacterRuns(const e2e::Run& run, const std::vector<int>& answered, const std::vector<int>& wrong) {
  for (size_t k = 0; k < answered.size(); ++k) {
    char clock[16];
    std::snprintf(clock, sizeof clock, "%02d:00:00", int(8 + k));
    const std::string page = Page(run, 9, clock);
    Nav nav;
    // The runs a day apart: the time of day, which seeds the page, stays.
    std::string script = kLearner + "<wait:" + std::to_string(86400 * k) + ">" + nav.Go(9);
    for (int i = 0; i < answered[k]; ++i) {
      const std::string c = page.substr(2 * i, 2);
      if (i < wrong[k]) script += keys(c == gb("的") ? gb("是") : gb("的")) + keys(c == gb("一") ? gb("是") : gb("一"));
      script += keys(c);
    }
    script += "<wait:60><esc>x" + nav.Go(22);
    e2e::Result r = run.tutor("vga", script, {"--clock", clock});
    ASSERT_EQ(0, r.status) << r.err;
  }
}

// ---- rows ----

// A character drill with a wrong commit and F1, an element drill with
// wrong keys, the comprehensive and the free test: one row each with what
// the screens counted, and the item counts behind them.
TEST(RecordRows, DrillsAndTestsLeaveTheirRowsAndCounts) {
  e2e::Run run = Fresh();
  run.copy_data("testtext.txt");
  const std::string page = Page(run, 9, "08:00:00");
  const std::string elements = Page(run, 8, "08:00:30");
  Nav nav;
  const std::string other = page.substr(0, 2) == gb("的") ? gb("是") : gb("的");
  std::string element_key;
  for (const std::string& c : bundled().codes(elements.substr(0, 2)))
    if (c.size() == 1) element_key = c;
  const std::string script = shell::Keys(
      {kLearner, nav.Go(9), keys(other), keys(page.substr(0, 2)), "<f1>", keys(page.substr(2, 2)), "<wait:30><esc>x",
       nav.Go(8), "aa1", element_key, "<wait:30><esc>x", nav.Go(12), "12<wait:10><esc>n", nav.Go(22)});
  e2e::Result r = run.tutor("vga", script, {"--clock", "08:00:00"});
  ASSERT_EQ(0, r.status) << r.err;
  const std::string db = run.dir() + "/record.db";
  EXPECT_EQ("character 2 1 1 4|element 1 3 0 2|free 2 0 0 6",
            Query(db, "SELECT group_concat(activity || ' ' || correct || ' ' || errors || ' ' || helps || ' ' || speed, "
                      "'|') FROM (SELECT * FROM run ORDER BY id)"));
  EXPECT_EQ("学员", Query(db, "SELECT group_concat(name) FROM learner"));
  const std::string first = utf8(page.substr(0, 2)), second = utf8(page.substr(2, 2));
  EXPECT_EQ("1 1 1 0", Query(db, "SELECT shown || ' ' || correct || ' ' || wrong || ' ' || helps FROM item WHERE "
                                 "kind = 'character' AND text = '" + first + "'"));
  EXPECT_EQ("1 1 0 1", Query(db, "SELECT shown || ' ' || correct || ' ' || wrong || ' ' || helps FROM item WHERE "
                                 "kind = 'character' AND text = '" + second + "'"));
  EXPECT_EQ(utf8(other) + " 1", Query(db, "SELECT committed || ' ' || times FROM mistake WHERE text = '" + first + "'"));
  // The element drill ignores wrong keys; the record counts them.
  EXPECT_EQ("1 1;a 2", Query(db, "SELECT group_concat(committed || ' ' || times, ';') FROM (SELECT * FROM mistake "
                                 "WHERE kind = 'element' ORDER BY committed)"));
  EXPECT_EQ("3", Query(db, "SELECT sum(wrong) FROM item WHERE kind = 'element'"));
  EXPECT_EQ("ok", Query(db, "PRAGMA integrity_check"));
}

// ---- the weak-character drill, the progress pages, the reports ----

// A record of three days of character drills in which five characters
// were typed wrong twice; built for each test below (CTest runs them as
// processes of their own, side by side).
class Built : public ::testing::Test {
 protected:
  void SetUp() override {
    run_ = new e2e::Run(Fresh());
    run_->copy_data("testtext.txt");
    CharacterRuns(*run_, {12, 20, 30}, {0, 5, 0});
    // The second run's wrong ones, again on the third day's page: they
    // are the weakest.
    const std::string page = Page(*run_, 9, "09:00:00");
    for (int i = 0; i < 5; ++i) weak_ += page.substr(2 * i, 2);
  }
  void TearDown() override { delete run_; }
  static e2e::Run* run_;
  static std::string weak_;
};
e2e::Run* Built::run_ = nullptr;
std::string Built::weak_;

// Pages of the weak drill under ten clocks: the five weak characters come
// up far more often than the characters typed right, and a quarter of
// each page are frequent characters the learner has not met.
TEST_F(Built, WeakDrillDrawsTheCharactersTypedWrong) {
  ASSERT_EQ("5", Query(run_->dir() + "/record.db", "SELECT count(*) FROM item WHERE wrong > 0"));
  std::map<std::string, int> drawn;
  int unseen = 0, pages = 0;
  const std::string db = run_->dir() + "/record.db";
  for (int k = 0; k < 10; ++k, ++pages) {
    const std::string page = Page(*run_, 23, "10:0" + std::to_string(k) + ":00");
    ASSERT_EQ(70u, page.size());
    for (size_t i = 0; i < page.size(); i += 2) {
      const std::string c = page.substr(i, 2);
      if (Query(db, "SELECT count(*) FROM item WHERE text = '" + utf8(c) + "'") == "0") unseen++;
      else drawn[c]++;
    }
  }
  EXPECT_EQ(9 * pages, unseen);
  int weak = 0, other = 0;
  for (const auto& [c, n] : drawn) (weak_.find(c) % 2 == 0 && weak_.find(c) != std::string::npos ? weak : other) += n;
  const double per_weak = weak / 5.0;
  const double per_other = other / std::max(1.0, double(drawn.size()) - 5);
  EXPECT_GT(per_weak, 3 * per_other) << weak << " draws of the weak, " << other << " of " << drawn.size() - 5
                                     << " others";
}

class ProgressPages : public Built, public ::testing::WithParamInterface<shell::Display> {};

// The single-character drill's page: speed and accuracy of the three
// runs, a golden picture on each display; the weakest characters with
// their codes from the table and their elements from the split file.
TEST_P(ProgressPages, ChartsAndTheWeakest) {
  const char* d = GetParam().name;
  e2e::Run run;
  run.write("user.tst", run_->read("user.tst"));
  run.write("record.db", run_->read("record.db"));
  run.copy_data("zlvsplit.txt");
  Nav nav;
  e2e::Result r = run.tutor(d, shell::Keys({kLearner, nav.Go(24), Snap(run, "p1"), "<down>", shell::Shot(run, "p2"),
                                            Snap(run, "p2"), "<pgdn><pgdn><pgdn><pgdn><down>", Snap(run, "weak"),
                                            "<pgdn>", Snap(run, "weak2"), "<up>", "<esc>", nav.Go(22)}));
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_TRUE(shell::Has(SnapText(run, "p1"), "还没有这一项的记录。"));
  const std::string p2 = SnapText(run, "p2");
  EXPECT_TRUE(shell::Has(p2, "单字练习")) << p2;
  EXPECT_TRUE(shell::Has(p2, "最近 3 次，最好 30，最后一次 30，正确率 100％")) << p2;
  EXPECT_TRUE(e2e::matches_golden_png("progress-" + std::string(d) + ".png", shell::ShotPng(run, "p2")));
  std::string weak = SnapText(run, "weak") + SnapText(run, "weak2");
  for (size_t i = 0; i < weak_.size(); i += 2) {
    const std::string c = weak_.substr(i, 2), split = typing::split(c);
    EXPECT_TRUE(shell::Has(weak, utf8(c) + "  " + bundled().codes(c).at(0))) << utf8(c) << "\n" << weak;
    // Long splits are cut to the first elements.
    EXPECT_TRUE(shell::Has(weak, utf8(split.size() <= 13 ? split : split.substr(0, 5)))) << utf8(c) << "\n" << weak;
  }
}

INSTANTIATE_TEST_SUITE_P(Displays, ProgressPages, ::testing::ValuesIn(shell::kDisplays), shell::DisplayName);

// --report prints each activity's runs and the weakest characters with
// their codes and, where the split file is found, their elements;
// --report-csv writes every run; neither touches the file.
TEST_F(Built, Reports) {
  const std::string before = run_->read("record.db");
  e2e::Run run;
  run.write("record.db", before);
  const std::string tutor = std::string(ZLV_BIN_DIR) + "/tutor";
  auto sh = [&](const std::string& args, std::string& out) {
    const std::string cmd = "cd '" + run.dir() + "' && PATH='" + ZLV_DATA_DIR + "' '" + tutor + "' " + args;
    std::FILE* p = popen(cmd.c_str(), "r");
    char buf[4096];
    out.clear();
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    return WEXITSTATUS(pclose(p));
  };
  std::string out;
  ASSERT_EQ(0, sh("--report", out));
  EXPECT_NE(std::string::npos, out.find("Learner 学员")) << out;
  EXPECT_NE(std::string::npos, out.find("单字练习 (character): 3 runs")) << out;
  EXPECT_NE(std::string::npos, out.find("2024-01-01 08:00:00      60     12      0      0    12     12    100.0%")) << out;
  const std::string c = weak_.substr(0, 2);
  std::string codes;
  for (const std::string& code : bundled().codes(c)) codes += (codes.empty() ? "" : " ") + code;
  const std::string line = utf8(c) + "   " + codes, split = utf8(typing::split(c));
  ASSERT_LE(codes.size(), 14u);
  EXPECT_NE(std::string::npos, out.find(line + std::string(15 - codes.size(), ' '))) << out;
  EXPECT_EQ(std::string::npos, out.find(line + std::string(15 - codes.size(), ' ') + split)) << out;
  run.copy_data("zlvsplit.txt");
  EXPECT_EQ(0, sh("--report 学员", out));
  EXPECT_NE(std::string::npos, out.find(line + std::string(15 - codes.size(), ' ') + split + " ")) << out;
  EXPECT_EQ(1, sh("--report nobody 2>&1", out));
  EXPECT_NE(std::string::npos, out.find("no runs of nobody")) << out;
  ASSERT_EQ(0, sh("--report-csv runs.csv", out));
  EXPECT_EQ("\xEF\xBB\xBFlearner,activity,started,seconds,right,wrong,f1,speed,effective,accuracy\r\n"
            "学员,character,2024-01-01 08:00:00,60,12,0,0,12,12,100.0\r\n"
            "学员,character,2024-01-02 09:00:00,60,20,10,0,20,20,66.7\r\n"
            "学员,character,2024-01-03 10:00:00,60,30,0,0,30,30,100.0\r\n",
            run.read("runs.csv"));
  EXPECT_EQ(before, run.read("record.db"));
}

// ---- several tutors, killed tutors ----

pid_t Start(const e2e::Run& run, const std::string& keys) {
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(run.dir().c_str()) != 0) _exit(126);
    setenv("PATH", ZLV_DATA_DIR, 1);
    if (!freopen("/dev/null", "wb", stdout) || !freopen("/dev/null", "wb", stderr)) _exit(126);
    const std::string tutor = std::string(ZLV_BIN_DIR) + "/tutor";
    execl(tutor.c_str(), tutor.c_str(), "--headless", "--keys", keys.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

int Wait(pid_t pid) {
  int ws = 0;
  waitpid(pid, &ws, 0);
  return WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
}

// Element drill runs with three wrong keys each: a run, its item and its
// mistakes go in together or not at all.
std::string WrongKeyRuns(int n) {
  Nav nav;
  std::string keys = kLearner;
  for (int i = 0; i < n; ++i) keys += nav.Go(8) + "aaa<esc>x";
  return keys + nav.Go(22);
}

bool Whole(const std::string& db, long& runs) {
  runs = 0;
  // Killed as it made the file: empty, made whole by the next tutor.
  if (Query(db, "SELECT count(*) FROM sqlite_master") == "0") return Query(db, "PRAGMA integrity_check") == "ok";
  runs = std::stol("0" + Query(db, "SELECT count(*) FROM run"));
  return Query(db, "PRAGMA integrity_check") == "ok" &&
         Query(db, "SELECT (SELECT coalesce(sum(errors), 0) FROM run) = (SELECT coalesce(sum(wrong), 0) FROM item) "
                   "AND (SELECT coalesce(sum(wrong), 0) FROM item) = (SELECT coalesce(sum(times), 0) FROM mistake) "
                   "AND (SELECT coalesce(sum(errors), 0) FROM run) = 3 * (SELECT count(*) FROM run)") == "1";
}

TEST(RecordShared, EightTutorsAtOnceLoseNothing) {
  e2e::Run run = Fresh();
  std::vector<pid_t> tutors;
  for (int t = 0; t < 8; ++t) tutors.push_back(Start(run, WrongKeyRuns(5)));
  for (pid_t p : tutors) EXPECT_EQ(0, Wait(p));
  long runs = 0;
  EXPECT_TRUE(Whole(run.dir() + "/record.db", runs));
  EXPECT_EQ(40, runs);
}

// SIGKILL at random moments of tutors writing run after run: the record
// stays whole, and no run it held goes missing.
TEST(RecordShared, KilledTutorsLeaveItWhole) {
  e2e::Run run = Fresh();
  std::mt19937 rng(21);
  long before = 0;
  for (int k = 0; k < 12; ++k) {
    pid_t p = Start(run, WrongKeyRuns(40));
    usleep(useconds_t(std::uniform_int_distribution<int>(5, 150)(rng)) * 1000);
    kill(p, SIGKILL);
    Wait(p);
    long runs = 0;
    if (!run.exists("record.db")) continue;
    ASSERT_TRUE(Whole(run.dir() + "/record.db", runs))
        << "kill " << k << ": " << Query(run.dir() + "/record.db", "PRAGMA integrity_check") << " "
        << Query(run.dir() + "/record.db", "SELECT group_concat(errors) FROM run") << " "
        << Query(run.dir() + "/record.db", "SELECT sum(wrong) FROM item") << " "
        << Query(run.dir() + "/record.db", "SELECT sum(times) FROM mistake");
    EXPECT_GE(runs, before) << "kill " << k;
    before = runs;
  }
  EXPECT_GT(before, 0);
}

// ---- files that are not a record ----

// Truncated, zeroed or random: the tutor says so after the login, goes on
// (a drill run, leaving by the menu) and leaves the file as it was.
TEST(RecordDamaged, SaidAndLeftAsItIs) {
  e2e::Run good = Fresh();
  long runs;
  Wait(Start(good, WrongKeyRuns(3)));
  const std::string bytes = good.read("record.db");
  ASSERT_TRUE(Whole(good.dir() + "/record.db", runs));
  std::string random(bytes.size(), 0);
  for (size_t i = 0; i < random.size(); ++i) random[i] = char(i * 2654435761u >> 11);
  const std::pair<const char*, std::string> cases[] = {
      {"truncated", bytes.substr(0, bytes.size() / 2)}, {"zeroed", std::string(bytes.size(), 0)}, {"random", random}};
  for (const auto& [name, damaged] : cases) {
    SCOPED_TRACE(name);
    e2e::Run run = Fresh();
    run.write("record.db", damaged);
    Nav nav;
    e2e::Result r = run.tutor("vga", shell::Keys({kLearner, Snap(run, "notice"), "x", nav.Go(8), "aaa<esc>x",
                                                  nav.Go(24), Snap(run, "progress"), "<esc>", nav.Go(22)}));
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_TRUE(shell::Has(SnapText(run, "notice"), "学习记录 record.db 已损坏，本次不使用学习记录，文件保持原样。"))
        << SnapText(run, "notice");
    EXPECT_TRUE(shell::Has(SnapText(run, "progress"), "学习记录不可用"));
    EXPECT_NE(std::string::npos, r.err.find("record.db is damaged")) << r.err;
    EXPECT_EQ(damaged, run.read("record.db"));
  }
}

// ---- runs that cannot be written ----

// Runs that a file-size limit keeps out of a new record: each said once on
// standard error and in a notice when it is over, after its result (never
// while the learner types); the file is left empty. The next tutor, without
// the limit, records its run.
TEST(RecordUnwritten, SaidAfterTheRunOnceAndTheFileLeftAlone) {
  e2e::Run run = Fresh();
  run.file_size_limit = 8192;   // two pages; the schema takes more
  Nav nav;
  e2e::Result r = run.tutor("vga", shell::Keys({kLearner, nav.Go(8), "aaa", Snap(run, "drill"), "<esc>",
                                                Snap(run, "result"), "x", Snap(run, "notice"), "x", nav.Go(8),
                                                "aaa<esc>x", Snap(run, "again"), "x", nav.Go(22)}));
  EXPECT_EQ(0, r.status) << r.err;
  const std::string notice = "学习记录 record.db 写入失败，这次的成绩没有记录。";
  EXPECT_FALSE(shell::Has(SnapText(run, "drill"), notice));
  EXPECT_FALSE(shell::Has(SnapText(run, "result"), notice));
  EXPECT_TRUE(shell::Has(SnapText(run, "result"), "您的速度是每分钟"));
  EXPECT_TRUE(shell::Has(SnapText(run, "notice"), notice)) << SnapText(run, "notice");
  EXPECT_TRUE(shell::Has(SnapText(run, "again"), notice));
  const std::string said = "tutor: record.db could not be written (File too large); this run is not recorded\n";
  EXPECT_EQ(said + said, r.err);
  EXPECT_EQ("", run.read("record.db"));
  EXPECT_FALSE(run.exists("record.db-journal"));

  run.file_size_limit = -1;
  Nav later;
  r = run.tutor("vga", shell::Keys({kLearner, later.Go(8), "aaa<esc>x", Snap(run, "later"), later.Go(22)}));
  EXPECT_EQ(0, r.status);
  EXPECT_EQ("", r.err);
  EXPECT_FALSE(shell::Has(SnapText(run, "later"), notice));
  long runs = 0;
  EXPECT_TRUE(Whole(run.dir() + "/record.db", runs));
  EXPECT_EQ(1, runs);
}

// The same on a full disk: a 256 KiB tmpfs, filled up, in a mount namespace
// of the run's own (root makes it itself, as it must in a chroot). The run
// is said with the system's reason and the record is left as it was.
TEST(RecordUnwritten, OnAFullDisk) {
  const std::string unshare = geteuid() == 0 ? "unshare -m" : "unshare -rm";
  if (zlv_testing::run(unshare + " true").status != 0) GTEST_SKIP() << "no mount namespace here";
  e2e::Run run = Fresh();
  Wait(Start(run, WrongKeyRuns(1)));
  const std::string before = run.read("record.db");
  const std::string out = run.dir() + ".out", disk = run.dir() + "/disk";
  std::filesystem::create_directories(disk);
  Nav nav;
  const std::string keys = shell::Keys({kLearner, nav.Go(9), "<wait:30><esc>xx", nav.Go(22)});
  const std::string script =
      "mount -t tmpfs -o size=256k tmpfs '" + disk + "' && cd '" + disk + "' && cp ../user.tst ../record.db . && "
      "{ dd if=/dev/zero of=filler bs=4096 2>/dev/null; true; } && "
      "env PATH='" ZLV_DATA_DIR "' '" ZLV_BIN_DIR "/tutor' --headless --keys '" + keys + "' "
      "2>'" + out + "/stderr'; cp record.db '" + out + "/after.db'; ls >'" + out + "/files'";
  ASSERT_EQ(0, zlv_testing::run(unshare + " sh -c \"" + script + "\"").status);
  EXPECT_EQ("tutor: record.db could not be written (No space left on device); this run is not recorded\n",
            zlv_testing::read_file(out + "/stderr"));
  EXPECT_TRUE(before == zlv_testing::read_file(out + "/after.db"));
  EXPECT_EQ("filler\nrecord.db\nuser.tst\n", zlv_testing::read_file(out + "/files"));
}

}  // namespace
