/*
 * Rebuilds one learner's record as a new SQLite database held in memory and returns its file image
 * as a string. The record's values go through a small wrapper that owns the connection and its
 * prepared statements and turns SQLite errors into exceptions. Schema and rows are written in one
 * transaction, and the image is taken after the commit.
 */
#include "record_file.h"

#include <sqlite3.h>

#include <stdexcept>

#include "record_schema.h"

namespace {

// Statements handed out by prepare() stay owned by this object and are valid until bytes()
// finalizes them, so bytes() comes last.
class Memory {
 public:
  Memory() {
    if (sqlite3_open(":memory:", &db_) != SQLITE_OK) fail();
  }
  ~Memory() { sqlite3_close(db_); }
  void exec(const std::string& sql) {
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) fail();
  }
  // One row: values bound as text, integers or reals by what they are.
  template <class... V>
  void row(sqlite3_stmt* st, const V&... v) {
    // SQLite numbers parameters from 1, and the fold binds from left to right, so arguments must
    // follow the order of the placeholders: for the learner row, id is 1, name 2 and runs 3.
    int i = 0;
    (bind(st, ++i, v), ...);
    if (sqlite3_step(st) != SQLITE_DONE) fail();
    // Without the reset the statement could not take new bindings for the next row.
    sqlite3_reset(st);
  }
  sqlite3_stmt* prepare(const char* sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) != SQLITE_OK) fail();
    statements_.push_back(st);
    return st;
  }
  std::string bytes() {
    for (sqlite3_stmt* st : statements_) sqlite3_finalize(st);
    statements_.clear();
    sqlite3_int64 size = 0;
    unsigned char* p = sqlite3_serialize(db_, "main", &size, 0);
    if (!p) fail();
    // The serialized buffer belongs to the caller, so it is copied before being freed.
    std::string out(reinterpret_cast<char*>(p), size_t(size));
    sqlite3_free(p);
    return out;
  }

 private:
  void bind(sqlite3_stmt* st, int i, long long v) { sqlite3_bind_int64(st, i, v); }
  void bind(sqlite3_stmt* st, int i, double v) { sqlite3_bind_double(st, i, v); }
  void bind(sqlite3_stmt* st, int i, const std::string& v) {
    sqlite3_bind_text(st, i, v.data(), int(v.size()), SQLITE_TRANSIENT);
  }
  [[noreturn]] void fail() { throw std::runtime_error(std::string("record.db: ") + sqlite3_errmsg(db_)); }
  sqlite3* db_ = nullptr;
  std::vector<sqlite3_stmt*> statements_;
};

}  // namespace

std::string record_file(const store::Record& r) {
  Memory m;
  m.exec("BEGIN");
  for (const char* step : record_schema::kSteps) m.exec(step);
  m.exec("PRAGMA application_id = " + std::to_string(record_schema::kApplicationId) +
         "; PRAGMA user_version = " + std::to_string(record_schema::kVersions));
  // The file holds a single learner, numbered 1 whatever the id on the server; the rows below
  // refer to it.
  const long long id = 1;
  m.row(m.prepare("INSERT INTO learner (id, name, runs) VALUES (?, ?, ?)"), id, r.name, r.runs);
  sqlite3_stmt* run = m.prepare(
      "INSERT INTO run (learner, activity, started, ended, seconds, correct, errors, helps, speed, effective) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  for (const parse::RunRow& u : r.run_rows)
    m.row(run, id, u.activity, u.started, u.ended, u.seconds, u.correct, u.errors, u.helps, u.speed, u.effective);
  sqlite3_stmt* item = m.prepare(
      "INSERT INTO item (learner, kind, text, shown, correct, wrong, helps, answer_ms, answers, recent_shown, "
      "recent_wrong, recent_helps, recent_ms, recent_answers, at_run, weakness) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  // at_run is bound after the recent values, as the INSERT lists it, not where ItemRow declares
  // it.
  for (const parse::ItemRow& t : r.items)
    m.row(item, id, t.kind, t.text, t.shown, t.correct, t.wrong, t.helps, t.answer_ms, t.answers, t.recent_shown,
          t.recent_wrong, t.recent_helps, t.recent_ms, t.recent_answers, t.at_run, t.weakness);
  sqlite3_stmt* mistake = m.prepare("INSERT INTO mistake (learner, kind, text, committed, times) VALUES (?, ?, ?, ?, ?)");
  for (const parse::MistakeRow& x : r.mistakes) m.row(mistake, id, x.kind, x.text, x.committed, x.times);
  sqlite3_stmt* pace = m.prepare("INSERT INTO pace (learner, kind, recent_ms, recent_answers) VALUES (?, ?, ?, ?)");
  for (const parse::PaceRow& p : r.pace) m.row(pace, id, p.kind, p.recent_ms, p.recent_answers);
  m.exec("COMMIT");
  return m.bytes();
}
