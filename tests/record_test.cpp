// The learning record on its own: the schema made on first use and kept
// across versions, the counts of a run, the weakness order, forgetting,
// files that are not ours left exactly as they are, and what a write that
// cannot be made says and leaves.
#include "record.h"

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "zlv_testing.h"

namespace fs = std::filesystem;

namespace {

// This file's plain literals are GB 2312, as the record's callers give
// them; what the file holds is UTF-8.
std::string U(const char8_t* s) { return reinterpret_cast<const char*>(s); }

// Each test in a scratch folder of its own, the record starting afresh.
class RecordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = zlv_testing::fresh_dir(std::string("record-") + info->name());
    old_ = fs::current_path();
    fs::current_path(dir_);
    Record::Reset();
    Record::Login("learner A           ");
  }
  void TearDown() override {
    fs::current_path(old_);
    Record::Reset();
  }

  // One single-character run: each text asked once, `wrong` of them typed
  // wrong first (with "吖"), F1 on the last.
  static void Run(std::initializer_list<const char*> texts, int wrong = 0, Activity a = Activity::Characters) {
    Record::Begin(a);
    int i = 0, n = int(texts.size());
    for (const char* t : texts) {
      Record::Ask(ItemKind::Character, t, 2);
      if (i < wrong) Record::Wrong("吖", 2);
      if (++i == n) Record::Help();
      Record::Right();
    }
    Record::End({60, long(texts.size()), -1, int(texts.size()), int(texts.size())});
  }

  // One value of a query on the file.
  static std::string Query(const std::string& sql) {
    sqlite3* db = nullptr;
    std::string out;
    if (sqlite3_open_v2(Record::kFile, &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
      sqlite3_stmt* st = nullptr;
      if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW &&
          sqlite3_column_text(st, 0))
        out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
      sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return out;
  }

  // Whether Record::Seen's answer holds a character.
  static bool Seen(const std::vector<bool>& seen, const char* gb) {
    return seen.at(size_t(uint8_t(gb[0]) - 0xA1) * 94 + size_t(uint8_t(gb[1]) - 0xA1));
  }

  std::string dir_;
  fs::path old_;
};

TEST_F(RecordTest, FirstRunMakesTheSchemaAndItsRows) {
  EXPECT_FALSE(fs::exists(Record::kFile));   // nothing written before a run ends
  Run({"的", "一", "是"}, 1);
  EXPECT_EQ(std::to_string(0x5A4C5652), Query("PRAGMA application_id"));
  EXPECT_EQ(std::to_string(Record::kSchemaVersion), Query("PRAGMA user_version"));
  EXPECT_EQ("ok", Query("PRAGMA integrity_check"));
  EXPECT_EQ("learner A|character|3|1|1|3",
            Query("SELECT l.name || '|' || activity || '|' || correct || '|' || errors || '|' || helps || '|' || speed "
                  "FROM run JOIN learner l ON l.id = run.learner"));
  EXPECT_EQ("3|1|1|1", Query("SELECT count(*) || '|' || sum(wrong) || '|' || sum(helps) || '|' || max(shown) FROM item"));
  EXPECT_EQ(U(u8"的|吖|1"), Query("SELECT text || '|' || committed || '|' || times FROM mistake"));
  // A second run adds to the counts.
  Run({"的"});
  EXPECT_EQ("2|1|2", Query("SELECT shown || '|' || wrong || '|' || correct FROM item WHERE text = '" + U(u8"的") + "'"));
  EXPECT_EQ("2", Query("SELECT runs FROM learner"));
}

// A record of an older version is brought up to date with its rows kept;
// the free test, which asks for no item, writes only its run. The
// characters seen in a version-1 record are found from its items.
TEST_F(RecordTest, OlderVersionsAreMigrated) {
  for (int from = 0; from < Record::kSchemaVersion; ++from) {
    SCOPED_TRACE(from);
    fs::remove(Record::kFile);
    ASSERT_TRUE(Record::Migrate(Record::kFile, from));
    if (from >= 1) {
      sqlite3* db;
      ASSERT_EQ(SQLITE_OK, sqlite3_open(Record::kFile, &db));
      const std::string sql = "INSERT INTO learner(id, name, runs) VALUES (1, 'learner A', 1); "
                              "INSERT INTO item VALUES (1, 'character', '" + U(u8"的") +
                              "', 1, 1, 0, 0, 900, 1, 1, 0, 0, 900, 1, 1, 0.2)";
      EXPECT_EQ(SQLITE_OK, sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr));
      sqlite3_close(db);
    }
    Record::Begin(Activity::Free);
    Record::End({10, 20, 0, 60, 60});
    EXPECT_EQ(std::to_string(Record::kSchemaVersion), Query("PRAGMA user_version"));
    EXPECT_EQ("free|" + std::to_string(from >= 1),
              Query("SELECT activity || '|' || (SELECT count(*) FROM item) FROM run"));
    EXPECT_EQ(nullptr, Record::Notice());
    EXPECT_EQ(from >= 1, Seen(Record::Seen(), "的"));
    Run({"一"});
    EXPECT_EQ(from >= 1, Seen(Record::Seen(), "的"));
    EXPECT_TRUE(Seen(Record::Seen(), "一"));
  }
}

TEST_F(RecordTest, WeakestByErrorsThenHelpsAndRecentRunsWeighMore) {
  // 是 typed wrong in both runs, 一 helped with F1 (last of the run), 的
  // always right.
  Run({"是", "的", "一"}, 1);
  Run({"是", "的", "一"}, 1);
  std::vector<ItemRow> weak = Record::Weakest(ItemKind::Character, 10);
  ASSERT_EQ(3u, weak.size());
  EXPECT_EQ("是", weak[0].text);
  EXPECT_EQ("吖", weak[0].instead);
  EXPECT_EQ("一", weak[1].text);
  EXPECT_EQ("的", weak[2].text);
  EXPECT_GT(weak[1].weakness, weak[2].weakness);
  // Right again and again, 是 weighs less than a character wrong once lately.
  for (int k = 0; k < 6; ++k) Run({"是"});
  Run({"人"}, 1);
  weak = Record::Weakest(ItemKind::Character, 1);
  EXPECT_EQ("人", weak.at(0).text);
  // Level 1 only: a level-2 character is left out.
  Run({"亍"}, 1);
  EXPECT_EQ("亍", Record::Weakest(ItemKind::Character, 1, true).at(0).text);
  EXPECT_NE("亍", Record::Weakest(ItemKind::Character, 1, false).at(0).text);
  const std::vector<bool> seen = Record::Seen();
  EXPECT_TRUE(Seen(seen, "是") && Seen(seen, "人") && Seen(seen, "亍"));
  EXPECT_FALSE(Seen(seen, "我"));
}

TEST_F(RecordTest, ForgettingOneLearnerOrAll) {
  Run({"的"}, 1);
  Record::Login("learner B           ");
  Run({"一"}, 1);
  Record::ClearLearner();
  EXPECT_EQ("learner A|1|1", Query("SELECT group_concat(name) || '|' || (SELECT count(*) FROM run) || '|' || "
                                   "(SELECT count(*) FROM mistake) FROM learner"));
  Record::ClearAll();
  EXPECT_EQ("0", Query("SELECT (SELECT count(*) FROM learner) + (SELECT count(*) FROM run) + "
                       "(SELECT count(*) FROM item) + (SELECT count(*) FROM mistake)"));
}

// What a run wrote, as a front end that keeps the record elsewhere gets it:
// every row it changed, as the file holds it now; and who was forgotten.
TEST_F(RecordTest, WritesAreToldAsTheRowsStandNow) {
  static std::vector<std::string> told;
  told.clear();
  Record::OnWrite([](const std::string& json) { told.push_back(json); });
  Run({"的", "一"}, 1);
  Run({"的"}, 1);
  ASSERT_EQ(2u, told.size());
  const nlohmann::json j = nlohmann::json::parse(told[1]);
  EXPECT_EQ("learner A", j["learner"]);
  EXPECT_EQ(2, j["runs"]);
  EXPECT_EQ(Query("SELECT activity || '|' || started || '|' || ended || '|' || seconds || '|' || correct || '|' || "
                  "errors || '|' || helps || '|' || speed FROM run ORDER BY id DESC LIMIT 1"),
            std::string(j["run"]["activity"]) + "|" + std::string(j["run"]["started"]) + "|" +
                std::string(j["run"]["ended"]) + "|" + j["run"]["seconds"].dump() + "|" + j["run"]["correct"].dump() +
                "|" + j["run"]["errors"].dump() + "|" + j["run"]["helps"].dump() + "|" + j["run"]["speed"].dump());
  ASSERT_EQ(1u, j["items"].size());   // only what this run asked for
  const nlohmann::json& item = j["items"][0];
  EXPECT_EQ(U(u8"的"), item["text"]);
  EXPECT_EQ(Query("SELECT shown || '|' || wrong || '|' || at_run || '|' || printf('%.17g', weakness) FROM item "
                  "WHERE text = '" + U(u8"的") + "'"),
            item["shown"].dump() + "|" + item["wrong"].dump() + "|" + item["at_run"].dump() + "|" +
                [&] { char b[32]; std::snprintf(b, sizeof b, "%.17g", double(item["weakness"])); return std::string(b); }());
  ASSERT_EQ(1u, j["mistakes"].size());
  EXPECT_EQ(2, j["mistakes"][0]["times"]);   // both runs' wrong answers
  EXPECT_EQ(U(u8"吖"), j["mistakes"][0]["committed"]);
  ASSERT_EQ(1u, j["pace"].size());
  EXPECT_EQ("character", j["pace"][0]["kind"]);

  Record::ClearLearner();
  Record::ClearAll();
  Record::OnWrite(nullptr);
  ASSERT_EQ(4u, told.size());
  EXPECT_EQ(R"({"learner":"learner A","clear":"learner"})", told[2]);
  EXPECT_EQ(R"({"clear":"all"})", told[3]);
}

// Files that are no record of ours: a message once, no record for the
// rest of the run, and the file exactly as it was.
TEST_F(RecordTest, FilesNotOursAreLeftAlone) {
  Run({"的", "一"}, 1);
  const std::string good = zlv_testing::read_file(Record::kFile);
  ASSERT_GT(good.size(), 4096u);
  struct Case {
    const char* name;
    std::string bytes;
    const char* says;
  };
  std::string random(good.size(), 0);
  for (size_t i = 0; i < random.size(); ++i) random[i] = char(i * 2654435761u >> 13);
  std::string newer = good;
  newer[63] = char(Record::kSchemaVersion + 1);   // user_version, big-endian at offset 60
  const Case cases[] = {
      {"truncated", good.substr(0, good.size() / 2), "已损坏"},
      {"zeroed", std::string(good.size(), '\0'), "已损坏"},
      {"random", random, "已损坏"},
      {"newer", newer, "新版本"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Record::Reset();
    { std::ofstream(Record::kFile, std::ios::binary | std::ios::trunc) << c.bytes; }
    Record::Login("learner A           ");
    const char* notice = Record::Notice();
    ASSERT_NE(nullptr, notice);
    EXPECT_NE(std::string::npos, std::string(notice).find(c.says)) << notice;
    EXPECT_EQ(nullptr, Record::Notice());   // said once
    Run({"的"}, 1);
    Record::ClearAll();
    EXPECT_TRUE(Record::Weakest(ItemKind::Character, 5).empty());
    EXPECT_FALSE(Record::Usable());
    EXPECT_EQ(c.bytes, zlv_testing::read_file(Record::kFile));
  }
  // Another program's SQLite database.
  Record::Reset();
  fs::remove(Record::kFile);
  sqlite3* db;
  ASSERT_EQ(SQLITE_OK, sqlite3_open(Record::kFile, &db));
  sqlite3_exec(db, "CREATE TABLE notes(t TEXT); INSERT INTO notes VALUES ('mine')", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  const std::string foreign = zlv_testing::read_file(Record::kFile);
  Record::Login("learner A           ");
  Run({"的"}, 1);
  EXPECT_NE(std::string::npos, std::string(Record::Notice()).find("不是本程序"));
  EXPECT_EQ(foreign, zlv_testing::read_file(Record::kFile));
}

// Root writes whatever the mode bits say while CAP_DAC_OVERRIDE is in its
// effective set (as on CI); for the object's life it is not.
class ModeBitsHold {
 public:
  ModeBitsHold() { Set(false); }
  ~ModeBitsHold() { Set(true); }

 private:
  static void Set(bool on) {
    __user_cap_header_struct head{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct caps[2]{};
    if (syscall(SYS_capget, &head, caps) != 0) return;
    const unsigned bit = 1u << CAP_DAC_OVERRIDE;
    caps[0].effective = on ? caps[0].effective | (caps[0].permitted & bit) : caps[0].effective & ~bit;
    syscall(SYS_capset, &head, caps);
  }
};

// A read-only record is read but not written.
TEST_F(RecordTest, ReadOnlyIsReadNotWritten) {
  Run({"的"}, 1);
  const std::string before = zlv_testing::read_file(Record::kFile);
  chmod(Record::kFile, 0444);
  ModeBitsHold hold;
  Record::Reset();
  Record::Login("learner A           ");
  Run({"一"}, 1);
  EXPECT_NE(std::string::npos, std::string(Record::Notice()).find("只读"));
  EXPECT_EQ("的", Record::Weakest(ItemKind::Character, 5).at(0).text);
  EXPECT_EQ(before, zlv_testing::read_file(Record::kFile));
  chmod(Record::kFile, 0644);
}

// A tutor killed in the middle of a write leaves a journal that the next
// read of the tutor plays back (a read-only connection cannot), where it
// used to take the file for a read-only one. --report, which only reads,
// says what it found.
TEST_F(RecordTest, AWriteCutShortIsUndoneBeforeTheNextRead) {
  Run({"的"}, 1);
  const std::string whole = zlv_testing::read_file(Record::kFile);
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    sqlite3* db = nullptr;
    sqlite3_open(Record::kFile, &db);
    // A cache of one page spills the new pages into the file before the commit.
    sqlite3_exec(db,
                 "PRAGMA cache_size = 1; BEGIN; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                 "WHERE i < 2000) INSERT INTO learner(name) SELECT hex(randomblob(100)) FROM n",
                 nullptr, nullptr, nullptr);
    _exit(0);
  }
  ASSERT_EQ(pid, waitpid(pid, nullptr, 0));
  const std::string journal = std::string(Record::kFile) + "-journal";
  ASSERT_TRUE(fs::exists(journal));
  ASSERT_NE(whole, zlv_testing::read_file(Record::kFile));

  std::vector<LearnerRuns> learners;
  std::string error;
  EXPECT_FALSE(Record::Learners("", learners, error));
  EXPECT_EQ("record.db holds a write that was cut short, which the tutor undoes when it next opens it", error);
  EXPECT_TRUE(fs::exists(journal));

  Record::Reset();
  Record::Login("learner A           ");
  EXPECT_EQ(nullptr, Record::Notice());
  EXPECT_FALSE(fs::exists(journal));
  EXPECT_EQ("1", Query("SELECT count(*) FROM learner"));
  EXPECT_EQ("的", Record::Weakest(ItemKind::Character, 5).at(0).text);
  Run({"一"});
  EXPECT_EQ("2", Query("SELECT count(*) FROM run"));
}

// ---- troubles on the way ----

// What gets in the way of a run's write.
enum class Hold {
  SizeLimit,       // RLIMIT_FSIZE at `limit(size of the file)`, SIGXFSZ ignored as the tutor does
  ReadOnlyFile,
  ReadOnlyFolder,
  Locked,          // another connection holds the file (BEGIN EXCLUSIVE)
  Writing,         // another connection is writing (BEGIN IMMEDIATE)
};

struct Hindrance {
  const char* name;
  int from;                          // the record's schema version before; -1: no file
  Hold hold;
  long long (*limit)(long long size);
  const char* says;                  // the notice after the run (GB 2312)
  const char* tells;                 // all of standard error
  bool later;                        // the session's next run, the hold gone, is recorded
};

const char* const kUnwritten = "tutor: record.db could not be written (File too large); this run is not recorded\n";
const char* const kBusy =
    "tutor: record.db stayed locked by another program past the timeout; this run is not recorded\n";
long long NoLimit(long long) { return -1; }

const Hindrance kHindrances[] = {
    {"new record past the size limit", -1, Hold::SizeLimit, [](long long) { return 8192LL; },
     "学习记录 record.db 写入失败，这次的成绩没有记录。", kUnwritten, true},
    {"record growing past the limit at a page's end", 2, Hold::SizeLimit, [](long long size) { return size; },
     "学习记录 record.db 写入失败，这次的成绩没有记录。", kUnwritten, true},
    {"record growing past the limit within a page", 2, Hold::SizeLimit, [](long long size) { return size + 1000; },
     "学习记录 record.db 写入失败，这次的成绩没有记录。", kUnwritten, true},
    {"older record whose upgrade cannot be journalled", 1, Hold::SizeLimit, [](long long) { return 1024LL; },
     "学习记录 record.db 写入失败，这次的成绩没有记录。", kUnwritten, true},
    {"read-only file", 2, Hold::ReadOnlyFile, NoLimit, "学习记录 record.db 是只读的，本次的练习和测试不作记录。",
     "tutor: record.db is read-only; runs are not recorded in this session\n", false},
    {"read-only folder", 2, Hold::ReadOnlyFolder, NoLimit,
     "学习记录 record.db 所在的文件夹不能写，本次的练习和测试不作记录。",
     "tutor: the folder of record.db cannot be written; runs are not recorded in this session\n", false},
    {"locked past the busy timeout", 2, Hold::Locked, NoLimit,
     "学习记录 record.db 一直被别的程序占用，这次的成绩没有记录。", kBusy, true},
    {"written by another past the busy timeout", 2, Hold::Writing, NoLimit,
     "学习记录 record.db 一直被别的程序占用，这次的成绩没有记录。", kBusy, true},
    {"older record written by another past the busy timeout", 1, Hold::Writing, NoLimit,
     "学习记录 record.db 一直被别的程序占用，这次的成绩没有记录。", kBusy, true},
};

// A run of `n` level-1 characters, none of them in the record yet: more
// rows than the record's pages hold.
void ManyRun(int n) {
  Record::Begin(Activity::Characters);
  for (int i = 0; i < n; ++i) {
    const char gb[2] = {char(0xB0 + i / 94), char(0xA1 + i % 94)};
    Record::Ask(ItemKind::Character, gb, 2);
    Record::Right();
  }
  Record::End({60, n, -1, n, n});
}

// A session in a child process (the limit is the whole process's): a run
// while the hold holds, then, the hold gone, another. The record as the
// first left it, and the notices after each, are left in files here.
void Session(const Hindrance& h) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid != 0) {
    int ws = 0;
    ASSERT_EQ(pid, waitpid(pid, &ws, 0));
    ASSERT_TRUE(WIFEXITED(ws) && WEXITSTATUS(ws) == 0) << ws;
    return;
  }
  if (!std::freopen("stderr.txt", "w", stderr)) _exit(2);
  Record::Reset();
  Record::BusyTimeout(50);
  Record::Login("learner A           ");
  std::optional<ModeBitsHold> modes;
  sqlite3* other = nullptr;
  rlimit unlimited{};
  getrlimit(RLIMIT_FSIZE, &unlimited);
  switch (h.hold) {
    case Hold::SizeLimit: {
      std::signal(SIGXFSZ, SIG_IGN);
      rlimit limit = unlimited;
      limit.rlim_cur = rlim_t(h.limit(fs::exists(Record::kFile) ? (long long)fs::file_size(Record::kFile) : 0));
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
      break;
    }
    case Hold::ReadOnlyFile: chmod(Record::kFile, 0444), modes.emplace(); break;
    case Hold::ReadOnlyFolder: chmod(".", 0555), modes.emplace(); break;
    case Hold::Locked:
    case Hold::Writing:
      if (sqlite3_open(Record::kFile, &other) != SQLITE_OK ||
          sqlite3_exec(other, h.hold == Hold::Locked ? "BEGIN EXCLUSIVE" : "BEGIN IMMEDIATE", nullptr, nullptr,
                       nullptr) != SQLITE_OK)
        _exit(4);
      break;
  }
  ManyRun(200);
  const std::string left = zlv_testing::read_file(Record::kFile);
  const bool journal = fs::exists(std::string(Record::kFile) + "-journal");
  const char* notice = Record::Notice();
  const std::string first = notice ? notice : "";
  setrlimit(RLIMIT_FSIZE, &unlimited);
  modes.reset();
  chmod(".", 0755);
  chmod(Record::kFile, 0644);
  sqlite3_close(other);   // its transaction undone
  ManyRun(3);
  notice = Record::Notice();
  zlv_testing::write_file("left.db", left);
  zlv_testing::write_file("outcome.txt", first + "\n" + (notice ? notice : "") + "\n" + (journal ? "journal" : ""));
  std::fflush(stderr);
  _exit(0);
}

// A run that cannot be written, for every reason of its own: what is said
// and the file left exactly as it was. A passing trouble loses that
// run only; a file that cannot be written is read for the rest of the
// session.
TEST_F(RecordTest, ARunThatCannotBeWrittenLeavesTheFileAsItWas) {
  for (const Hindrance& h : kHindrances) {
    SCOPED_TRACE(h.name);
    fs::current_path(old_);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::current_path(dir_);
    Record::Reset();
    Record::Login("learner A           ");
    if (h.from == 1) {
      ASSERT_TRUE(Record::Migrate(Record::kFile, 1));
    }
    if (h.from == 2) Run({"的", "一"}, 1);
    const std::string before = zlv_testing::read_file(Record::kFile);
    const int runs = std::atoi(Query("SELECT count(*) FROM run").c_str());

    Session(h);
    const std::string outcome = zlv_testing::read_file("outcome.txt");
    const size_t end = outcome.find('\n'), end2 = outcome.find('\n', end + 1);
    ASSERT_NE(std::string::npos, end2) << outcome;
    EXPECT_EQ(h.says, outcome.substr(0, end));
    EXPECT_EQ("", outcome.substr(end + 1, end2 - end - 1));   // the later run adds nothing to say
    EXPECT_EQ("", outcome.substr(end2 + 1));                  // no journal left to play back
    EXPECT_EQ(h.tells, zlv_testing::read_file("stderr.txt"));
    EXPECT_TRUE(before == zlv_testing::read_file("left.db"));
    EXPECT_EQ(runs + h.later, std::atoi(Query("SELECT count(*) FROM run").c_str()));
    if (h.from >= 0 || h.later) {
      EXPECT_EQ("ok", Query("PRAGMA integrity_check"));
    }
  }
}

}  // namespace
