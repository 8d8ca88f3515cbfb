// The class server as its tests meet it: a PostgreSQL of their own
// (pg_scratch.sh), zelvan-server processes on ports of their own, and the
// requests of a learner or a teacher over HTTP.
#pragma once
#include <httplib.h>
#include <sys/types.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "zlv_testing.h"

namespace server_e2e {

// One scratch cluster for a test process; each test takes a database of
// its own from it.
class Postgres {
 public:
  // The cluster, started on first use; nullptr when PostgreSQL is not
  // installed (`why` says so).
  static Postgres* get(std::string& why);
  // A fresh database's connection string.
  std::string database(const std::string& name);
  void restart();
  ~Postgres();

 private:
  std::string dir_;
};

// Where a server keeps its data: "sqlite" (a scratch folder) or "postgres".
struct Backend {
  const char* name;
};
extern const Backend kBackends[2];
// --data DIR or --database URL for a fresh store named after the test;
// empty with `skip` set when the backend is not there.
std::vector<std::string> fresh_store(const Backend& b, const std::string& name, std::string& skip);

// zelvan-server with the arguments given, serving on a port of its own.
class Server {
 public:
  explicit Server(std::vector<std::string> args);
  ~Server();
  // Starts it again with the same arguments (a new port unless `same_port`).
  void start(bool same_port = false);
  // SIGTERM, then waits; its exit status.
  int stop();
  bool running() const { return pid_ > 0; }
  int port() const { return port_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  httplib::Client client() const;
  // What it wrote on standard error.
  std::string log() const;

 private:
  std::vector<std::string> args_;
  std::string log_;
  pid_t pid_ = -1;
  int port_ = 0;
};

// zelvan-server run to its end with `input` on standard input.
zlv_testing::Ran command(const std::vector<std::string>& args, const std::string& input = "");

// A learner's requests with their token.
struct Learner {
  long long id = 0, epoch = 1;
  std::string token, name;
  httplib::Headers auth() const { return {{"Authorization", "Bearer " + token}}; }
};
// Joins the class; the status of the answer in `status`.
Learner join(const Server& s, const std::string& code, const std::string& name, int* status = nullptr);

// A teacher's browser: its cookies, the token of the last page's forms.
class Teacher {
 public:
  explicit Teacher(const Server& s) : s_(s) {}
  // The same browser, going to another server.
  Teacher(const Server& s, const Teacher& same) : csrf(same.csrf), s_(s), cookies_(same.cookies_) {}
  // Logs in; the status of the answer (303 when it worked).
  int login(const std::string& name, const std::string& password);
  httplib::Result get(const std::string& path);
  // Posts a form of the last page with its token (and the fields given).
  httplib::Result post(const std::string& path, const std::multimap<std::string, std::string>& fields = {});
  std::string csrf;

 private:
  void keep(const httplib::Result& r);
  const Server& s_;
  std::map<std::string, std::string> cookies_;
};

// A run's journal as the tutor writes it (Record::OnWrite), for `learner`
// (UTF-8): one character asked and typed wrong once, at these speeds.
std::string run_body(long long epoch, const std::string& learner, long long runs, int speed,
                     const std::string& character = "的");

}  // namespace server_e2e
