// What the server keeps, over the database: teachers, classes, learners
// with their best scores, their learning record and files, teachers'
// sessions and the throttle of logins. The only module of the server that
// speaks SQL; every call is one transaction.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "db.h"
#include "parse.h"

namespace store {

using parse::Scores;

struct Learner {
  long long id = 0, class_id = 0, epoch = 0, runs = 0;
  std::string name, class_name;   // UTF-8
  Scores scores;
};
struct ClassInfo {
  long long id = 0;
  std::string name, code;
  long long learners = 0;
};
struct Teacher {
  long long id = 0;
  std::string name, password;   // the Argon2id string
};
struct Session {
  long long teacher = 0;
  std::string teacher_name, csrf;
};
struct Run {
  long long id = 0, learner = 0;
  std::string learner_name, activity, started, ended;
  long long seconds = 0, correct = 0, errors = 0, helps = 0, speed = 0, effective = 0;
};
// A character the class (or one learner) finds hard: over the learners
// who were asked for it, their counts and the sum of their weakness.
struct Weak {
  std::string text;
  long long learners = 0, shown = 0, wrong = 0, helps = 0;
  double weakness = 0;
};
// A learner's record as record.db holds it.
struct Record {
  std::string name;
  long long runs = 0;
  std::vector<parse::RunRow> run_rows;
  std::vector<parse::ItemRow> items;
  std::vector<parse::MistakeRow> mistakes;
  std::vector<parse::PaceRow> pace;
};

// What became of a learner's save.
enum class Saved {
  Applied,
  Duplicate,   // its idempotency key was applied before: nothing done
  Stale,       // made before the teacher's reset (another epoch): refused
};

class Store {
 public:
  explicit Store(db::Database& d) : db_(d) {}

  // Teachers. add_teacher is false when the name is taken, set_password
  // when there is no such teacher.
  bool add_teacher(const std::string& name, const std::string& password_hash, long long now);
  bool set_password(const std::string& name, const std::string& password_hash);
  std::optional<Teacher> teacher(const std::string& name);
  std::vector<Teacher> teachers();

  // Classes, with a fresh join code; taught by `teacher` when given.
  ClassInfo add_class(const std::string& name, std::optional<long long> teacher, long long now);
  // Every class, or those the teacher teaches.
  std::vector<ClassInfo> classes(std::optional<long long> teacher);
  std::optional<ClassInfo> class_info(long long id);
  bool teaches(long long teacher, long long class_id);
  void assign(long long class_id, long long teacher);

  // Learners.
  enum class Joined { Ok, NoClass, NameTaken };
  Joined join(const std::string& code, const std::string& name, const std::string& token_digest, long long now,
              Learner& out);
  std::optional<Learner> learner_by_token(const std::string& token_digest);
  std::optional<Learner> learner(long long id);
  // The class's learners in the order they joined: user.tst's order.
  std::vector<Learner> learners(long long class_id);

  // A learner's own saves, each with its idempotency key. A best kept gives
  // way only to a higher one, but for those the learner reset (bit k for
  // score k), which are written as they are.
  Saved save_scores(long long learner, long long epoch, const std::string& key, const Scores& s, unsigned reset,
                    long long now);
  Saved save_run(long long learner, const std::string& key, const parse::Journal& j, long long now);
  Saved clear_record(long long learner, long long epoch, const std::string& key, long long now);
  Saved save_file(long long learner, long long epoch, const std::string& key, const std::string& name,
                  const std::string& bytes, long long now);
  std::optional<std::string> file(long long learner, const std::string& name);

  Record record(long long learner);
  // Oldest first: of the class, or of one learner.
  std::vector<Run> runs_of_class(long long class_id);
  std::vector<Run> runs_of_learner(long long learner);
  std::vector<Weak> weakest_of_class(long long class_id, size_t n);
  std::vector<Weak> weakest_of_learner(long long learner, size_t n);

  // The teacher's: scores, record and files gone, saves made before refused.
  void reset(long long learner);
  // The learner's old token no longer works.
  void new_token(long long learner, const std::string& token_digest);

  // Teachers' sessions, by the digest of the cookie's value.
  void add_session(const std::string& digest, long long teacher, const std::string& csrf, long long expires);
  std::optional<Session> session(const std::string& digest, long long now);
  void drop_session(const std::string& digest);

  // Failed logins of a window of `window` seconds, by who tried (a name
  // or an address): seconds until `who` may try again (0: now) when it
  // may fail `most` times a window.
  long long login_wait(const std::string& who, int most, long long window, long long now);
  void login_failed(const std::string& who, long long window, long long now);
  void login_succeeded(const std::string& who);

  // Drops expired sessions, old failed logins and idempotency keys older
  // than `keys_kept` seconds.
  void prune(long long now, long long keys_kept);

 private:
  db::Database& db_;
};

}  // namespace store
