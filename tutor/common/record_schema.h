// The learning record's file record.db: its schema, which the tutor's
// record (tutor/record.cpp) writes and the class server (server/) writes
// too, for a learner's browser, from the same tables it keeps itself.
// Includes nothing.
#pragma once

namespace record_schema {

// "ZLVR": tells our record from any other SQLite file.
inline constexpr int kApplicationId = 0x5A4C5652;

// The schema, one step per version: step k brings a file of version k to
// version k + 1. A step is never changed once released; a new version adds
// a step.
//
// learner   one row per name of user.tst that has a run (UTF-8, trailing
//           blanks removed); `runs` counts their runs that asked for items,
//           the clock by which recent counts weigh more.
// run       every finished drill or test: when, how long (in the seconds its
//           speed counts), items or bytes typed right and wrong (in the
//           unit its speed counts), F1 uses and the speeds it showed.
// item      per learner, kind and text: how often it was asked for, typed
//           right, typed wrong, helped with F1, the time from prompt to right
//           answer (sum and count), the same counts weighted by recency
//           (recent_*, as of the learner's run `at_run`) and the weakness
//           the weak-character drill draws by.
// mistake   per item, what was committed in its place and how often.
// pace      per learner and kind, the recent mean answer time, by which an
//           item's answers count as slow.
// Version 2:
// learner.seen  the characters among the learner's items as one bit per
//           place of the 94 x 94 GB 2312 table (row-major from A1A1, low bit
//           first), which the weak drill reads in one row rather than
//           thousands; NULL until a run is written (then made from item).
inline constexpr const char* kSteps[] = {
    R"(
CREATE TABLE learner (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL UNIQUE,
  runs INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE run (
  id INTEGER PRIMARY KEY,
  learner INTEGER NOT NULL REFERENCES learner(id) ON DELETE CASCADE,
  activity TEXT NOT NULL CHECK (activity IN ('element', 'character', 'phrase', 'weak', 'comprehensive', 'free')),
  started TEXT NOT NULL,
  ended TEXT NOT NULL,
  seconds INTEGER NOT NULL,
  correct INTEGER NOT NULL,
  errors INTEGER NOT NULL,
  helps INTEGER NOT NULL,
  speed INTEGER NOT NULL,
  effective INTEGER NOT NULL
);
CREATE INDEX run_by_learner ON run(learner, activity, id);
CREATE TABLE item (
  learner INTEGER NOT NULL REFERENCES learner(id) ON DELETE CASCADE,
  kind TEXT NOT NULL CHECK (kind IN ('element', 'character', 'phrase')),
  text TEXT NOT NULL,
  shown INTEGER NOT NULL,
  correct INTEGER NOT NULL,
  wrong INTEGER NOT NULL,
  helps INTEGER NOT NULL,
  answer_ms INTEGER NOT NULL,
  answers INTEGER NOT NULL,
  recent_shown REAL NOT NULL,
  recent_wrong REAL NOT NULL,
  recent_helps REAL NOT NULL,
  recent_ms REAL NOT NULL,
  recent_answers REAL NOT NULL,
  at_run INTEGER NOT NULL,
  weakness REAL NOT NULL,
  PRIMARY KEY (learner, kind, text)
) WITHOUT ROWID;
CREATE INDEX item_weakest ON item(learner, kind, weakness DESC);
CREATE TABLE mistake (
  learner INTEGER NOT NULL,
  kind TEXT NOT NULL,
  text TEXT NOT NULL,
  committed TEXT NOT NULL,
  times INTEGER NOT NULL,
  PRIMARY KEY (learner, kind, text, committed),
  FOREIGN KEY (learner, kind, text) REFERENCES item(learner, kind, text) ON DELETE CASCADE
) WITHOUT ROWID;
CREATE TABLE pace (
  learner INTEGER NOT NULL REFERENCES learner(id) ON DELETE CASCADE,
  kind TEXT NOT NULL,
  recent_ms REAL NOT NULL,
  recent_answers REAL NOT NULL,
  PRIMARY KEY (learner, kind)
) WITHOUT ROWID;
)",
    "ALTER TABLE learner ADD COLUMN seen BLOB;",
};
inline constexpr int kVersions = int(sizeof kSteps / sizeof kSteps[0]);

}  // namespace record_schema
