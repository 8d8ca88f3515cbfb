// The learning record's three costs: drawing a weak-character page from a
// big record, writing one run with its items (and the work a keystroke
// adds meanwhile), and --report over 100,000 runs.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "record.h"
#include "weak.h"
#include "zlv_testing.h"

namespace fs = std::filesystem;

namespace {

const char kName[] = "learner             ";

// A record in its own folder: one learner with every GB 2312 character
// seen and `runs` runs, written straight in one transaction.
std::string Make(const std::string& tag, int runs) {
  const std::string dir = zlv_testing::fresh_dir("bench-record-" + tag);
  const std::string path = dir + "/" + Record::kFile;
  Record::Migrate(path.c_str(), Record::kSchemaVersion);
  sqlite3* db;
  sqlite3_open(path.c_str(), &db);
  sqlite3_exec(db, "BEGIN; INSERT INTO learner(id, name, runs) VALUES (1, 'learner', 0)", nullptr, nullptr, nullptr);
  sqlite3_stmt* run;
  sqlite3_prepare_v2(db,
                     "INSERT INTO run(learner, activity, started, ended, seconds, correct, errors, helps, speed, "
                     "effective) VALUES (1, 'character', '2024-01-01 08:00:00', '2024-01-01 08:01:00', 60, ?, 2, 1, ?, ?)",
                     -1, &run, nullptr);
  for (int i = 0; i < runs; ++i) {
    sqlite3_bind_int(run, 1, 30 + i % 20);
    sqlite3_bind_int(run, 2, 30 + i % 20);
    sqlite3_bind_int(run, 3, 30 + i % 20);
    sqlite3_step(run);
    sqlite3_reset(run);
  }
  sqlite3_finalize(run);
  sqlite3_stmt* item;
  sqlite3_prepare_v2(db,
                     "INSERT INTO item VALUES (1, 'character', ?, 10, 8, 2, 1, 9000, 8, 5, 1, 0.5, 4000, 4, 1, ?)", -1,
                     &item, nullptr);
  for (int k = 0; k < 6768; ++k) {
    if (k >= 3755 && k < 3760) continue;   // the empty places at the end of row 55
    const char gb[2] = {char(0xB0 + k / 94), char(0xA1 + k % 94)};
    const std::string text = Record::ToUtf8(std::string(gb, 2));
    sqlite3_bind_text(item, 1, text.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_double(item, 2, (k * 7919 % 6763) / 6763.0);
    sqlite3_step(item);
    sqlite3_reset(item);
  }
  sqlite3_finalize(item);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return dir;
}

struct InRecord {
  explicit InRecord(const std::string& dir) : old(fs::current_path()) {
    fs::current_path(dir);
    Record::Reset();
    Record::Login(kName);
  }
  ~InRecord() { fs::current_path(old); }
  fs::path old;
};

// Make's record with one run more written by the tutor, which keeps
// what the learner has seen as the drill reads it.
std::string MakeWritten(const std::string& tag, int runs) {
  const std::string dir = Make(tag, runs);
  InRecord in(dir);
  Record::Begin(Activity::Characters);
  Record::Ask(ItemKind::Character, "\xB0\xA1", 2);
  Record::Right();
  Record::End({60, 1, -1, 1, 1});
  return dir;
}

// What the first page of a weak drill asks the record: the characters
// seen (read once a run) and the 50 weakest (every page).
void BM_WeakPage(benchmark::State& state) {
  static const std::string dir = MakeWritten("page", 10000);
  InRecord in(dir);
  for (auto _ : state) {
    benchmark::DoNotOptimize(Record::Seen());
    benchmark::DoNotOptimize(Record::Weakest(ItemKind::Character, size_t(Prac_rz::kWeakPool), true));
  }
}
BENCHMARK(BM_WeakPage)->Unit(benchmark::kMillisecond);

// A run of 35 characters, each typed wrong once and helped once, written.
void BM_WriteRun(benchmark::State& state) {
  static const std::string dir = Make("write", 10000);
  InRecord in(dir);
  for (auto _ : state) {
    Record::Begin(Activity::Characters);
    for (int k = 0; k < 35; ++k) {
      const char gb[2] = {char(0xB0 + k), char(0xA1 + k)};
      Record::Ask(ItemKind::Character, gb, 2);
      Record::Wrong("\xB5\xC4", 2);
      Record::Help();
      Record::Right();
    }
    Record::End({60, 35, -1, 35, 35});
  }
}
BENCHMARK(BM_WriteRun)->Unit(benchmark::kMillisecond);

// What the record adds to a keystroke of a drill: an item asked, a wrong
// commit, F1 and the answer.
void BM_Keystroke(benchmark::State& state) {
  Record::Reset();
  Record::Begin(Activity::Characters);
  int k = 0;
  for (auto _ : state) {
    const char gb[2] = {char(0xB0 + k % 40), char(0xA1 + k % 90)};
    Record::Ask(ItemKind::Character, gb, 2);
    Record::Wrong("\xB5\xC4", 2);
    Record::Help();
    Record::Right();
    ++k;
  }
  state.SetItemsProcessed(state.iterations() * 4);
  Record::Reset();
}
BENCHMARK(BM_Keystroke)->Unit(benchmark::kMicrosecond);

// tutor --report over 100,000 runs, the whole process.
void BM_Report(benchmark::State& state) {
  static const std::string dir = Make("report", 100000);
  const std::string cmd = "cd '" + dir + "' && PATH='" ZLV_DATA_DIR "' '" ZLV_BIN_DIR "/tutor' --report >/dev/null";
  for (auto _ : state)
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("tutor --report failed");
}
BENCHMARK(BM_Report)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
