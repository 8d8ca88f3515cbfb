#include "schema.h"

#include <string>

namespace schema {

namespace {

// One step per version: step k brings a database of version k to k + 1. A
// step is never changed once released; a new version adds a step. The
// words in braces are what the two dialects write differently.
//
// teacher        an account: its name and its password's Argon2id string.
// class          a class and the join code its learners join with.
// class_teacher  who teaches which class (a teacher sees these only).
// learner        one per learner of a class: the name they joined with
//                (UTF-8, as record.db keys it), the SHA-256 of their token,
//                the epoch a teacher's reset raises (saves made before it
//                are refused), their five best scores as user.tst keeps
//                them, and `runs`, the learning record's clock.
// run, item, mistake, pace
//                the learning record (record.db's tables, tutor/common/
//                record_schema.h) of every learner of every class.
// learner_file   the learner's other files kept for their browser (lfb.tmp).
//
// session        a teacher's login: the SHA-256 of the cookie's value, the
//                token the teacher's forms carry against cross-site posts.
// login_failure  recent failed logins by teacher name and by address.
// applied        the idempotency keys of the saves applied, so that a save
//                sent again is not counted twice.
const char* const kSteps[] = {
    R"(
CREATE TABLE teacher (
  id {id},
  name TEXT NOT NULL UNIQUE,
  password TEXT NOT NULL,
  created BIGINT NOT NULL
);
CREATE TABLE class (
  id {id},
  name TEXT NOT NULL,
  code TEXT NOT NULL UNIQUE,
  created BIGINT NOT NULL
);
CREATE TABLE class_teacher (
  class BIGINT NOT NULL REFERENCES class(id) ON DELETE CASCADE,
  teacher BIGINT NOT NULL REFERENCES teacher(id) ON DELETE CASCADE,
  PRIMARY KEY (class, teacher)
);
CREATE INDEX class_teacher_by_teacher ON class_teacher(teacher);
CREATE TABLE learner (
  id {id},
  class BIGINT NOT NULL REFERENCES class(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  token {blob} NOT NULL UNIQUE,
  epoch BIGINT NOT NULL DEFAULT 1,
  zylx INTEGER NOT NULL DEFAULT 0,
  dzlx INTEGER NOT NULL DEFAULT 0,
  czlx INTEGER NOT NULL DEFAULT 0,
  zhcs INTEGER NOT NULL DEFAULT 0,
  zycs INTEGER NOT NULL DEFAULT 0,
  runs BIGINT NOT NULL DEFAULT 0,
  joined BIGINT NOT NULL,
  UNIQUE (class, name)
);
CREATE TABLE run (
  id {id},
  learner BIGINT NOT NULL REFERENCES learner(id) ON DELETE CASCADE,
  activity TEXT NOT NULL CHECK (activity IN ('element', 'character', 'phrase', 'weak', 'comprehensive', 'free')),
  started TEXT NOT NULL,
  ended TEXT NOT NULL,
  seconds BIGINT NOT NULL,
  correct BIGINT NOT NULL,
  errors BIGINT NOT NULL,
  helps BIGINT NOT NULL,
  speed BIGINT NOT NULL,
  effective BIGINT NOT NULL
);
CREATE INDEX run_by_learner ON run(learner, activity, id);
CREATE TABLE item (
  learner BIGINT NOT NULL REFERENCES learner(id) ON DELETE CASCADE,
  kind TEXT NOT NULL CHECK (kind IN ('element', 'character', 'phrase')),
  text TEXT NOT NULL,
  shown BIGINT NOT NULL,
  correct BIGINT NOT NULL,
  wrong BIGINT NOT NULL,
  helps BIGINT NOT NULL,
  answer_ms BIGINT NOT NULL,
  answers BIGINT NOT NULL,
  recent_shown DOUBLE PRECISION NOT NULL,
  recent_wrong DOUBLE PRECISION NOT NULL,
  recent_helps DOUBLE PRECISION NOT NULL,
  recent_ms DOUBLE PRECISION NOT NULL,
  recent_answers DOUBLE PRECISION NOT NULL,
  at_run BIGINT NOT NULL,
  weakness DOUBLE PRECISION NOT NULL,
  PRIMARY KEY (learner, kind, text)
);
CREATE TABLE mistake (
  learner BIGINT NOT NULL,
  kind TEXT NOT NULL,
  text TEXT NOT NULL,
  committed TEXT NOT NULL,
  times BIGINT NOT NULL,
  PRIMARY KEY (learner, kind, text, committed),
  FOREIGN KEY (learner, kind, text) REFERENCES item(learner, kind, text) ON DELETE CASCADE
);
CREATE TABLE pace (
  learner BIGINT NOT NULL REFERENCES learner(id) ON DELETE CASCADE,
  kind TEXT NOT NULL,
  recent_ms DOUBLE PRECISION NOT NULL,
  recent_answers DOUBLE PRECISION NOT NULL,
  PRIMARY KEY (learner, kind)
);
CREATE TABLE learner_file (
  learner BIGINT NOT NULL REFERENCES learner(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  body {blob} NOT NULL,
  PRIMARY KEY (learner, name)
);
)",
    R"(
CREATE TABLE session (
  id {blob} PRIMARY KEY,
  teacher BIGINT NOT NULL REFERENCES teacher(id) ON DELETE CASCADE,
  csrf TEXT NOT NULL,
  expires BIGINT NOT NULL
);
CREATE INDEX session_by_expiry ON session(expires);
CREATE TABLE login_failure (
  who TEXT PRIMARY KEY,
  since BIGINT NOT NULL,
  failures INTEGER NOT NULL
);
CREATE TABLE applied (
  learner BIGINT NOT NULL REFERENCES learner(id) ON DELETE CASCADE,
  key TEXT NOT NULL,
  at BIGINT NOT NULL,
  PRIMARY KEY (learner, key)
);
CREATE INDEX applied_by_age ON applied(at);
)",
};
constexpr int kLatest = int(sizeof kSteps / sizeof kSteps[0]);

std::string dialect_of(std::string sql, db::Dialect d) {
  const bool pg = d == db::Dialect::Postgres;
  const std::pair<const char*, const char*> words[] = {
      {"{id}", pg ? "BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY" : "INTEGER PRIMARY KEY"},
      {"{blob}", pg ? "BYTEA" : "BLOB"},
  };
  for (const auto& [word, text] : words)
    for (size_t at; (at = sql.find(word)) != std::string::npos;) sql.replace(at, std::string(word).size(), text);
  return sql;
}

// Held by the migrating transaction on PostgreSQL ("ZLVS").
constexpr long long kMigrationLock = 0x5A4C5653;

int held(db::Connection& c) {
  c.script("CREATE TABLE IF NOT EXISTS zelvan_schema (version INTEGER NOT NULL)");
  db::Rows r = c.query("SELECT max(version) FROM zelvan_schema");
  return r.empty() || r.null(0, 0) ? 0 : int(r.integer(0, 0));
}

}  // namespace

int latest() { return kLatest; }

int version(db::Database& d) {
  return d.write([](db::Connection& c) { return held(c); });
}

int migrate(db::Database& d, int to) {
  return d.write([to](db::Connection& c) {
    if (c.dialect() == db::Dialect::Postgres) c.query("SELECT pg_advisory_xact_lock($1)", {kMigrationLock});
    const int from = held(c);
    if (from > kLatest)
      throw db::Error(db::Error::Other, "the database is of version " + std::to_string(from) +
                                            ", written by a newer zelvan-server (this one writes version " +
                                            std::to_string(kLatest) + ")");
    for (int v = from; v < to && v < kLatest; ++v) c.script(dialect_of(kSteps[v], c.dialect()));
    if (to > from) {
      c.query("DELETE FROM zelvan_schema");
      c.query("INSERT INTO zelvan_schema (version) VALUES ($1)", {(long long)std::min(to, kLatest)});
    }
    return from;
  });
}

}  // namespace schema
