// The class server's store in this process, on SQLite and on PostgreSQL:
// the migrations from every version, the tutor's own learning record
// carried through the server and back whole, saves counted once, and the
// teacher's reset.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "parse.h"
#include "record.h"
#include "record_file.h"
#include "schema.h"
#include "server_e2e.h"
#include "store.h"

namespace fs = std::filesystem;
using server_e2e::Backend;

namespace {

// This file's plain literals are GB 2312, as the tutor's record takes them;
// the server's texts are UTF-8.
std::string U(const char8_t* s) { return reinterpret_cast<const char*>(s); }

class StoreTest : public ::testing::TestWithParam<Backend> {
 protected:
  // Where a fresh database of this backend is; "" (the test is skipped)
  // when there is none.
  std::string Where(const std::string& suffix = "") {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string skip;
    std::vector<std::string> where = server_e2e::fresh_store(GetParam(), std::string(info->name()) + suffix, skip);
    if (where.empty()) {
      if (std::getenv("CI")) ADD_FAILURE() << skip;
      std::printf("server tests skipped: %s\n", skip.c_str());
      return "";
    }
    return where[1];
  }
  std::unique_ptr<db::Database> Fresh(const std::string& suffix = "") {
    const std::string where = Where(suffix);
    return where.empty() ? nullptr : db::Database::open(where);
  }
};

std::string Name(const ::testing::TestParamInfo<Backend>& info) { return info.param.name; }

TEST_P(StoreTest, MigratesFromEveryVersionAndRefusesANewerOne) {
  for (int from = 0; from < schema::latest(); ++from) {
    SCOPED_TRACE(from);
    auto d = Fresh(std::to_string(from));
    if (!d) GTEST_SKIP();
    EXPECT_EQ(0, schema::migrate(*d, from));
    if (from >= 1) {
      // A class and a learner of that version are kept.
      store::Store s(*d);
      s.add_class(U(u8"七年级"), std::nullopt, 1);
      store::Learner l;
      ASSERT_EQ(store::Store::Joined::Ok, s.join(s.classes(std::nullopt).at(0).code, U(u8"王芳"), "digest", 1, l));
    }
    EXPECT_EQ(from, schema::migrate(*d));
    EXPECT_EQ(schema::latest(), schema::version(*d));
    if (from >= 1) {
      EXPECT_EQ(U(u8"王芳"), store::Store(*d).learners(1).at(0).name);
    }
    EXPECT_EQ(schema::latest(), schema::migrate(*d));   // nothing more to do
  }
  auto d = Fresh("newer");
  if (!d) GTEST_SKIP();
  schema::migrate(*d);
  d->write([](db::Connection& c) { c.query("UPDATE zelvan_schema SET version = version + 1"); });
  try {
    schema::migrate(*d);
    ADD_FAILURE() << "a newer database was taken";
  } catch (const db::Error& e) {
    EXPECT_NE(std::string::npos, std::string(e.what()).find("newer zelvan-server")) << e.what();
  }
}

// Servers starting at once on one database: one migrates, the others
// find it done.
TEST_P(StoreTest, MigrationsAtOnce) {
  const std::string where = Where();
  if (where.empty()) GTEST_SKIP();
  std::atomic<int> failed = 0, migrated = 0;
  std::vector<std::thread> servers;
  for (int i = 0; i < 4; ++i)
    servers.emplace_back([&] {
      try {
        auto d = db::Database::open(where);
        if (schema::migrate(*d) == 0) ++migrated;
      } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
        ++failed;
      }
    });
  for (std::thread& t : servers) t.join();
  EXPECT_EQ(0, failed);
  EXPECT_EQ(1, migrated);
}

// The tutor's record of a learner, written by the tutor's own module and
// told as it writes (Record::OnWrite), applied by the server and given
// back as record.db: the same rows as the tutor's file.
TEST_P(StoreTest, TheTutorsRecordComesBackWhole) {
  auto d = Fresh();
  if (!d) GTEST_SKIP();
  schema::migrate(*d);
  store::Store s(*d);
  const store::ClassInfo c = s.add_class("class", std::nullopt, 1);
  store::Learner l;
  ASSERT_EQ(store::Store::Joined::Ok, s.join(c.code, "learner A", "digest", 1, l));

  const fs::path dir = zlv_testing::fresh_dir(std::string("record-trip-") + GetParam().name), old = fs::current_path();
  fs::current_path(dir);
  static std::vector<std::string> told;
  told.clear();
  Record::Reset();
  Record::OnWrite([](const std::string& json) { told.push_back(json); });
  Record::Login("learner A           ");
  const char* texts[] = {"的", "一", "是"};
  for (int run = 0; run < 3; ++run) {
    Record::Begin(run == 2 ? Activity::Weak : Activity::Characters);
    for (int i = 0; i <= run; ++i) {
      Record::Ask(ItemKind::Character, texts[i], 2);
      if (i == run) Record::Wrong("吖", 2);
      Record::Right();
    }
    Record::End({30L + run, long(run + 1), -1, 10 + run, 10 + run});
  }
  Record::OnWrite(nullptr);
  ASSERT_EQ(3u, told.size());
  for (size_t k = 0; k < told.size(); ++k) {
    parse::Journal j;
    std::string why;
    ASSERT_TRUE(parse::journal(R"({"epoch":1,"record":)" + told[k] + "}", j, why)) << why << "\n" << told[k];
    EXPECT_EQ(store::Saved::Applied, s.save_run(l.id, "key-" + std::to_string(k), j, 2));
  }
  zlv_testing::write_file("server.db", record_file(s.record(l.id)));
  fs::current_path(old);
  Record::Reset();

  // Every table, ids left out, as text.
  auto dump = [](const std::string& path) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    std::string out;
    for (const char* sql :
         {"PRAGMA application_id", "PRAGMA user_version", "SELECT name, runs FROM learner",
          "SELECT activity, started, ended, seconds, correct, errors, helps, speed, effective FROM run ORDER BY id",
          "SELECT kind, text, shown, correct, wrong, helps, answer_ms, answers, recent_shown, recent_wrong, "
          "recent_helps, recent_ms, recent_answers, at_run, weakness FROM item ORDER BY kind, text",
          "SELECT kind, text, committed, times FROM mistake ORDER BY 1, 2, 3",
          "SELECT kind, recent_ms, recent_answers FROM pace ORDER BY kind"}) {
      sqlite3_stmt* st = nullptr;
      sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
      while (sqlite3_step(st) == SQLITE_ROW) {
        for (int c = 0; c < sqlite3_column_count(st); ++c) {
          const unsigned char* t = sqlite3_column_text(st, c);
          out += std::string(t ? reinterpret_cast<const char*>(t) : "NULL") + "|";
        }
        out += "\n";
      }
      sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return out;
  };
  const std::string tutor = dump((dir / Record::kFile).string());
  EXPECT_NE(std::string::npos, tutor.find(U(u8"是|吖|1|"))) << tutor;
  EXPECT_EQ(tutor, dump((dir / "server.db").string()));
}

// A save sent again does nothing; one made before the teacher's reset is
// refused; another learner's class keeps its own.
TEST_P(StoreTest, SavesCountOnceAndNotAcrossAReset) {
  auto d = Fresh();
  if (!d) GTEST_SKIP();
  schema::migrate(*d);
  store::Store s(*d);
  const store::ClassInfo c = s.add_class("class", std::nullopt, 1);
  store::Learner a;
  ASSERT_EQ(store::Store::Joined::Ok, s.join(c.code, "A", "digest a", 1, a));
  store::Learner again;
  EXPECT_EQ(store::Store::Joined::NameTaken, s.join(c.code, "A", "digest b", 1, again));
  EXPECT_EQ(store::Store::Joined::NoClass, s.join("ZZZZZZZZ", "B", "digest b", 1, again));

  parse::Journal j;
  std::string why;
  ASSERT_TRUE(parse::journal(server_e2e::run_body(1, "A", 1, 30, U(u8"的")), j, why)) << why;
  EXPECT_EQ(store::Saved::Applied, s.save_run(a.id, "run-1-key", j, 5));
  EXPECT_EQ(store::Saved::Duplicate, s.save_run(a.id, "run-1-key", j, 6));
  EXPECT_EQ(1u, s.runs_of_learner(a.id).size());
  parse::Scores best;
  best.v[3] = 42;
  EXPECT_EQ(store::Saved::Applied, s.save_scores(a.id, 1, "", best, 0, 6));
  EXPECT_EQ(42, s.learner(a.id)->scores.v[3]);
  EXPECT_EQ(1u, s.weakest_of_class(c.id, 5).size());

  s.reset(a.id);
  const store::Learner now = *s.learner(a.id);
  EXPECT_EQ(2, now.epoch);
  EXPECT_EQ(0, now.scores.v[3]);
  EXPECT_TRUE(s.runs_of_learner(a.id).empty());
  EXPECT_TRUE(s.weakest_of_learner(a.id, 5).empty());
  EXPECT_EQ(store::Saved::Stale, s.save_run(a.id, "run-2-key", j, 7));
  EXPECT_EQ(store::Saved::Stale, s.save_scores(a.id, 1, "", best, 0, 7));
  j.epoch = 2;
  EXPECT_EQ(store::Saved::Applied, s.save_run(a.id, "run-2-key", j, 7));

  // Keys are kept for their time, then forgotten.
  s.prune(7 + 100, 50);
  EXPECT_EQ(store::Saved::Applied, s.save_run(a.id, "run-2-key", j, 200));
}

// Saves of one learner from two machines, in the order they arrive: a best
// kept gives way only to a higher one, or to the learner's reset of it.
TEST_P(StoreTest, ABestGivesWayOnlyToAHigherOneOrAReset) {
  auto d = Fresh();
  if (!d) GTEST_SKIP();
  schema::migrate(*d);
  store::Store s(*d);
  const store::ClassInfo c = s.add_class("class", std::nullopt, 1);
  store::Learner a;
  ASSERT_EQ(store::Store::Joined::Ok, s.join(c.code, "A", "digest a", 1, a));
  struct Save {
    const char* what;
    parse::Scores sent;
    unsigned reset;
    parse::Scores kept;
  };
  const Save saves[] = {
      {"first", {{10, 20, 30, 40, 50}}, 0, {{10, 20, 30, 40, 50}}},
      {"lower and higher", {{5, 25, 30, 0, 60}}, 0, {{10, 25, 30, 40, 60}}},
      {"two reset, one of them lower", {{0, 30, 30, 2, 60}}, 1u << 0 | 1u << 3, {{0, 30, 30, 2, 60}}},
      {"a reset to a higher one", {{0, 0, 99, 0, 0}}, 1u << 2, {{0, 30, 99, 2, 60}}},
  };
  long long now = 10;
  for (const Save& v : saves) {
    SCOPED_TRACE(v.what);
    ASSERT_EQ(store::Saved::Applied, s.save_scores(a.id, 1, "", v.sent, v.reset, ++now));
    const parse::Scores got = s.learner(a.id)->scores;
    EXPECT_EQ(std::vector<int>(v.kept.v, v.kept.v + parse::kScores), std::vector<int>(got.v, got.v + parse::kScores));
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, StoreTest, ::testing::ValuesIn(server_e2e::kBackends), Name);

}  // namespace
