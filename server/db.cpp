#include "db.h"

#include <libpq-fe.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <thread>
#include <unordered_map>

namespace db {

const char* const kSqliteFile = "zelvan-server.db";

const std::string& Rows::text(size_t r, size_t c) const {
  static const std::string none;
  const auto& v = cells_.at(r).at(c);
  return v ? *v : none;
}
long long Rows::integer(size_t r, size_t c) const {
  const std::string& t = text(r, c);
  return t.empty() ? 0 : std::stoll(t);
}
double Rows::real(size_t r, size_t c) const {
  const std::string& t = text(r, c);
  return t.empty() ? 0 : std::strtod(t.c_str(), nullptr);
}

namespace {

// ---- SQLite ----

constexpr int kBusyMs = 5000;

// $1 -> ?1, outside quotes: SQLite reads $1 as a named parameter.
std::string sqlite_params(std::string_view sql) {
  std::string out;
  out.reserve(sql.size());
  char quote = 0;
  for (size_t i = 0; i < sql.size(); ++i) {
    const char c = sql[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '$' && i + 1 < sql.size() && sql[i + 1] >= '0' && sql[i + 1] <= '9') {
      out += '?';
      continue;
    }
    out += c;
  }
  return out;
}

class SqliteConnection final : public Connection {
 public:
  explicit SqliteConnection(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
      std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      db_ = nullptr;
      throw Error(Error::Unavailable, path + ": " + why);
    }
    sqlite3_busy_timeout(db_, kBusyMs);
    sqlite3_extended_result_codes(db_, 1);
    // The log is copied into the file by Database::checkpoint (or when the
    // last connection closes), not by whichever commit fills it.
    script("PRAGMA foreign_keys = ON; PRAGMA trusted_schema = OFF; PRAGMA wal_autocheckpoint = 0");
    // WAL: readers go on while one writes. Switching to it, once for the
    // file, does not wait for other connections by itself.
    for (int waited = 0; query("PRAGMA journal_mode", {}).text(0, 0) != "wal"; waited += 10) {
      try {
        if (query("PRAGMA journal_mode = WAL", {}).text(0, 0) == "wal") break;
      } catch (const Error& e) {
        if (e.kind != Error::Busy) throw;
      }
      if (waited >= kBusyMs) throw Error(Error::Busy, path + ": cannot be switched to WAL: another program holds it");
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~SqliteConnection() override {
    for (auto& [sql, st] : statements_) sqlite3_finalize(st);
    sqlite3_close_v2(db_);
  }

  Dialect dialect() const override { return Dialect::SQLite; }
  bool usable() const override { return true; }

  Rows query(std::string_view sql, const std::vector<Value>& params) override {
    sqlite3_stmt* st = prepared(sql);
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    for (size_t i = 0; i < params.size(); ++i) {
      const int k = int(i + 1);
      int rc = SQLITE_OK;
      if (auto* v = std::get_if<long long>(&params[i])) rc = sqlite3_bind_int64(st, k, *v);
      else if (auto* d = std::get_if<double>(&params[i])) rc = sqlite3_bind_double(st, k, *d);
      else if (auto* t = std::get_if<std::string>(&params[i]))
        rc = sqlite3_bind_text64(st, k, t->data(), t->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
      else if (auto* b = std::get_if<Blob>(&params[i]))
        rc = sqlite3_bind_blob64(st, k, b->bytes.data(), b->bytes.size(), SQLITE_TRANSIENT);
      else rc = sqlite3_bind_null(st, k);
      if (rc != SQLITE_OK) fail(rc);
    }
    Rows rows;
    const int n = sqlite3_column_count(st);
    for (;;) {
      const int rc = sqlite3_step(st);
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) {
        sqlite3_reset(st);
        fail(rc);
      }
      rows.add_row();
      for (int c = 0; c < n; ++c) {
        switch (sqlite3_column_type(st, c)) {
          case SQLITE_NULL: rows.add_cell(std::nullopt); break;
          case SQLITE_INTEGER: rows.add_cell(std::to_string(sqlite3_column_int64(st, c))); break;
          case SQLITE_FLOAT: {
            char b[32];
            std::snprintf(b, sizeof b, "%.17g", sqlite3_column_double(st, c));
            rows.add_cell(std::string(b));
            break;
          }
          default: {
            const void* p = sqlite3_column_blob(st, c);
            rows.add_cell(std::string(static_cast<const char*>(p), size_t(sqlite3_column_bytes(st, c))));
          }
        }
      }
    }
    sqlite3_reset(st);
    return rows;
  }

  void script(const std::string& sql) override {
    char* message = nullptr;
    const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
      std::string why = message ? message : sqlite3_errstr(rc);
      sqlite3_free(message);
      throw Error(kind(rc), why);
    }
  }

  void begin(bool write) override { query(write ? "BEGIN IMMEDIATE" : "BEGIN", {}); }
  void commit() override { query("COMMIT", {}); }
  void rollback() override {
    if (!sqlite3_get_autocommit(db_)) query("ROLLBACK", {});
  }

 private:
  sqlite3_stmt* prepared(std::string_view sql) {
    auto it = statements_.find(std::string(sql));
    if (it != statements_.end()) return it->second;
    const std::string text = sqlite_params(sql);
    sqlite3_stmt* st = nullptr;
    const int rc = sqlite3_prepare_v3(db_, text.c_str(), int(text.size()), SQLITE_PREPARE_PERSISTENT, &st, nullptr);
    if (rc != SQLITE_OK) fail(rc);
    statements_.emplace(std::string(sql), st);
    return st;
  }

  static Error::Kind kind(int rc) {
    if (rc == SQLITE_CONSTRAINT_UNIQUE || rc == SQLITE_CONSTRAINT_PRIMARYKEY) return Error::Unique;
    if ((rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED) return Error::Busy;
    if ((rc & 0xFF) == SQLITE_CANTOPEN || (rc & 0xFF) == SQLITE_IOERR || (rc & 0xFF) == SQLITE_FULL)
      return Error::Unavailable;
    return Error::Other;
  }
  [[noreturn]] void fail(int rc) { throw Error(kind(rc), sqlite3_errmsg(db_)); }

  sqlite3* db_ = nullptr;
  std::unordered_map<std::string, sqlite3_stmt*> statements_;
};

// ---- PostgreSQL ----

constexpr unsigned kByteaOid = 17;

std::string unhex(const char* s, size_t n) {
  std::string out;
  if (n < 2 || s[0] != '\\' || s[1] != 'x') return std::string(s, n);
  auto nibble = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
  for (size_t i = 2; i + 1 < n; i += 2) out += char(nibble(s[i]) << 4 | nibble(s[i + 1]));
  return out;
}

class PgConnection final : public Connection {
 public:
  explicit PgConnection(const std::string& conninfo) {
    pg_ = PQconnectdb(conninfo.c_str());
    if (PQstatus(pg_) != CONNECTION_OK) {
      std::string why = pg_ ? PQerrorMessage(pg_) : "out of memory";
      while (!why.empty() && why.back() == '\n') why.pop_back();
      for (char& c : why) c = c == '\n' || c == '\t' ? ' ' : c;
      PQfinish(pg_);
      pg_ = nullptr;
      throw Error(Error::Unavailable, "PostgreSQL: " + why);
    }
    // Notices (a table that exists already, ...) are not the server's business.
    PQsetNoticeProcessor(pg_, [](void*, const char*) {}, nullptr);
  }
  ~PgConnection() override { PQfinish(pg_); }

  Dialect dialect() const override { return Dialect::Postgres; }
  bool usable() const override { return pg_ && PQstatus(pg_) == CONNECTION_OK; }

  Rows query(std::string_view sql, const std::vector<Value>& params) override {
    const std::string& name = prepared(sql, int(params.size()));
    std::vector<std::string> text(params.size());
    std::vector<const char*> values(params.size());
    std::vector<int> lengths(params.size()), formats(params.size());
    for (size_t i = 0; i < params.size(); ++i) {
      const Value& v = params[i];
      if (std::holds_alternative<std::nullptr_t>(v)) {
        values[i] = nullptr;
        continue;
      }
      if (auto* n = std::get_if<long long>(&v)) text[i] = std::to_string(*n);
      else if (auto* d = std::get_if<double>(&v)) {
        char b[32];
        std::snprintf(b, sizeof b, "%.17g", *d);
        text[i] = b;
      } else if (auto* t = std::get_if<std::string>(&v)) text[i] = *t;
      else {
        text[i] = std::get<Blob>(v).bytes;
        formats[i] = 1;
      }
      values[i] = text[i].data();
      lengths[i] = int(text[i].size());
    }
    PGresult* r = PQexecPrepared(pg_, name.c_str(), int(params.size()), values.data(), lengths.data(),
                                 formats.data(), 0);
    check(r);
    Rows rows;
    const int n = PQntuples(r), m = PQnfields(r);
    for (int i = 0; i < n; ++i) {
      rows.add_row();
      for (int c = 0; c < m; ++c) {
        if (PQgetisnull(r, i, c)) {
          rows.add_cell(std::nullopt);
          continue;
        }
        const char* s = PQgetvalue(r, i, c);
        const size_t len = size_t(PQgetlength(r, i, c));
        rows.add_cell(PQftype(r, c) == kByteaOid ? unhex(s, len) : std::string(s, len));
      }
    }
    PQclear(r);
    return rows;
  }

  void script(const std::string& sql) override { PQclear(check(PQexec(pg_, sql.c_str()))); }

  void begin(bool) override { simple("BEGIN"); }
  void commit() override { simple("COMMIT"); }
  void rollback() override { simple("ROLLBACK"); }

 private:
  void simple(const char* sql) { PQclear(check(PQexec(pg_, sql))); }

  const std::string& prepared(std::string_view sql, int nparams) {
    auto it = statements_.find(std::string(sql));
    if (it != statements_.end()) return it->second;
    std::string name = "z" + std::to_string(statements_.size() + 1);
    PQclear(check(PQprepare(pg_, name.c_str(), std::string(sql).c_str(), nparams, nullptr)));
    return statements_.emplace(std::string(sql), std::move(name)).first->second;
  }

  // The result when it is one; else the error, thrown.
  PGresult* check(PGresult* r) {
    const ExecStatusType s = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
    if (s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK || s == PGRES_EMPTY_QUERY) return r;
    const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    std::string why = r ? PQresultErrorMessage(r) : PQerrorMessage(pg_);
    while (!why.empty() && why.back() == '\n') why.pop_back();
    for (char& c : why) c = c == '\n' || c == '\t' ? ' ' : c;   // one line of the log
    PQclear(r);
    const std::string code = state ? state : "";
    Error::Kind kind = Error::Other;
    if (code == "23505") kind = Error::Unique;
    else if (code == "40001" || code == "40P01" || code == "55P03") kind = Error::Busy;
    // Connection failures, the server shutting down or starting up.
    else if (code.empty() || code.rfind("08", 0) == 0 || code.rfind("57P", 0) == 0 || PQstatus(pg_) != CONNECTION_OK)
      kind = Error::Unavailable;
    throw Error(kind, "PostgreSQL: " + why);
  }

  PGconn* pg_ = nullptr;
  std::unordered_map<std::string, std::string> statements_;
};

bool is_postgres(const std::string& where) {
  return where.rfind("postgresql://", 0) == 0 || where.rfind("postgres://", 0) == 0 ||
         where.find('=') != std::string::npos;
}

// What the connection string names, without its password.
std::string postgres_name(const std::string& conninfo) {
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &error);
  if (!options) {
    std::string why = error ? error : "cannot be read";
    PQfreemem(error);
    while (!why.empty() && why.back() == '\n') why.pop_back();
    throw Error(Error::Other, "--database: " + why);
  }
  std::string name = "PostgreSQL";
  for (PQconninfoOption* o = options; o->keyword; ++o)
    if (o->val && *o->val && (!std::strcmp(o->keyword, "dbname") || !std::strcmp(o->keyword, "host") ||
                              !std::strcmp(o->keyword, "port") || !std::strcmp(o->keyword, "user")))
      name += std::string(" ") + o->keyword + "=" + o->val;
  PQconninfoFree(options);
  return name;
}

}  // namespace

std::unique_ptr<Database> Database::open(const std::string& where, int connections) {
  std::unique_ptr<Database> d;
  if (is_postgres(where)) {
    d.reset(new Database(Dialect::Postgres, postgres_name(where),
                         [where] { return std::make_unique<PgConnection>(where); }));
  } else {
    std::error_code ec;
    if (::mkdir(where.c_str(), 0700) != 0 && !std::filesystem::is_directory(where, ec))
      throw Error(Error::Unavailable, where + ": cannot make the directory: " + std::strerror(errno));
    const std::string path = (std::filesystem::path(where) / kSqliteFile).string();
    d.reset(new Database(Dialect::SQLite, path, [path] { return std::make_unique<SqliteConnection>(path); }));
  }
  d->most_ = std::max(1, connections);
  d->give(d->connect_());   // fails here, at once, when it cannot connect
  d->open_ = 1;
  return d;
}

Database::Database(Dialect d, std::string name, std::function<std::unique_ptr<Connection>()> connect)
    : dialect_(d), name_(std::move(name)), connect_(std::move(connect)) {}

Database::~Database() = default;

void Database::run(bool write, const std::function<void(Connection&)>& work) {
  constexpr int kAttempts = 3;
  for (int attempt = 1;; ++attempt) {
    // SQLite has one writer at a time: the server's own writers queue here
    // rather than in SQLite's busy handler, which sleeps.
    std::unique_lock<std::mutex> writing(writer_, std::defer_lock);
    if (write && dialect_ == Dialect::SQLite) writing.lock();
    std::unique_ptr<Connection> c;
    try {
      {
        std::unique_lock<std::mutex> g(pool_mutex_);
        returned_.wait(g, [&] { return !idle_.empty() || open_ < most_; });
        if (!idle_.empty()) {
          c = std::move(idle_.back());
          idle_.pop_back();
        } else {
          ++open_;
        }
      }
      if (!c) {
        try {
          c = connect_();
        } catch (...) {
          lost();
          throw;
        }
      }
      c->begin(write);
      work(*c);
      c->commit();
      give(std::move(c));
      return;
    } catch (...) {
      // A connection that is still good goes back, its transaction undone.
      if (c && c->usable()) {
        try {
          c->rollback();
          give(std::move(c));
        } catch (const Error&) {
        }
      }
      if (c) {
        c.reset();
        lost();
      }
      try {
        throw;
      } catch (const Error& e) {
        if ((e.kind != Error::Busy && e.kind != Error::Unavailable) || attempt >= kAttempts) throw;
      }
    }
    if (writing.owns_lock()) writing.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(50 * attempt));
  }
}

void Database::checkpoint() {
  if (dialect_ != Dialect::SQLite) return;
  if (!checkpointer_) checkpointer_ = connect_();
  // PASSIVE: what no reader still needs, without waiting for anyone.
  checkpointer_->script("PRAGMA wal_checkpoint(PASSIVE)");
}

void Database::give(std::unique_ptr<Connection> c) {
  {
    std::lock_guard<std::mutex> g(pool_mutex_);
    idle_.push_back(std::move(c));
  }
  returned_.notify_one();
}

void Database::lost() {
  {
    std::lock_guard<std::mutex> g(pool_mutex_);
    --open_;
  }
  returned_.notify_one();
}

}  // namespace db
