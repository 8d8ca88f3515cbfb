#include "record.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <unordered_map>

#include "gb2312.h"
#include "platform/dos.h"
#include "record_schema.h"

const char* const Record::kFile = "record.db";

namespace {

using record_schema::kApplicationId;
using record_schema::kSteps;
using record_schema::kVersions;
constexpr int kBusyMs = 5000;

const char* const kKindNames[] = {"element", "character", "phrase"};
const char* const kActivityNames[] = {"element", "character", "phrase", "weak", "comprehensive", "free"};

// ---- GB 2312 <-> UTF-8 ----

std::string Utf8(const std::string& gb) { return gb2312::to_utf8_lossy(gb); }
std::string Gb(const std::string& utf8) { return gb2312::from_utf8_lossy(utf8); }

// A name as the record knows it: without the blanks the register pads it with.
std::string LearnerKey(const char* name) {
  std::string s = name;
  while (!s.empty() && (s.back() == ' ' || s.back() == 0)) s.pop_back();
  return Utf8(s);
}

// ---- the state of the run in progress ----

struct ItemCounts {
  long shown = 0, correct = 0, wrong = 0, helps = 0, ms = 0, answers = 0;
  std::map<std::string, long> instead;  // GB 2312 committed -> times
};

struct Pending {
  bool active = false;
  Activity activity = Activity::Elements;
  std::string started;
  long helps = 0, wrongs = 0;
  std::vector<std::pair<std::pair<ItemKind, std::string>, ItemCounts>> items;
  std::unordered_map<std::string, size_t> index;  // kind byte + text -> items
  ItemCounts* current = nullptr;
  long asked_ms = 0;
};

struct State {
  std::string learner;        // UTF-8 key of the current learner
  Pending run;
  bool off = false;           // the file is not ours to write
  bool read_only = false;
  bool noticed = false;
  std::string notice;         // GB 2312
  int busy_ms = kBusyMs;
};
State& S() {
  static State s;
  return s;
}

long NowMs() {
  dos::time t;
  dos::gettime(&t);
  return ((t.ti_hour * 60L + t.ti_min) * 60 + t.ti_sec) * 1000 + t.ti_hund * 10;
}

std::string Timestamp() {
  dos::date d;
  dos::time t;
  dos::getdate(&d);
  dos::gettime(&t);
  char s[32];
  std::snprintf(s, sizeof s, "%04d-%02d-%02d %02d:%02d:%02d", d.da_year, d.da_mon, d.da_day, t.ti_hour, t.ti_min,
                t.ti_sec);
  return s;
}

// ---- the file ----

// What keeps the record from the file: its nature (damaged, not ours, newer,
// read-only), which holds for the rest of the run, or a passing trouble
// (another tutor holding it too long, a read or write that failed), which
// loses only the piece of work it struck.
enum class Trouble {
  None, Missing, Damaged, Foreign, Newer, ReadOnly, FolderReadOnly, Unopenable, Unfinished, Busy, Unread, Unwritten
};

const char* Why(Trouble t) {
  switch (t) {
    case Trouble::Damaged: return "学习记录 record.db 已损坏";
    case Trouble::Foreign: return "record.db 不是本程序的学习记录";
    case Trouble::Newer: return "record.db 是新版本程序写的";
    case Trouble::ReadOnly: return "学习记录 record.db 是只读的";
    case Trouble::FolderReadOnly: return "学习记录 record.db 所在的文件夹不能写";
    case Trouble::Unopenable: return "学习记录 record.db 打不开";
    case Trouble::Busy: return "学习记录 record.db 一直被别的程序占用";
    case Trouble::Unread: return "学习记录 record.db 读取失败";
    case Trouble::Unwritten: return "学习记录 record.db 写入失败";
    default: return "";
  }
}
const char* WhyEnglish(Trouble t) {
  switch (t) {
    case Trouble::Damaged: return "record.db is damaged";
    case Trouble::Foreign: return "record.db is not a learning record of this tutor";
    case Trouble::Newer: return "record.db was written by a newer tutor";
    case Trouble::ReadOnly: return "record.db is read-only";
    case Trouble::FolderReadOnly: return "the folder of record.db cannot be written";
    case Trouble::Unopenable: return "record.db cannot be opened";
    case Trouble::Unfinished:
      return "record.db holds a write that was cut short, which the tutor undoes when it next opens it";
    case Trouble::Busy: return "record.db stayed locked by another program past the timeout";
    case Trouble::Unread: return "record.db could not be read";
    case Trouble::Unwritten: return "record.db could not be written";
    default: return "";
  }
}

// The trouble in English, with the reason behind a failed call.
std::string English(Trouble t, const std::string& reason) {
  const bool failed = t == Trouble::Unopenable || t == Trouble::Unread || t == Trouble::Unwritten;
  return WhyEnglish(t) + (failed && !reason.empty() ? " (" + reason + ")" : std::string());
}

// What a piece of work loses when a passing trouble strikes it: said on
// standard error and, for the learner's own work, in a notice after it.
struct Loss {
  const char* english;
  const char* notice;   // GB 2312; nullptr: standard error only
};
constexpr Loss kRunLost{"this run is not recorded", "这次的成绩没有记录"};
constexpr Loss kClearLost{"the record is not cleared", "学习记录没有清除"};
constexpr Loss kReadLost{"it is not read this time", nullptr};

void TurnOff(Trouble t, const std::string& reason, bool can_read) {
  State& s = S();
  if (s.off || (can_read && s.read_only)) return;
  if (can_read) s.read_only = true;
  else s.off = true;
  std::fprintf(stderr, "tutor: %s; %s\n", English(t, reason).c_str(),
               can_read ? "runs are not recorded in this session" : "the tutor goes on without a learning record and leaves the file as it is");
  s.notice = std::string(Why(t)) + (can_read ? "，本次的练习和测试不作记录。" : "，本次不使用学习记录，文件保持原样。");
  s.noticed = false;
}

// What a trouble does to the record: the file's nature turns it off, or to
// reading only, for the rest of the run; a passing one loses `loss`.
void Handle(Trouble t, const std::string& reason, const Loss& loss) {
  State& s = S();
  switch (t) {
    case Trouble::None:
    case Trouble::Missing: return;
    case Trouble::ReadOnly:
    case Trouble::FolderReadOnly: TurnOff(t, reason, true); return;
    case Trouble::Busy:
    case Trouble::Unread:
    case Trouble::Unwritten:
      std::fprintf(stderr, "tutor: %s; %s\n", English(t, reason).c_str(), loss.english);
      if (loss.notice) {
        s.notice = std::string(Why(t)) + "，" + loss.notice + "。";
        s.noticed = false;
      }
      return;
    default: TurnOff(t, reason, false);
  }
}

class Stmt;

// One connection for one piece of work. A file that is not a record we
// know is never written.
class Db {
 public:
  // `write`: the work will write (the file is then created when missing).
  // `recover`: a write cut short in the file is undone before a read.
  Db(const char* path, bool write, bool recover = true) : write_(write) {
    struct stat st;
    if (::stat(path, &st) != 0) {
      if (errno != ENOENT) {
        reason_ = std::strerror(errno);
        trouble_ = Trouble::Unopenable;
        return;
      }
      if (!write) {
        trouble_ = Trouble::Missing;
        return;
      }
    } else if (!S_ISREG(st.st_mode)) {
      reason_ = "not a plain file";
      trouble_ = Trouble::Unopenable;
      return;
    }
    trouble_ = Connect(path, write ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READONLY);
    // A tutor killed while it wrote left a journal that only a connection
    // that may write can play back, as the next writer would anyway.
    if (!write && rc_ == SQLITE_READONLY_ROLLBACK)
      trouble_ = recover ? Connect(path, SQLITE_OPEN_READWRITE) : Trouble::Unfinished;
  }
  ~Db() {
    if (db_) sqlite3_close_v2(db_);
  }
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;

  Trouble trouble() const { return trouble_; }
  const std::string& reason() const { return reason_; }
  bool ok() const { return trouble_ == Trouble::None; }
  sqlite3* handle() const { return db_; }

  // What a failed call means for the file; its reason is kept.
  Trouble Fault(int rc) {
    rc_ = rc;
    reason_ = Reason(rc);
    switch (rc & 0xFF) {
      case SQLITE_NOTADB:
      case SQLITE_CORRUPT:
      case SQLITE_FORMAT: return Trouble::Damaged;
      case SQLITE_READONLY: return rc == SQLITE_READONLY_DIRECTORY ? Trouble::FolderReadOnly : Trouble::ReadOnly;
      case SQLITE_PERM: return Trouble::ReadOnly;
      case SQLITE_BUSY:
      case SQLITE_LOCKED: return Trouble::Busy;
      default: return write_ ? Trouble::Unwritten : Trouble::Unread;
    }
  }

  // One call of SQLite. The system's error of a failed one is kept then,
  // before the calls after it (the rollback) change it.
  template <class F>
  int Call(F call) {
    errno = 0;
    const int rc = call();
    if (SystemFault(rc)) errno_ = errno ? errno : sqlite3_system_errno(db_);
    return rc;
  }

  int Exec(const char* sql) {
    return Call([&] { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); });
  }

  // The schema version of the file, -1 when it is not ours; brings an
  // older record up to date (never a foreign or newer one).
  int Version(int& rc) {
    // One read transaction, else another tutor's upgrade committed between
    // two of the reads makes a half-made record look foreign.
    const bool own = sqlite3_get_autocommit(db_) && Exec("BEGIN") == SQLITE_OK;
    int v = ReadVersion(rc);
    if (own) Exec("COMMIT");
    return v;
  }

  // Brings the file to version `to` in one transaction, or says what kept
  // it from that; the file is then as it was.
  Trouble Upgrade(int to) {
    int rc = Exec("BEGIN IMMEDIATE");
    if (rc != SQLITE_OK) return Fault(rc);
    // Again under the lock: another tutor may have been first.
    int v = Version(rc);
    Trouble t = rc != SQLITE_OK ? Fault(rc) : v < 0 ? Trouble::Foreign : v > to ? Trouble::Newer : Trouble::None;
    for (; t == Trouble::None && v < to; ++v)
      if ((rc = Exec(kSteps[v])) != SQLITE_OK) t = Fault(rc);
    char sql[96];
    std::snprintf(sql, sizeof sql, "PRAGMA application_id = %d; PRAGMA user_version = %d", kApplicationId, to);
    if (t == Trouble::None && (rc = Exec(sql)) != SQLITE_OK) t = Fault(rc);
    if (t == Trouble::None && (rc = Exec("COMMIT")) != SQLITE_OK) t = Fault(rc);
    if (t != Trouble::None) Exec("ROLLBACK");
    return t;
  }

 private:
  static bool SystemFault(int rc) {
    return (rc & 0xFF) == SQLITE_IOERR || (rc & 0xFF) == SQLITE_FULL || (rc & 0xFF) == SQLITE_CANTOPEN;
  }
  // A failed call in words: the system's for one the system refused.
  std::string Reason(int rc) const {
    return SystemFault(rc) && errno_ ? std::strerror(errno_) : sqlite3_errstr(rc);
  }

  Trouble Connect(const char* path, int flags) {
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
    rc_ = SQLITE_OK;
    const int rc = Call([&] { return sqlite3_open_v2(path, &db_, flags | SQLITE_OPEN_NOMUTEX, nullptr); });
    if (rc != SQLITE_OK) {
      Fault(rc);
      return Trouble::Unopenable;
    }
    sqlite3_busy_timeout(db_, S().busy_ms);
    sqlite3_extended_result_codes(db_, 1);
    if (write_ && sqlite3_db_readonly(db_, "main") == 1) return Trouble::ReadOnly;
    return Check();
  }

  int ReadVersion(int& rc) {
    rc = SQLITE_OK;
    const int app = Pragma("application_id", rc);
    const int version = rc == SQLITE_OK ? Pragma("user_version", rc) : 0;
    if (rc != SQLITE_OK) return -1;
    if (app == kApplicationId) return version;
    if (app != 0 || version != 0 || Tables(rc) != 0) return -1;
    return 0;
  }

  // The first column of the first row of a query on the file.
  int Value(const char* sql, int& rc) {
    sqlite3_stmt* st = nullptr;
    int value = 0;
    rc = Call([&] { return sqlite3_prepare_v2(db_, sql, -1, &st, nullptr); });
    if (rc == SQLITE_OK && (rc = Call([&] { return sqlite3_step(st); })) == SQLITE_ROW)
      value = sqlite3_column_int(st, 0), rc = SQLITE_OK;
    sqlite3_finalize(st);
    return value;
  }
  int Pragma(const char* name, int& rc) { return Value((std::string("PRAGMA ") + name).c_str(), rc); }
  int Tables(int& rc) { return Value("SELECT count(*) FROM sqlite_master", rc); }

  // A file we can work on as asked: one of ours brought up to date when
  // writing (a missing or empty one made one of ours), else left alone.
  Trouble Check() {
    int rc;
    int v = Version(rc);
    if (rc != SQLITE_OK) return Fault(rc);
    if (v < 0) return Trouble::Foreign;
    if (v > kVersions) return Trouble::Newer;
    if (v < kVersions) {
      // Nothing to read yet; the next write brings it up to date.
      if (!write_) return Trouble::Missing;
      if (Trouble t = Upgrade(kVersions); t != Trouble::None) return t;
    }
    Exec("PRAGMA foreign_keys = ON");
    return Trouble::None;
  }

  const bool write_;
  sqlite3* db_ = nullptr;
  Trouble trouble_ = Trouble::None;
  int rc_ = SQLITE_OK;       // the last failed call's result
  int errno_ = 0;            // the system's error of the last one it refused
  std::string reason_;
};

// A prepared statement; binds by position from 1.
class Stmt {
 public:
  Stmt(Db& db, const char* sql) : db_(db) {
    rc_ = db.Call([&] { return sqlite3_prepare_v2(db.handle(), sql, -1, &st_, nullptr); });
  }
  ~Stmt() { sqlite3_finalize(st_); }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
  Stmt& Bind(int i, long long v) {
    if (rc_ == SQLITE_OK) rc_ = sqlite3_bind_int64(st_, i, v);
    return *this;
  }
  Stmt& Bind(int i, double v) {
    if (rc_ == SQLITE_OK) rc_ = sqlite3_bind_double(st_, i, v);
    return *this;
  }
  Stmt& Bind(int i, const std::string& v) {
    if (rc_ == SQLITE_OK) rc_ = sqlite3_bind_text(st_, i, v.data(), int(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  // True while there is a row; errors end the rows and stay in rc().
  bool Row() {
    if (rc_ != SQLITE_OK && rc_ != SQLITE_ROW) return false;
    int r = db_.Call([&] { return sqlite3_step(st_); });
    if (r == SQLITE_ROW) return rc_ = SQLITE_ROW, true;
    rc_ = r == SQLITE_DONE ? SQLITE_OK : r;
    return false;
  }
  // Runs a statement that returns no rows; then it can be bound again.
  bool Run() {
    Row();
    Reset();
    return rc_ == SQLITE_OK;
  }
  void Reset() {
    int keep = rc_;
    sqlite3_reset(st_);
    rc_ = keep == SQLITE_ROW ? SQLITE_OK : keep;
  }
  long long Int(int c) const { return sqlite3_column_int64(st_, c); }
  double Real(int c) const { return sqlite3_column_double(st_, c); }
  std::string Text(int c) const {
    const unsigned char* t = sqlite3_column_text(st_, c);
    return t ? std::string(reinterpret_cast<const char*>(t), size_t(sqlite3_column_bytes(st_, c))) : "";
  }
  std::string Blob(int c) const {
    const void* b = sqlite3_column_blob(st_, c);
    return b ? std::string(static_cast<const char*>(b), size_t(sqlite3_column_bytes(st_, c))) : "";
  }
  Stmt& BindBlob(int i, const std::string& v) {
    if (rc_ == SQLITE_OK) rc_ = sqlite3_bind_blob(st_, i, v.data(), int(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  int rc() const { return rc_ == SQLITE_ROW ? SQLITE_OK : rc_; }

 private:
  Db& db_;
  sqlite3_stmt* st_ = nullptr;
  int rc_;
};

// A connection for work on the record, or none when the record is off or
// the file cannot be worked on now (said as for `loss`).
std::unique_ptr<Db> Open(bool write, const Loss& loss) {
  State& s = S();
  if (s.off || (write && s.read_only)) return nullptr;
  auto db = std::make_unique<Db>(Record::kFile, write);
  if (db->ok()) return db;
  Handle(db->trouble(), db->reason(), loss);
  return nullptr;
}

// A failed statement, said as for `loss`.
void Failed(Db& db, int rc, const Loss& loss) {
  const Trouble t = db.Fault(rc);
  Handle(t, db.reason(), loss);
}

// Writing work on the record, when it is on, in one transaction: undone
// as a whole when any of it or the commit fails (false). The connection is opened
// and closed again inside one update of the file, so that in the browser
// no other tab's write comes between.
template <class F>
bool Write(const Loss& loss, F work) {
  State& s = S();
  if (s.off || s.read_only) return false;
  bool written = false;
  dos::update_file(Record::kFile, [&] {
    auto db = Open(true, loss);
    if (!db) return;
    int rc = db->Exec("BEGIN IMMEDIATE");
    if (rc == SQLITE_OK) {
      int wrc = SQLITE_OK;
      if (work(*db, wrc) && (rc = db->Exec("COMMIT")) == SQLITE_OK) {
        written = true;
        return;
      }
      if (wrc != SQLITE_OK) rc = wrc;
      if (rc == SQLITE_OK) rc = sqlite3_errcode(db->handle());
      db->Exec("ROLLBACK");
    }
    Failed(*db, rc, loss);
  });
  return written;
}

double Weakness(double shown, double wrong, double helps, double ms, double answers, double pace) {
  const WeakWeights& w = kWeakWeights;
  double errors = (wrong + w.prior_wrong) / (shown + w.prior_shown);
  double help = helps / (shown + w.prior_shown);
  double slow = 0;
  if (answers > 0 && pace > 0) slow = std::clamp(ms / answers / pace - 1, 0.0, w.slow_cap) / w.slow_cap;
  return w.error_weight * errors + w.help_weight * help + w.slow_weight * slow;
}

long long LearnerId(Db& db, const std::string& name, bool create, long long* runs = nullptr) {
  if (create) Stmt(db, "INSERT OR IGNORE INTO learner(name) VALUES (?)").Bind(1, name).Run();
  Stmt q(db, "SELECT id, runs FROM learner WHERE name = ?");
  q.Bind(1, name);
  if (!q.Row()) return 0;
  if (runs) *runs = q.Int(1);
  return q.Int(0);
}

bool IsHanzi(const std::string& gb, bool level2) {
  if (gb.size() != 2) return false;
  uint8_t a = uint8_t(gb[0]), b = uint8_t(gb[1]);
  if (b < 0xA1 || b > 0xFE || a < 0xB0) return false;
  if (a < 0xD7 || (a == 0xD7 && b <= 0xF9)) return true;
  return level2 && a >= 0xD8 && a <= 0xF7;
}

// ---- the characters seen: one bit per place of the table ----

constexpr size_t kPlaces = 94 * 94, kSeenBytes = (kPlaces + 7) / 8;

void Mark(std::string& bits, const std::string& gb) {
  if (gb.size() != 2) return;
  const uint8_t a = uint8_t(gb[0]), b = uint8_t(gb[1]);
  if (a < 0xA1 || a > 0xFE || b < 0xA1 || b > 0xFE) return;
  const size_t p = size_t(a - 0xA1) * 94 + size_t(b - 0xA1);
  bits[p / 8] = char(bits[p / 8] | 1 << (p % 8));
}

// learner.seen made from a learner's items, in one scan and one conversion
// (no GB 2312 byte is a line end).
std::string SeenOfItems(Db& db, long long id, int& rc) {
  std::string bits(kSeenBytes, '\0');
  Stmt q(db, "SELECT group_concat(text, char(10)) FROM item WHERE learner = ? AND kind = 'character'");
  q.Bind(1, id);
  const std::string all = q.Row() ? Gb(q.Text(0)) : "";
  rc = q.rc();
  for (size_t i = 0; i < all.size();) {
    const size_t end = std::min(all.find('\n', i), all.size());
    Mark(bits, all.substr(i, end - i));
    i = end + 1;
  }
  return bits;
}

// learner.seen as the file holds it, or made from the items where it is
// not yet.
std::string SeenOf(Db& db, long long id, int& rc) {
  Stmt q(db, "SELECT seen FROM learner WHERE id = ?");
  q.Bind(1, id);
  std::string bits = q.Row() ? q.Blob(0) : "";
  if ((rc = q.rc()) != SQLITE_OK || bits.size() == kSeenBytes) return bits;
  return SeenOfItems(db, id, rc);
}

bool WriteRun(Db& db, const State& s, const RunTotals& t, int& rc) {
  const Pending& p = s.run;
  long long runs = 0;
  long long id = LearnerId(db, s.learner, true, &runs);
  if (!id) return false;
  const bool asked = !p.items.empty();
  const long long now = runs + (asked ? 1 : 0);
  Stmt run(db,
           "INSERT INTO run(learner, activity, started, ended, seconds, correct, errors, helps, speed, effective) "
           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  run.Bind(1, id).Bind(2, std::string(kActivityNames[int(p.activity)])).Bind(3, p.started).Bind(4, Timestamp());
  run.Bind(5, (long long)t.seconds).Bind(6, (long long)t.correct).Bind(7, (long long)(t.errors < 0 ? p.wrongs : t.errors));
  run.Bind(8, (long long)p.helps).Bind(9, (long long)t.speed).Bind(10, (long long)t.effective);
  if (!run.Run()) return rc = run.rc(), false;
  if (!asked) return true;
  // What the learner had seen before this run (made from their items where
  // the file has no seen yet); this run's characters are added below.
  std::string seen = SeenOf(db, id, rc);
  if (rc != SQLITE_OK) return false;

  const double decay = kWeakWeights.decay;
  // The pace of each kind asked for: the recent mean answer time.
  double pace[3] = {};
  {
    double ms[3] = {}, answers[3] = {};
    bool kinds[3] = {};
    for (const auto& [key, c] : p.items) {
      const int k = int(key.first);
      kinds[k] = true, ms[k] += double(c.ms), answers[k] += double(c.answers);
    }
    for (int k = 0; k < 3; ++k) {
      if (!kinds[k]) continue;
      Stmt q(db, "SELECT recent_ms, recent_answers FROM pace WHERE learner = ? AND kind = ?");
      q.Bind(1, id).Bind(2, std::string(kKindNames[k]));
      double old_ms = 0, old_answers = 0;
      if (q.Row()) old_ms = q.Real(0), old_answers = q.Real(1);
      if (q.rc() != SQLITE_OK) return rc = q.rc(), false;
      double nm = old_ms * decay + ms[k], na = old_answers * decay + answers[k];
      pace[k] = na > 0 ? nm / na : 0;
      Stmt up(db, "INSERT OR REPLACE INTO pace(learner, kind, recent_ms, recent_answers) VALUES (?, ?, ?, ?)");
      if (!up.Bind(1, id).Bind(2, std::string(kKindNames[k])).Bind(3, nm).Bind(4, na).Run()) return rc = up.rc(), false;
    }
  }
  Stmt get(db,
           "SELECT recent_shown, recent_wrong, recent_helps, recent_ms, recent_answers, at_run FROM item "
           "WHERE learner = ? AND kind = ? AND text = ?");
  Stmt put(db,
           "INSERT INTO item(learner, kind, text, shown, correct, wrong, helps, answer_ms, answers, recent_shown, "
           "recent_wrong, recent_helps, recent_ms, recent_answers, at_run, weakness) "
           "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16) "
           "ON CONFLICT(learner, kind, text) DO UPDATE SET shown = shown + ?4, correct = correct + ?5, "
           "wrong = wrong + ?6, helps = helps + ?7, answer_ms = answer_ms + ?8, answers = answers + ?9, "
           "recent_shown = ?10, recent_wrong = ?11, recent_helps = ?12, recent_ms = ?13, recent_answers = ?14, "
           "at_run = ?15, weakness = ?16");
  Stmt mistake(db,
               "INSERT INTO mistake(learner, kind, text, committed, times) VALUES (?1, ?2, ?3, ?4, ?5) "
               "ON CONFLICT(learner, kind, text, committed) DO UPDATE SET times = times + ?5");
  for (const auto& [key, c] : p.items) {
    const std::string kind = kKindNames[int(key.first)], text = Utf8(key.second);
    get.Bind(1, id).Bind(2, kind).Bind(3, text);
    double r[5] = {};
    if (get.Row()) {
      const double f = std::pow(decay, double(now - get.Int(5)));
      for (int i = 0; i < 5; ++i) r[i] = get.Real(i) * f;
    }
    if (get.rc() != SQLITE_OK) return rc = get.rc(), false;
    get.Reset();
    r[0] += double(c.shown), r[1] += double(c.wrong), r[2] += double(c.helps), r[3] += double(c.ms),
        r[4] += double(c.answers);
    put.Bind(1, id).Bind(2, kind).Bind(3, text).Bind(4, (long long)c.shown).Bind(5, (long long)c.correct);
    put.Bind(6, (long long)c.wrong).Bind(7, (long long)c.helps).Bind(8, (long long)c.ms).Bind(9, (long long)c.answers);
    for (int i = 0; i < 5; ++i) put.Bind(10 + i, r[i]);
    put.Bind(15, now).Bind(16, Weakness(r[0], r[1], r[2], r[3], r[4], pace[int(key.first)]));
    if (!put.Run()) return rc = put.rc(), false;
    for (const auto& [what, times] : c.instead) {
      mistake.Bind(1, id).Bind(2, kind).Bind(3, text).Bind(4, Utf8(what)).Bind(5, (long long)times);
      if (!mistake.Run()) return rc = mistake.rc(), false;
    }
    if (key.first == ItemKind::Character) Mark(seen, key.second);
  }
  Stmt learner(db, "UPDATE learner SET runs = ?, seen = ? WHERE id = ?");
  if (!learner.Bind(1, now).BindBlob(2, seen).Bind(3, id).Run()) return rc = learner.rc(), false;
  return true;
}

std::vector<ItemRow> ReadWeakest(Db& db, long long id, ItemKind kind, size_t n, bool level2, int& rc) {
  std::vector<ItemRow> out;
  Stmt q(db,
         "SELECT text, shown, correct, wrong, helps, answer_ms, answers, weakness, "
         "(SELECT committed FROM mistake m WHERE m.learner = i.learner AND m.kind = i.kind AND m.text = i.text "
         "ORDER BY times DESC, committed LIMIT 1) "
         "FROM item i WHERE learner = ? AND kind = ? ORDER BY weakness DESC");
  q.Bind(1, id).Bind(2, std::string(kKindNames[int(kind)]));
  while (out.size() < n && q.Row()) {
    ItemRow r{Gb(q.Text(0)), long(q.Int(1)), long(q.Int(2)), long(q.Int(3)), long(q.Int(4)), long(q.Int(5)),
              long(q.Int(6)), q.Real(7), Gb(q.Text(8))};
    if (kind == ItemKind::Character && !IsHanzi(r.text, level2)) continue;
    out.push_back(std::move(r));
  }
  rc = q.rc();
  return out;
}

// The end of a read for --report: false, and why in `error`, when it failed.
bool Read(Db& db, int rc, std::string& error) {
  if (rc == SQLITE_OK) return true;
  const Trouble t = db.Fault(rc);
  error = English(t, db.reason());
  return false;
}

// ---- what was written, for a front end that keeps it elsewhere too ----

void (*g_on_write)(const std::string&) = nullptr;

// A JSON object written field by field.
class Json {
 public:
  Json& Key(const char* k) {
    out_ += first_ ? "" : ",";
    first_ = false;
    Str(k);
    out_ += ':';
    return *this;
  }
  Json& Str(const std::string& v) {
    out_ += '"';
    for (unsigned char c : v) {
      if (c == '"' || c == '\\') out_ += '\\', out_ += char(c);
      else if (c < 0x20) {
        char e[8];
        std::snprintf(e, sizeof e, "\\u%04x", c);
        out_ += e;
      } else out_ += char(c);
    }
    out_ += '"';
    return *this;
  }
  Json& Int(long long v) { return Raw(std::to_string(v)); }
  Json& Real(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.17g", std::isfinite(v) ? v : 0.0);
    return Raw(b);
  }
  Json& Open(char c) {
    out_ += c;
    first_ = true;
    return *this;
  }
  Json& Close(char c) {
    out_ += c;
    first_ = false;
    return *this;
  }
  // The next element of an array.
  Json& Next() {
    if (!first_) out_ += ',';
    first_ = false;
    return *this;
  }
  const std::string& str() const { return out_; }

 private:
  Json& Raw(const std::string& v) {
    out_ += v;
    return *this;
  }
  std::string out_;
  bool first_ = true;
};

// The run just written and the rows it changed, read back in its transaction.
bool Journal(Db& db, const State& s, std::string& out, int& rc) {
  const Pending& p = s.run;
  long long runs = 0;
  const long long id = LearnerId(db, s.learner, false, &runs);
  Json j;
  j.Open('{').Key("learner").Str(s.learner).Key("runs").Int(runs).Key("run").Open('{');
  {
    Stmt q(db,
           "SELECT activity, started, ended, seconds, correct, errors, helps, speed, effective FROM run "
           "WHERE learner = ? ORDER BY id DESC LIMIT 1");
    if (!q.Bind(1, id).Row()) return rc = q.rc(), false;
    j.Key("activity").Str(q.Text(0)).Key("started").Str(q.Text(1)).Key("ended").Str(q.Text(2));
    const char* names[] = {"seconds", "correct", "errors", "helps", "speed", "effective"};
    for (int c = 0; c < 6; ++c) j.Key(names[c]).Int(q.Int(3 + c));
  }
  j.Close('}').Key("items").Open('[');
  Stmt item(db,
            "SELECT shown, correct, wrong, helps, answer_ms, answers, recent_shown, recent_wrong, recent_helps, "
            "recent_ms, recent_answers, at_run, weakness FROM item WHERE learner = ? AND kind = ? AND text = ?");
  const char* counts[] = {"shown", "correct", "wrong", "helps", "answer_ms", "answers"};
  const char* recent[] = {"recent_shown", "recent_wrong", "recent_helps", "recent_ms", "recent_answers"};
  bool kinds[3] = {};
  for (const auto& [key, c] : p.items) {
    const std::string kind = kKindNames[int(key.first)], text = Utf8(key.second);
    kinds[int(key.first)] = true;
    item.Bind(1, id).Bind(2, kind).Bind(3, text);
    if (!item.Row()) return rc = item.rc(), false;
    j.Next().Open('{').Key("kind").Str(kind).Key("text").Str(text);
    for (int c = 0; c < 6; ++c) j.Key(counts[c]).Int(item.Int(c));
    for (int c = 0; c < 5; ++c) j.Key(recent[c]).Real(item.Real(6 + c));
    j.Key("at_run").Int(item.Int(11)).Key("weakness").Real(item.Real(12)).Close('}');
    item.Reset();
  }
  j.Close(']').Key("mistakes").Open('[');
  Stmt mistake(db, "SELECT committed, times FROM mistake WHERE learner = ? AND kind = ? AND text = ? ORDER BY committed");
  for (const auto& [key, c] : p.items) {
    if (c.instead.empty()) continue;
    const std::string kind = kKindNames[int(key.first)], text = Utf8(key.second);
    mistake.Bind(1, id).Bind(2, kind).Bind(3, text);
    while (mistake.Row())
      j.Next().Open('{').Key("kind").Str(kind).Key("text").Str(text).Key("committed").Str(mistake.Text(0))
          .Key("times").Int(mistake.Int(1)).Close('}');
    if (mistake.rc() != SQLITE_OK) return rc = mistake.rc(), false;
    mistake.Reset();
  }
  j.Close(']').Key("pace").Open('[');
  Stmt pace(db, "SELECT recent_ms, recent_answers FROM pace WHERE learner = ? AND kind = ?");
  for (int k = 0; k < 3; ++k) {
    if (!kinds[k]) continue;
    pace.Bind(1, id).Bind(2, std::string(kKindNames[k]));
    if (pace.Row())
      j.Next().Open('{').Key("kind").Str(kKindNames[k]).Key("recent_ms").Real(pace.Real(0))
          .Key("recent_answers").Real(pace.Real(1)).Close('}');
    if (pace.rc() != SQLITE_OK) return rc = pace.rc(), false;
    pace.Reset();
  }
  j.Close(']').Close('}');
  out = j.str();
  return true;
}

void Tell(const std::string& json) {
  if (g_on_write) g_on_write(json);
}

}  // namespace

const int Record::kSchemaVersion = kVersions;

const char* ActivityName(Activity a) { return kActivityNames[int(a)]; }

void Record::Login(const char* name) {
  State& s = S();
  s.learner = LearnerKey(name);
  s.run = Pending{};
  Open(false, kReadLost);
}

void Record::Begin(Activity a) {
  Pending& p = S().run;
  p = Pending{};
  p.active = true;
  p.activity = a;
  p.started = Timestamp();
}

void Record::Ask(ItemKind kind, const char* text, int len) {
  Pending& p = S().run;
  if (!p.active) return;
  std::string key(1, char('0' + int(kind)));
  key.append(text, size_t(len));
  auto [it, added] = p.index.try_emplace(key, p.items.size());
  if (added) p.items.push_back({{kind, std::string(text, size_t(len))}, ItemCounts{}});
  p.current = &p.items[it->second].second;
  p.current->shown++;
  p.asked_ms = NowMs();
}

void Record::Wrong(const char* committed, int len) {
  Pending& p = S().run;
  if (!p.active || !p.current) return;
  // Errors go in the unit the speed counts: bytes in the phrase drill.
  p.wrongs += p.activity == Activity::Phrases ? len : 1;
  p.current->wrong++;
  p.current->instead[std::string(committed, size_t(len))]++;
}

void Record::Help() {
  Pending& p = S().run;
  if (!p.active) return;
  p.helps++;
  if (p.current) p.current->helps++;
}

void Record::Right() {
  Pending& p = S().run;
  if (!p.active || !p.current) return;
  long ms = NowMs() - p.asked_ms;
  if (ms < 0) ms += 86400000L;
  p.current->correct++;
  p.current->ms += ms;
  p.current->answers++;
  p.current = nullptr;
}

void Record::End(const RunTotals& totals) {
  State& s = S();
  if (!s.run.active) return;
  s.run.active = false;
  s.run.current = nullptr;
  std::string journal;
  const bool written = Write(kRunLost, [&](Db& db, int& rc) {
    return WriteRun(db, s, totals, rc) && (!g_on_write || Journal(db, s, journal, rc));
  });
  if (written) Tell(journal);
  s.run = Pending{};
}

void Record::ClearLearner() {
  State& s = S();
  Write(kClearLost, [&](Db& db, int& rc) {
    Stmt d(db, "DELETE FROM learner WHERE name = ?");
    bool ok = d.Bind(1, s.learner).Run();
    rc = d.rc();
    return ok;
  });
  Tell(Json().Open('{').Key("learner").Str(s.learner).Key("clear").Str("learner").Close('}').str());
}

void Record::ClearAll() {
  Write(kClearLost, [&](Db& db, int& rc) {
    return (rc = db.Exec("DELETE FROM mistake; DELETE FROM item; DELETE FROM pace; DELETE FROM run; "
                         "DELETE FROM learner")) == SQLITE_OK;
  });
  Tell(Json().Open('{').Key("clear").Str("all").Close('}').str());
}

void Record::OnWrite(void (*listener)(const std::string& json)) { g_on_write = listener; }

std::vector<RunRow> Record::Runs(Activity a, size_t last) {
  std::vector<RunRow> out;
  auto db = Open(false, kReadLost);
  if (!db) return out;
  Stmt q(*db,
         "SELECT started, seconds, correct, errors, helps, speed, effective FROM run "
         "WHERE learner = (SELECT id FROM learner WHERE name = ?) AND activity = ? ORDER BY id DESC LIMIT ?");
  q.Bind(1, S().learner).Bind(2, std::string(kActivityNames[int(a)])).Bind(3, (long long)last);
  while (q.Row())
    out.push_back({q.Text(0), long(q.Int(1)), long(q.Int(2)), long(q.Int(3)), long(q.Int(4)), int(q.Int(5)),
                   int(q.Int(6))});
  if (q.rc() != SQLITE_OK) Failed(*db, q.rc(), kReadLost);
  std::reverse(out.begin(), out.end());
  return out;
}

std::vector<ItemRow> Record::Weakest(ItemKind kind, size_t n, bool level2) {
  auto db = Open(false, kReadLost);
  if (!db) return {};
  db->Exec("BEGIN");   // one shared lock for all the reads
  int rc = SQLITE_OK;
  long long id = LearnerId(*db, S().learner, false);
  std::vector<ItemRow> out = id ? ReadWeakest(*db, id, kind, n, level2, rc) : std::vector<ItemRow>{};
  if (rc != SQLITE_OK) Failed(*db, rc, kReadLost);
  db->Exec("COMMIT");
  return out;
}

std::vector<bool> Record::Seen() {
  std::vector<bool> seen(kPlaces);
  auto db = Open(false, kReadLost);
  if (!db) return seen;
  db->Exec("BEGIN");   // one shared lock for all the reads
  int rc = SQLITE_OK;
  const long long id = LearnerId(*db, S().learner, false);
  const std::string bits = id ? SeenOf(*db, id, rc) : "";
  if (rc != SQLITE_OK) Failed(*db, rc, kReadLost);
  db->Exec("COMMIT");
  for (size_t p = 0; p < kPlaces && bits.size() == kSeenBytes; ++p) seen[p] = uint8_t(bits[p / 8]) >> (p % 8) & 1;
  return seen;
}

// --report only reads: a write cut short in the file is said, not undone.
bool Record::Learners(const std::string& only_utf8, std::vector<LearnerRuns>& out, std::string& error) {
  Db db(kFile, false, false);
  if (db.trouble() == Trouble::Missing) return error = "record.db: no learning record here", false;
  if (!db.ok()) return error = English(db.trouble(), db.reason()), false;
  Stmt q(db,
         "SELECT l.name, r.activity, r.started, r.seconds, r.correct, r.errors, r.helps, r.speed, r.effective "
         "FROM learner l JOIN run r ON r.learner = l.id WHERE ?1 = '' OR l.name = ?1 ORDER BY l.name, r.id");
  q.Bind(1, only_utf8);
  while (q.Row()) {
    std::string name = Gb(q.Text(0));
    if (out.empty() || out.back().name != name) out.push_back({name, {}});
    const std::string act = q.Text(1);
    int a = 0;
    while (a < kActivities && act != kActivityNames[a]) ++a;
    if (a == kActivities) continue;
    out.back().runs.push_back({Activity(a), RunRow{q.Text(2), long(q.Int(3)), long(q.Int(4)), long(q.Int(5)),
                                                   long(q.Int(6)), int(q.Int(7)), int(q.Int(8))}});
  }
  return Read(db, q.rc(), error);
}

bool Record::WeakestOf(const std::string& name_gb, size_t n, std::vector<ItemRow>& out, std::string& error) {
  Db db(kFile, false, false);
  if (!db.ok()) return error = English(db.trouble(), db.reason()), false;
  int rc = SQLITE_OK;
  long long id = LearnerId(db, Utf8(name_gb), false);
  if (id) out = ReadWeakest(db, id, ItemKind::Character, n, true, rc);
  return Read(db, rc, error);
}

std::string Record::ToUtf8(const std::string& gb) { return Utf8(gb); }

const char* Record::Notice() {
  State& s = S();
  if (s.notice.empty() || s.noticed) return nullptr;
  s.noticed = true;
  return s.notice.c_str();
}

bool Record::Usable() { return !S().off; }

bool Record::Migrate(const char* path, int version) {
  sqlite3* db = nullptr;
  bool ok = false;
  if (version >= 0 && version <= kVersions && sqlite3_open(path, &db) == SQLITE_OK) {
    ok = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    for (int v = 0; ok && v < version; ++v) ok = sqlite3_exec(db, kSteps[v], nullptr, nullptr, nullptr) == SQLITE_OK;
    char sql[96];
    std::snprintf(sql, sizeof sql, "PRAGMA application_id = %d; PRAGMA user_version = %d", version ? kApplicationId : 0,
                  version);
    ok = ok && sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK &&
         sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
  }
  sqlite3_close(db);
  return ok;
}

void Record::Reset() { S() = State{}; }

void Record::BusyTimeout(int ms) { S().busy_ms = ms; }
