// The server's database: SQLite in one file, or PostgreSQL, behind one
// small interface. Every statement is prepared (and kept prepared on its
// connection) and takes its values as parameters, written $1, $2, ... in
// both dialects. A pool hands connections to the request threads; work runs
// in transactions that are tried again when the database was busy or lost
// its connection.
#pragma once
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace db {

enum class Dialect { SQLite, Postgres };

// Bytes bound as a blob (bytea), not as text.
struct Blob {
  std::string bytes;
};
using Value = std::variant<std::nullptr_t, long long, double, std::string, Blob>;

class Error : public std::runtime_error {
 public:
  enum Kind {
    Other,
    Unique,        // a unique key or primary key already holds the value
    Busy,          // another writer held the database too long, or a serialization conflict
    Unavailable,   // the connection is gone or cannot be made
  };
  Error(Kind kind, const std::string& what) : std::runtime_error(what), kind(kind) {}
  Kind kind;
};

// A query's rows, every cell as text (blobs as their bytes); null cells
// read as "" and 0.
class Rows {
 public:
  size_t size() const { return cells_.size(); }
  bool empty() const { return cells_.empty(); }
  bool null(size_t r, size_t c) const { return !cells_.at(r).at(c); }
  const std::string& text(size_t r, size_t c) const;
  long long integer(size_t r, size_t c) const;
  double real(size_t r, size_t c) const;

  void add_row() { cells_.emplace_back(); }
  void add_cell(std::optional<std::string> v) { cells_.back().push_back(std::move(v)); }

 private:
  std::vector<std::vector<std::optional<std::string>>> cells_;
};

class Connection {
 public:
  virtual ~Connection() = default;
  virtual Dialect dialect() const = 0;
  // One statement with parameters $1..$n; prepared once per connection.
  virtual Rows query(std::string_view sql, const std::vector<Value>& params = {}) = 0;
  // Statements without parameters, one after the other (the migrations).
  virtual void script(const std::string& sql) = 0;
  // Begins a transaction; `write`: it will write (SQLite takes the write lock at once).
  virtual void begin(bool write) = 0;
  virtual void commit() = 0;
  virtual void rollback() = 0;
  // False once the connection is known to be lost.
  virtual bool usable() const = 0;
};

class Database {
 public:
  // `where` is a directory (SQLite file zelvan-server.db in it, made when
  // missing) or a postgresql:// URL (or libpq's key=value form); at most
  // `connections` are open at once (work waits for one). Throws Error when
  // it cannot be opened.
  static std::unique_ptr<Database> open(const std::string& where, int connections = 16);
  // The file or the database named, without a password.
  const std::string& name() const { return name_; }
  Dialect dialect() const { return dialect_; }
  // SQLite copies what its log (WAL) holds into the file here, rather than
  // in a request that happens to fill the log: the server calls this every
  // second or so. Nothing on PostgreSQL.
  void checkpoint();

  // Runs work(connection) in one transaction and returns what it returns.
  // A busy database or a lost connection is tried again a few times (the
  // work must bear being run again); any other error rolls back and is
  // thrown.
  template <class F>
  auto write(F work) {
    return transact(true, work);
  }
  template <class F>
  auto read(F work) {
    return transact(false, work);
  }
  ~Database();

 private:
  Database(Dialect d, std::string name, std::function<std::unique_ptr<Connection>()> connect);
  void run(bool write, const std::function<void(Connection&)>& work);
  void give(std::unique_ptr<Connection> c);
  void lost();   // a connection given up
  template <class F>
  auto transact(bool write, F& work) -> decltype(work(std::declval<Connection&>())) {
    using R = decltype(work(std::declval<Connection&>()));
    if constexpr (std::is_void_v<R>) {
      run(write, work);
    } else {
      std::optional<R> result;
      run(write, [&](Connection& c) { result = work(c); });
      return std::move(*result);
    }
  }

  Dialect dialect_;
  std::string name_;
  std::function<std::unique_ptr<Connection>()> connect_;
  std::unique_ptr<Connection> checkpointer_;
  std::mutex pool_mutex_, writer_;
  std::condition_variable returned_;
  std::vector<std::unique_ptr<Connection>> idle_;
  int open_ = 0, most_ = 16;   // connections made and not lost, and how many may be
};

// The SQLite file a --data directory holds.
extern const char* const kSqliteFile;

}  // namespace db
