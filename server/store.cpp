/*
 * Keeps teachers, classes, learners, their learning records, sessions and failed logins in the
 * database through parameterized SQL. Each operation passes a function to db_.read or db_.write,
 * and the statements inside it work on the one connection it receives. Saves coming from a learner
 * first pass a shared check of epoch and key, which answers Stale or Duplicate before anything of
 * the save is written. A teacher's reset raises the epoch, so saves made before it fail that
 * check. Rows are read by column position, so each SELECT list and the code that unpacks it must
 * change together.
 */
#include "store.h"

#include "auth.h"

namespace store {

namespace {

using db::Blob;
using db::Connection;
using db::Rows;
using db::Value;

// The order is what learner_of() reads by index, and the prefixes require a query that names
// learner l and class c.
constexpr const char* kLearnerColumns =
    "l.id, l.class, l.epoch, l.runs, l.name, c.name, l.zylx, l.dzlx, l.czlx, l.zhcs, l.zycs";

// Columns 0 to 5 are the ids, counters and names; the scores follow in the order of
// parse::kScoreNames, so score k is in column 6 + k, from zylx in 6 to zycs in 10.
Learner learner_of(const Rows& r, size_t i) {
  Learner l;
  l.id = r.integer(i, 0);
  l.class_id = r.integer(i, 1);
  l.epoch = r.integer(i, 2);
  l.runs = r.integer(i, 3);
  l.name = r.text(i, 4);
  l.class_name = r.text(i, 5);
  for (int k = 0; k < parse::kScores; ++k) l.scores.v[k] = int(r.integer(i, 6 + k));
  return l;
}

// The condition is pasted into the SQL as text, so it must be a constant of this code with $1
// where the value belongs. Both callers test a unique column, which is why reading row 0 is
// enough.
std::optional<Learner> one_learner(Connection& c, const std::string& where, const Value& v) {
  Rows r = c.query(std::string("SELECT ") + kLearnerColumns + " FROM learner l JOIN class c ON c.id = l.class WHERE " +
                       where,
                   {v});
  if (r.empty()) return std::nullopt;
  return learner_of(r, 0);
}

// The start of every save: the epoch it was made in, then its key, which
// is kept so that the same save sent again does nothing.
std::optional<Saved> refused(Connection& c, long long learner, long long epoch, const std::string& key,
                             long long now) {
  // The epoch is tested before the key is stored, so a stale save leaves no key behind. With epoch
  // 4 in the database, a save made in epoch 3 is Stale; so is one for a learner who no longer
  // exists.
  Rows e = c.query("SELECT epoch FROM learner WHERE id = $1", {learner});
  if (e.empty() || e.integer(0, 0) != epoch) return Saved::Stale;
  // A save without a key skips the duplicate test, so sending it twice applies it twice.
  if (key.empty()) return std::nullopt;
  // Inserting and testing are one statement: a key already present gives a conflict, no row comes
  // back, and the save is a Duplicate. Keys are unique per learner, so two learners may use the
  // same one. The insert shares the caller's transaction, so the key is kept together with the
  // save it stands for.
  Rows k = c.query("INSERT INTO applied (learner, key, at) VALUES ($1, $2, $3) ON CONFLICT DO NOTHING RETURNING 1",
                   {learner, key, now});
  if (k.empty()) return Saved::Duplicate;
  return std::nullopt;
}

// Empties the learning record and sets its clock back to 0, inside the caller's transaction.
// Mistakes go before items because they refer to them. Scores, epoch, files and applied keys are
// left as they are.
void forget_record(Connection& c, long long learner) {
  for (const char* sql : {"DELETE FROM mistake WHERE learner = $1", "DELETE FROM item WHERE learner = $1",
                          "DELETE FROM pace WHERE learner = $1", "DELETE FROM run WHERE learner = $1"})
    c.query(sql, {learner});
  c.query("UPDATE learner SET runs = 0 WHERE id = $1", {learner});
}

// Shared by the class and the learner listing. The condition is pasted in as text, so it must be a
// constant that uses the aliases r or l and $1. Ordering by id gives the runs in the order they
// were stored, not by their start time.
std::vector<Run> runs_where(db::Database& d, const char* where, long long v) {
  return d.read([&](Connection& c) {
    Rows r = c.query(std::string("SELECT r.id, r.learner, l.name, r.activity, r.started, r.ended, r.seconds, r.correct, "
                                 "r.errors, r.helps, r.speed, r.effective FROM run r JOIN learner l ON l.id = r.learner "
                                 "WHERE ") +
                         where + " ORDER BY r.id",
                     {v});
    std::vector<Run> out;
    for (size_t i = 0; i < r.size(); ++i)
      out.push_back({r.integer(i, 0), r.integer(i, 1), r.text(i, 2), r.text(i, 3), r.text(i, 4), r.text(i, 5),
                     r.integer(i, 6), r.integer(i, 7), r.integer(i, 8), r.integer(i, 9), r.integer(i, 10),
                     r.integer(i, 11)});
    return out;
  });
}

// Expects six columns in this order: text, number of learners, shown, wrong, helps, and weakness
// as a real. Both weakest_ queries are shaped to fit it.
std::vector<Weak> weak_rows(const Rows& r) {
  std::vector<Weak> out;
  for (size_t i = 0; i < r.size(); ++i)
    out.push_back({r.text(i, 0), r.integer(i, 1), r.integer(i, 2), r.integer(i, 3), r.integer(i, 4), r.real(i, 5)});
  return out;
}

}  // namespace

// RETURNING yields a row only when one was inserted, so a name already in use gives false and
// leaves the existing account and its password untouched.
bool Store::add_teacher(const std::string& name, const std::string& hash, long long now) {
  return db_.write([&](Connection& c) {
    return !c.query("INSERT INTO teacher (name, password, created) VALUES ($1, $2, $3) ON CONFLICT DO NOTHING "
                    "RETURNING id",
                    {name, hash, now})
                .empty();
  });
}

// False means that no teacher has this name. Sessions already open are not ended by the change.
bool Store::set_password(const std::string& name, const std::string& hash) {
  return db_.write([&](Connection& c) {
    return !c.query("UPDATE teacher SET password = $2 WHERE name = $1 RETURNING id", {name, hash}).empty();
  });
}

std::optional<Teacher> Store::teacher(const std::string& name) {
  return db_.read([&](Connection& c) -> std::optional<Teacher> {
    Rows r = c.query("SELECT id, name, password FROM teacher WHERE name = $1", {name});
    if (r.empty()) return std::nullopt;
    return Teacher{r.integer(0, 0), r.text(0, 1), r.text(0, 2)};
  });
}

std::vector<Teacher> Store::teachers() {
  return db_.read([&](Connection& c) {
    Rows r = c.query("SELECT id, name FROM teacher ORDER BY name");
    std::vector<Teacher> out;
    // The listing leaves the password hash empty; teacher() is the call that returns it.
    for (size_t i = 0; i < r.size(); ++i) out.push_back({r.integer(i, 0), r.text(i, 1), ""});
    return out;
  });
}

ClassInfo Store::add_class(const std::string& name, std::optional<long long> teacher, long long now) {
  return db_.write([&](Connection& c) {
    // A code already taken (one in a billion) is drawn again.
    for (;;) {
      // A new code is drawn on each pass, since retrying with the same one would conflict again.
      const std::string code = auth::join_code();
      Rows r = c.query("INSERT INTO class (name, code, created) VALUES ($1, $2, $3) ON CONFLICT DO NOTHING RETURNING id",
                       {name, code, now});
      // Class names may repeat, so an empty result here points to the code, the other unique
      // column.
      if (r.empty()) continue;
      const long long id = r.integer(0, 0);
      // The link is written in the same transaction as the class, so a teacher's new class does
      // not appear without its teacher. Without a teacher given, the class starts unassigned.
      if (teacher) c.query("INSERT INTO class_teacher (class, teacher) VALUES ($1, $2)", {id, *teacher});
      return ClassInfo{id, name, code, 0};
    }
  });
}

// With a teacher, lists the classes assigned to them; without one, lists every class. Classes of
// the same name are ordered by id, which keeps the list stable.
std::vector<ClassInfo> Store::classes(std::optional<long long> teacher) {
  return db_.read([&](Connection& c) {
    // Learners are counted in a subquery rather than a join, so a class that nobody has joined
    // still appears, with 0.
    const char* sql =
        teacher ? "SELECT c.id, c.name, c.code, (SELECT count(*) FROM learner l WHERE l.class = c.id) FROM class c "
                  "JOIN class_teacher t ON t.class = c.id WHERE t.teacher = $1 ORDER BY c.name, c.id"
                : "SELECT c.id, c.name, c.code, (SELECT count(*) FROM learner l WHERE l.class = c.id) FROM class c "
                  "ORDER BY c.name, c.id";
    Rows r = teacher ? c.query(sql, {*teacher}) : c.query(sql);
    std::vector<ClassInfo> out;
    for (size_t i = 0; i < r.size(); ++i) out.push_back({r.integer(i, 0), r.text(i, 1), r.text(i, 2), r.integer(i, 3)});
    return out;
  });
}

std::optional<ClassInfo> Store::class_info(long long id) {
  return db_.read([&](Connection& c) -> std::optional<ClassInfo> {
    Rows r = c.query("SELECT id, name, code, (SELECT count(*) FROM learner l WHERE l.class = $1) FROM class WHERE id = $1",
                     {id});
    if (r.empty()) return std::nullopt;
    return ClassInfo{r.integer(0, 0), r.text(0, 1), r.text(0, 2), r.integer(0, 3)};
  });
}

// Also false for a class or teacher that does not exist, so the answer does not tell these cases
// apart.
bool Store::teaches(long long teacher, long long class_id) {
  return db_.read([&](Connection& c) {
    return !c.query("SELECT 1 FROM class_teacher WHERE class = $1 AND teacher = $2", {class_id, teacher}).empty();
  });
}

// Assigning a teacher twice leaves the one row already there.
void Store::assign(long long class_id, long long teacher) {
  db_.write([&](Connection& c) {
    c.query("INSERT INTO class_teacher (class, teacher) VALUES ($1, $2) ON CONFLICT DO NOTHING", {class_id, teacher});
  });
}

// `out` is filled only when the result is Ok. The caller passes the token's digest, so the token
// itself does not reach the database.
Store::Joined Store::join(const std::string& code, const std::string& name, const std::string& token_digest,
                          long long now, Learner& out) {
  return db_.write([&](Connection& c) {
    Rows k = c.query("SELECT id, name FROM class WHERE code = $1", {code});
    if (k.empty()) return Joined::NoClass;
    // The name must be unique within its class, while another class may have a learner of the same
    // name. The unique constraint decides, so of two learners joining at once under one name, one
    // gets the row and the other NameTaken.
    Rows r = c.query("INSERT INTO learner (class, name, token, joined) VALUES ($1, $2, $3, $4) ON CONFLICT DO NOTHING "
                     "RETURNING id",
                     {k.integer(0, 0), name, Blob{token_digest}, now});
    if (r.empty()) return Joined::NameTaken;
    // Epoch 1, 0 runs and zero scores repeat the column defaults of the learner table, which saves
    // reading the row back. A changed default has to be changed here too.
    out = Learner{r.integer(0, 0), k.integer(0, 0), 1, 0, name, k.text(0, 1), {}};
    return Joined::Ok;
  });
}

// The argument is the digest, compared as a blob because the column holds raw bytes.
std::optional<Learner> Store::learner_by_token(const std::string& token_digest) {
  return db_.read([&](Connection& c) { return one_learner(c, "l.token = $1", Blob{token_digest}); });
}

std::optional<Learner> Store::learner(long long id) {
  return db_.read([&](Connection& c) { return one_learner(c, "l.id = $1", id); });
}

std::vector<Learner> Store::learners(long long class_id) {
  return db_.read([&](Connection& c) {
    Rows r = c.query(std::string("SELECT ") + kLearnerColumns +
                         " FROM learner l JOIN class c ON c.id = l.class WHERE l.class = $1 ORDER BY l.id",
                     {class_id});
    std::vector<Learner> out;
    for (size_t i = 0; i < r.size(); ++i) out.push_back(learner_of(r, i));
    return out;
  });
}

// Merges the five scores one by one: a higher value replaces the stored best, and a lower one does
// so only when its reset bit is set.
Saved Store::save_scores(long long learner, long long epoch, const std::string& key, const Scores& s, unsigned reset,
                         long long now) {
  return db_.write([&](Connection& c) {
    if (auto no = refused(c, learner, epoch, key, now)) return *no;
    // Two machines (or an old save sent late) may carry a lower best than
    // the one kept.
    std::vector<Value> v = {learner};
    // The scores become $2 to $6 and the reset flags $7 to $11, so the two loops must keep this
    // order.
    for (int k = 0; k < parse::kScores; ++k) v.push_back((long long)s.v[k]);
    // Takes bit k as 0 or 1: a reset of 5 (binary 101) sets $7 and $9, the flags of zylx and czlx.
    for (int k = 0; k < parse::kScores; ++k) v.push_back((long long)(reset >> k & 1));
    // With 80 stored and 60 sent, the column stays 80 when its flag is 0 and becomes 60 when it is
    // 1. The comparison happens inside the UPDATE, so the stored best need not be read first.
    c.query("UPDATE learner SET zylx = CASE WHEN $7 = 1 OR zylx < $2 THEN $2 ELSE zylx END, "
            "dzlx = CASE WHEN $8 = 1 OR dzlx < $3 THEN $3 ELSE dzlx END, "
            "czlx = CASE WHEN $9 = 1 OR czlx < $4 THEN $4 ELSE czlx END, "
            "zhcs = CASE WHEN $10 = 1 OR zhcs < $5 THEN $5 ELSE zhcs END, "
            "zycs = CASE WHEN $11 = 1 OR zycs < $6 THEN $6 ELSE zycs END WHERE id = $1",
            v);
    return Saved::Applied;
  });
}

// Stores a finished run with the rows it changed, in one transaction. The run is added as a new
// row, while items, mistakes and pace carry totals that replace what is stored, so it is the run
// that a repeated save would count twice.
Saved Store::save_run(long long learner, const std::string& key, const parse::Journal& j, long long now) {
  return db_.write([&](Connection& c) {
    if (auto no = refused(c, learner, j.epoch, key, now)) return *no;
    const parse::RunRow& u = j.run;
    c.query("INSERT INTO run (learner, activity, started, ended, seconds, correct, errors, helps, speed, effective) "
            "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10)",
            {learner, u.activity, u.started, u.ended, u.seconds, u.correct, u.errors, u.helps, u.speed, u.effective});
    // The clock does not go back: with 12 stored, a journal that says 10 leaves 12, as can happen
    // when an older run arrives late.
    c.query("UPDATE learner SET runs = CASE WHEN runs < $2 THEN $2 ELSE runs END WHERE id = $1", {learner, j.runs});
    // The rows as the learner's record holds them now.
    for (const parse::ItemRow& t : j.items)
      c.query("INSERT INTO item (learner, kind, text, shown, correct, wrong, helps, answer_ms, answers, recent_shown, "
              "recent_wrong, recent_helps, recent_ms, recent_answers, at_run, weakness) VALUES ($1, $2, $3, $4, $5, "
              "$6, $7, $8, $9, $10, $11, $12, $13, $14, $15, $16) ON CONFLICT (learner, kind, text) DO UPDATE SET "
              "shown = excluded.shown, correct = excluded.correct, wrong = excluded.wrong, helps = excluded.helps, "
              "answer_ms = excluded.answer_ms, answers = excluded.answers, recent_shown = excluded.recent_shown, "
              "recent_wrong = excluded.recent_wrong, recent_helps = excluded.recent_helps, recent_ms = "
              "excluded.recent_ms, recent_answers = excluded.recent_answers, at_run = excluded.at_run, weakness = "
              "excluded.weakness",
              {learner, t.kind, t.text, t.shown, t.correct, t.wrong, t.helps, t.answer_ms, t.answers, t.recent_shown,
               t.recent_wrong, t.recent_helps, t.recent_ms, t.recent_answers, t.at_run, t.weakness});
    // Mistakes come after the items because the foreign key needs the item of the same learner,
    // kind and text to exist.
    for (const parse::MistakeRow& m : j.mistakes)
      c.query("INSERT INTO mistake (learner, kind, text, committed, times) VALUES ($1, $2, $3, $4, $5) "
              "ON CONFLICT (learner, kind, text, committed) DO UPDATE SET times = excluded.times",
              {learner, m.kind, m.text, m.committed, m.times});
    for (const parse::PaceRow& p : j.pace)
      c.query("INSERT INTO pace (learner, kind, recent_ms, recent_answers) VALUES ($1, $2, $3, $4) "
              "ON CONFLICT (learner, kind) DO UPDATE SET recent_ms = excluded.recent_ms, "
              "recent_answers = excluded.recent_answers",
              {learner, p.kind, p.recent_ms, p.recent_answers});
    return Saved::Applied;
  });
}

// The learner's own clearing of the record. Unlike reset(), it keeps the epoch, scores and files,
// so later saves made in the same epoch are still accepted.
Saved Store::clear_record(long long learner, long long epoch, const std::string& key, long long now) {
  return db_.write([&](Connection& c) {
    if (auto no = refused(c, learner, epoch, key, now)) return *no;
    forget_record(c, learner);
    return Saved::Applied;
  });
}

// One body is kept per learner and file name, and a new save replaces it whole.
Saved Store::save_file(long long learner, long long epoch, const std::string& key, const std::string& name,
                       const std::string& bytes, long long now) {
  return db_.write([&](Connection& c) {
    if (auto no = refused(c, learner, epoch, key, now)) return *no;
    c.query("INSERT INTO learner_file (learner, name, body) VALUES ($1, $2, $3) "
            "ON CONFLICT (learner, name) DO UPDATE SET body = excluded.body",
            {learner, name, Blob{bytes}});
    return Saved::Applied;
  });
}

// No value means that the file was not saved; a file saved empty comes back as an empty string.
std::optional<std::string> Store::file(long long learner, const std::string& name) {
  return db_.read([&](Connection& c) -> std::optional<std::string> {
    Rows r = c.query("SELECT body FROM learner_file WHERE learner = $1 AND name = $2", {learner, name});
    if (r.empty()) return std::nullopt;
    return r.text(0, 0);
  });
}

// Collects the learner's rows from the four record tables, in the form record_file() turns into a
// database. An unknown learner gives an empty Record rather than an error.
Record Store::record(long long learner) {
  return db_.read([&](Connection& c) {
    Record out;
    Rows l = c.query("SELECT name, runs FROM learner WHERE id = $1", {learner});
    if (l.empty()) return out;
    out.name = l.text(0, 0);
    out.runs = l.integer(0, 1);
    Rows r = c.query("SELECT activity, started, ended, seconds, correct, errors, helps, speed, effective FROM run "
                     "WHERE learner = $1 ORDER BY id",
                     {learner});
    for (size_t i = 0; i < r.size(); ++i)
      out.run_rows.push_back({r.text(i, 0), r.text(i, 1), r.text(i, 2), r.integer(i, 3), r.integer(i, 4),
                              r.integer(i, 5), r.integer(i, 6), r.integer(i, 7), r.integer(i, 8)});
    // The columns follow the fields of parse::ItemRow, with at_run before the recent values,
    // because the rows are filled by position. The INSERT in save_run() uses another order, so its
    // column list cannot be copied here.
    Rows t = c.query("SELECT kind, text, shown, correct, wrong, helps, answer_ms, answers, at_run, recent_shown, "
                     "recent_wrong, recent_helps, recent_ms, recent_answers, weakness FROM item WHERE learner = $1 "
                     "ORDER BY kind, text",
                     {learner});
    for (size_t i = 0; i < t.size(); ++i)
      out.items.push_back({t.text(i, 0), t.text(i, 1), t.integer(i, 2), t.integer(i, 3), t.integer(i, 4),
                           t.integer(i, 5), t.integer(i, 6), t.integer(i, 7), t.integer(i, 8), t.real(i, 9),
                           t.real(i, 10), t.real(i, 11), t.real(i, 12), t.real(i, 13), t.real(i, 14)});
    Rows m = c.query("SELECT kind, text, committed, times FROM mistake WHERE learner = $1 ORDER BY kind, text, committed",
                     {learner});
    for (size_t i = 0; i < m.size(); ++i)
      out.mistakes.push_back({m.text(i, 0), m.text(i, 1), m.text(i, 2), m.integer(i, 3)});
    Rows p = c.query("SELECT kind, recent_ms, recent_answers FROM pace WHERE learner = $1 ORDER BY kind", {learner});
    for (size_t i = 0; i < p.size(); ++i) out.pace.push_back({p.text(i, 0), p.real(i, 1), p.real(i, 2)});
    return out;
  });
}

// Learners are joined in by runs_where(), so the class condition can test l.class although a run
// holds no class of its own.
std::vector<Run> Store::runs_of_class(long long class_id) { return runs_where(db_, "l.class = $1", class_id); }
std::vector<Run> Store::runs_of_learner(long long learner) { return runs_where(db_, "r.learner = $1", learner); }

// Ranks characters by weakness added up over the class, so one that is fairly weak for many can
// outrank one that is very weak for a single learner. Weakness 0.5 and 0.75 from two learners
// gives 1.25 with a count of 2. A learner has at most one row per character, so count(*) is the
// number of learners who have met it. Equal sums are ordered by text.
std::vector<Weak> Store::weakest_of_class(long long class_id, size_t n) {
  return db_.read([&](Connection& c) {
    return weak_rows(c.query(
        "SELECT i.text, count(*), sum(i.shown), sum(i.wrong), sum(i.helps), sum(i.weakness) FROM item i "
        "JOIN learner l ON l.id = i.learner WHERE l.class = $1 AND i.kind = 'character' GROUP BY i.text "
        "ORDER BY sum(i.weakness) DESC, i.text LIMIT $2",
        {class_id, (long long)n}));
  });
}

// The constant 1 stands where the class query has its count of learners, so that weak_rows() can
// read both.
std::vector<Weak> Store::weakest_of_learner(long long learner, size_t n) {
  return db_.read([&](Connection& c) {
    return weak_rows(c.query("SELECT text, 1, shown, wrong, helps, weakness FROM item WHERE learner = $1 AND "
                             "kind = 'character' ORDER BY weakness DESC, text LIMIT $2",
                             {learner, (long long)n}));
  });
}

// Clears record, files and scores and raises the epoch in one transaction. A browser still holding
// data from epoch 3 then meets epoch 4, and its saves are refused as Stale instead of bringing the
// old data back. The learner, their name and their token remain.
void Store::reset(long long learner) {
  db_.write([&](Connection& c) {
    forget_record(c, learner);
    c.query("DELETE FROM learner_file WHERE learner = $1", {learner});
    c.query("UPDATE learner SET zylx = 0, dzlx = 0, czlx = 0, zhcs = 0, zycs = 0, epoch = epoch + 1 WHERE id = $1",
            {learner});
  });
}

// A learner has one digest, so the previous token stops matching as soon as this is stored.
void Store::new_token(long long learner, const std::string& token_digest) {
  db_.write([&](Connection& c) { c.query("UPDATE learner SET token = $2 WHERE id = $1", {learner, Blob{token_digest}}); });
}

void Store::add_session(const std::string& digest, long long teacher, const std::string& csrf, long long expires) {
  db_.write([&](Connection& c) {
    c.query("INSERT INTO session (id, teacher, csrf, expires) VALUES ($1, $2, $3, $4)",
            {Blob{digest}, teacher, csrf, expires});
  });
}

// A session ends at the moment `expires` names: with expires equal to now it is no longer found.
// prune() deletes by the same boundary.
std::optional<Session> Store::session(const std::string& digest, long long now) {
  return db_.read([&](Connection& c) -> std::optional<Session> {
    Rows r = c.query("SELECT s.teacher, t.name, s.csrf FROM session s JOIN teacher t ON t.id = s.teacher "
                     "WHERE s.id = $1 AND s.expires > $2",
                     {Blob{digest}, now});
    if (r.empty()) return std::nullopt;
    return Session{r.integer(0, 0), r.text(0, 1), r.text(0, 2)};
  });
}

void Store::drop_session(const std::string& digest) {
  db_.write([&](Connection& c) { c.query("DELETE FROM session WHERE id = $1", {Blob{digest}}); });
}

// Returns how long `who` must still wait, in the unit of `now`, or 0 when a login may be tried.
// With most 5 and window 900, five failures counted since 1000 give 600 at 1300 and 0 from 1900
// on. It reads without counting; login_failed() does that.
long long Store::login_wait(const std::string& who, int most, long long window, long long now) {
  return db_.read([&](Connection& c) -> long long {
    Rows r = c.query("SELECT since, failures FROM login_failure WHERE who = $1", {who});
    if (r.empty() || r.integer(0, 1) < most || r.integer(0, 0) + window <= now) return 0;
    return r.integer(0, 0) + window - now;
  });
}

// The window starts at the first failure and is not extended by later ones. With window 900 and
// since 1000, a failure at 1300 adds one and keeps 1000; one at 1900 starts again with a count of
// 1 and since 1900. Both CASE expressions see the row as it was before the update, so their order
// does not matter.
void Store::login_failed(const std::string& who, long long window, long long now) {
  db_.write([&](Connection& c) {
    c.query("INSERT INTO login_failure (who, since, failures) VALUES ($1, $2, 1) ON CONFLICT (who) DO UPDATE SET "
            "failures = CASE WHEN login_failure.since <= $3 THEN 1 ELSE login_failure.failures + 1 END, "
            "since = CASE WHEN login_failure.since <= $3 THEN $2 ELSE login_failure.since END",
            {who, now, now - window});
  });
}

// Deleting the row sets the count back to none, so earlier failures do not add to later ones.
void Store::login_succeeded(const std::string& who) {
  db_.write([&](Connection& c) { c.query("DELETE FROM login_failure WHERE who = $1", {who}); });
}

// Removes what has run out. Once a key is deleted, the same save sent again would count as new, so
// `keys_kept` must be longer than a client may go on resending.
void Store::prune(long long now, long long keys_kept) {
  db_.write([&](Connection& c) {
    c.query("DELETE FROM session WHERE expires <= $1", {now});
    // Failures go after 86400 whatever window the login calls use, so a longer window would be cut
    // short here.
    c.query("DELETE FROM login_failure WHERE since <= $1", {now - 86400});
    c.query("DELETE FROM applied WHERE at <= $1", {now - keys_kept});
  });
}

}  // namespace store
