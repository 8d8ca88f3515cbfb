// The learning record "record.db" in the working directory: every finished
// drill and test, and for each learner the counts of every item they were
// asked for. The only module that speaks SQL: screens tell it what happened
// through the calls below and ask it for what they draw. Texts going in and
// out are GB 2312, as everywhere in the program; the file keeps UTF-8.
//
// Every call opens the file, does its work in one transaction and closes
// it again, so that several tutors share one record and a tutor killed at
// any point leaves it whole. A file that is damaged, not a record or from a
// newer tutor is never written: the record is off for the rest of the run
// and Notice() says why, once. A read-only one is read but not written. A
// write that fails (a full disk, another tutor holding the file too long)
// loses that piece of work only, undone as a whole and said once; the next
// one tries again.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// What a run was. The order is that of the progress pages.
enum class Activity { Elements, Characters, Phrases, Weak, Comprehensive, Free };
constexpr int kActivities = 6;
// The name a run's activity has in the file ("element", ...).
const char* ActivityName(Activity a);

enum class ItemKind { Element, Character, Phrase };

// How the weakness of an item is scored from its recent counts (each run
// of the learner multiplies what came before by `decay`):
//   errors  = (wrong + prior_wrong) / (shown + prior_shown)
//   helps   = F1 uses / (shown + prior_shown)
//   slow    = min(max(mean answer time / learner's mean - 1, 0), slow_cap) / slow_cap
//   weakness = error_weight * errors + help_weight * helps + slow_weight * slow
struct WeakWeights {
  double decay = 0.9;
  double prior_wrong = 0.5, prior_shown = 2;
  double slow_cap = 2;
  double error_weight = 3, help_weight = 2, slow_weight = 1;
};
constexpr WeakWeights kWeakWeights{};

// A finished run as the screen counted it.
struct RunTotals {
  long seconds;         // as its speed counts them
  long correct;         // typed right: items (drills) or bytes (phrase drill and tests)
  long errors;          // typed wrong, in the same unit; -1: the wrong answers noted
  int speed, effective; // per minute; effective = speed except in the comprehensive test
};

struct RunRow {
  std::string started;  // local time "YYYY-MM-DD HH:MM:SS"
  long seconds, correct, errors, helps;
  int speed, effective;
};

struct ItemRow {
  std::string text;     // GB 2312
  long shown, correct, wrong, helps;
  long answer_ms, answers;   // time from prompt to right answer, and how many were timed
  double weakness;
  std::string instead;  // what was most often committed in its place (GB 2312), or ""
};

struct LearnerRuns {
  std::string name;     // GB 2312, trailing blanks removed
  std::vector<std::pair<Activity, RunRow>> runs;   // oldest first
};

class Record {
 public:
  // The learner whose runs follow (the name as user.tst holds it). Looks
  // at record.db once, so that a damaged one is told at once.
  static void Login(const char* name);
  // A run begins now.
  static void Begin(Activity a);
  // The learner is asked for an item (`len` bytes of GB 2312) from now on.
  static void Ask(ItemKind kind, const char* text, int len);
  // Something else was committed for it (in the element drill: the key).
  static void Wrong(const char* committed, int len);
  // F1 was pressed on it.
  static void Help();
  // It was answered right; the time since Ask is its answer time.
  static void Right();
  // The run ends: it and its items are written in one transaction. A run
  // without Begin is ignored.
  static void End(const RunTotals& totals);

  // Forgets the current learner's runs and items; ClearAll every learner's.
  static void ClearLearner();
  static void ClearAll();

  // The current learner's last `last` runs of an activity, oldest first.
  static std::vector<RunRow> Runs(Activity a, size_t last);
  // Their `n` weakest items of a kind (of characters: GB 2312 characters
  // of level 1, or of levels 1 and 2), weakest first.
  static std::vector<ItemRow> Weakest(ItemKind kind, size_t n, bool level2 = true);
  // The GB 2312 characters the current learner has been shown, one flag
  // per place of the 94 x 94 table (row-major from A1A1): one read, where
  // asking character by character would cost one look-up each.
  static std::vector<bool> Seen();

  // Read-only views for --report: every learner (or the one named, in
  // UTF-8), and the weakest characters of one learner. False with a
  // message in `error` when the file cannot be read.
  static bool Learners(const std::string& only_utf8, std::vector<LearnerRuns>& out, std::string& error);
  static bool WeakestOf(const std::string& name_gb, size_t n, std::vector<ItemRow>& out, std::string& error);

  // GB 2312 text in UTF-8, as the file keeps it.
  static std::string ToUtf8(const std::string& gb);

  // What the record writes, for a front end that keeps it elsewhere as well
  // (the browser's page, when it came from a class's server), as JSON with
  // texts in UTF-8: after a run, the run and every row it changed as they
  // stand now; after forgetting, who was forgotten. Unset: nothing.
  static void OnWrite(void (*listener)(const std::string& json));

  // Why the record is off, once (GB 2312), or nullptr. Also said on
  // standard error when it happens.
  static const char* Notice();
  static bool Usable();

  // The file, the schema version this tutor writes, and the one found in
  // the file (0: none yet). For tests.
  static const char* const kFile;
  static const int kSchemaVersion;
  // Brings a database file to schema version `version` (tests build old
  // records with it); false when it cannot.
  static bool Migrate(const char* path, int version);
  // Starts afresh: no learner, no run, the record on again (tests).
  static void Reset();
  // How long a call waits for another tutor that holds the file (tests;
  // Reset sets it back).
  static void BusyTimeout(int ms);
};
