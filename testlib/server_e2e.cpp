/*
 * Runs the real zelvan-server binary as a child process for end-to-end tests and talks to it over
 * HTTP on 127.0.0.1. fresh_store picks the storage arguments, a new folder for SQLite or a
 * database in one PostgreSQL that the whole test process shares; Server starts with them and
 * learns its port from the first line printed. join and Teacher then act as the two kinds of user,
 * each request going through a new client, so Teacher itself carries cookies and the csrf token
 * from one response to the next.
 */
#include "server_e2e.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <thread>

namespace server_e2e {

namespace {

const std::string kScratchScript = std::string(ZLV_SOURCE_DIR) + "/testlib/pg_scratch.sh";
const std::string kServer = std::string(ZLV_BIN_DIR) + "/zelvan-server";

// Single quotes keep the shell from expanding anything; a quote inside closes the string, adds an
// escaped one and reopens it, so it's becomes 'it'\''s'.
std::string quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// The lines a script printed, its status in `status`.
std::vector<std::string> lines_of(const std::string& cmd, int& status) {
  zlv_testing::Ran r = zlv_testing::run(cmd);
  status = r.status;
  std::vector<std::string> out;
  std::istringstream in(r.out);
  // A final newline adds no empty element, so callers can count on back() being the last line
  // printed.
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

}  // namespace

const Backend kBackends[2] = {{"sqlite"}, {"postgres"}};

// Starts the cluster on the first call and remembers the result either way: after a failure each
// later call returns nullptr with the same reason and doesn't try again. On success `why` is
// emptied. The function-local static keeps the cluster until the process exits, when ~Postgres
// stops it.
Postgres* Postgres::get(std::string& why) {
  static std::unique_ptr<Postgres> pg;
  static std::string failed;
  if (!pg && failed.empty()) {
    int status = 0;
    std::vector<std::string> out = lines_of("bash " + quote(kScratchScript) + " start " + std::to_string(getpid()), status);
    if (status != 0 || out.size() < 2) {
      failed = "no PostgreSQL of the test's own:";
      for (const std::string& l : out) failed += "\n" + l;
    } else {
      pg.reset(new Postgres);
      pg->dir_ = out[out.size() - 2];
    }
  }
  why = failed;
  return pg.get();
}

// The last line the script prints is the result, which fresh_store passes on as the --database
// argument. A failure is recorded in the running test and doesn't throw.
std::string Postgres::database(const std::string& name) {
  int status = 0;
  std::vector<std::string> out = lines_of("bash " + quote(kScratchScript) + " createdb " + quote(dir_) + " " + quote(name), status);
  if (status != 0 || out.empty()) ADD_FAILURE() << "createdb " << name << " failed";
  return out.empty() ? "" : out.back();
}

void Postgres::restart() {
  int status = 0;
  lines_of("bash " + quote(kScratchScript) + " restart " + quote(dir_), status);
  EXPECT_EQ(0, status) << "PostgreSQL did not restart";
}

Postgres::~Postgres() {
  int status = 0;
  lines_of("bash " + quote(kScratchScript) + " stop " + quote(dir_), status);
}

// An empty result means no PostgreSQL, with the reason in `skip`; for SQLite `skip` is left
// untouched. A name such as "Join-Twice 2" becomes "join_twice_2", and for PostgreSQL it is cut to
// 60 characters, within the 63 bytes an identifier may have.
std::vector<std::string> fresh_store(const Backend& b, const std::string& name, std::string& skip) {
  std::string clean;
  for (char c : name) clean += std::isalnum(uint8_t(c)) ? char(std::tolower(uint8_t(c))) : '_';
  if (std::string(b.name) == "sqlite") return {"--data", zlv_testing::fresh_dir("server-" + clean)};
  Postgres* pg = Postgres::get(skip);
  if (!pg) return {};
  return {"--database", pg->database(clean.substr(0, 60))};
}

Server::Server(std::vector<std::string> args) : args_(std::move(args)) {
  static int n = 0;
  log_ = zlv_testing::fresh_dir("server-log") + "/" + std::to_string(++n) + ".log";
  start();
}

Server::~Server() {
  if (pid_ > 0) stop();
}

void Server::start(bool same_port) {
  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe");
  // Port 0 lets the system choose a free port, read back below; same_port reuses the port_ of the
  // previous start.
  std::vector<std::string> args = {kServer, "--port", same_port ? std::to_string(port_) : "0"};
  args.insert(args.end(), args_.begin(), args_.end());
  pid_ = fork();
  if (pid_ == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);   // not left behind by a test that crashed
    dup2(out[1], 1);
    // Appending keeps the output of earlier starts, so log() covers a Server's restarts too.
    const int err = open(log_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    dup2(err, 2);
    close(out[0]);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // _exit skips static destructors; a plain exit in the child would run ~Postgres and stop the
    // cluster the parent still uses.
    _exit(127);
  }
  // The parent must drop its write end, or the read below would never see end of file when the
  // child dies without printing a line.
  close(out[1]);
  // Its first line says where it serves.
  std::string line;
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
  close(out[0]);
  std::smatch m;
  if (!std::regex_search(line, m, std::regex(R"(127\.0\.0\.1:(\d+)/)"))) {
    int st = 0;
    waitpid(pid_, &st, 0);
    pid_ = -1;
    throw std::runtime_error("zelvan-server did not start: " + line + "\n" + log());
  }
  port_ = std::stoi(m[1]);
}

// Returns the exit code, or 128 plus the signal number, so 143 for a server that SIGTERM killed
// outright. Clearing pid_ makes a second call return -1 and leaves the destructor nothing to do.
int Server::stop() {
  if (pid_ <= 0) return -1;
  kill(pid_, SIGTERM);
  int st = 0;
  waitpid(pid_, &st, 0);
  pid_ = -1;
  return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

httplib::Client Server::client() const {
  httplib::Client c("127.0.0.1", port_);
  c.set_connection_timeout(5);
  c.set_read_timeout(30);
  return c;
}

std::string Server::log() const { return zlv_testing::read_file(log_); }

zlv_testing::Ran command(const std::vector<std::string>& args, const std::string& input) {
  std::string cmd = quote(kServer);
  for (const std::string& a : args) cmd += " " + quote(a);
  const std::string in = zlv_testing::fresh_dir("server-stdin") + "/in";
  zlv_testing::write_file(in, input);
  return zlv_testing::run(cmd + " <" + quote(in));
}

// With `status` given, a refusal is the caller's to judge, and no answer at all counts as -1;
// without it, anything but 201 fails the test. The Learner then holds just its name.
Learner join(const Server& s, const std::string& code, const std::string& name, int* status) {
  Learner l;
  l.name = name;
  auto r = s.client().Post("/api/v1/join", nlohmann::json{{"code", code}, {"name", name}}.dump(), "application/json");
  if (status) *status = r ? r->status : -1;
  if (r && r->status == 201) {
    auto j = nlohmann::json::parse(r->body);
    l.token = j["token"];
    l.id = j["learner"]["id"];
    l.epoch = j["learner"]["epoch"];
  } else if (!status) {
    ADD_FAILURE() << "join " << name << ": " << (r ? r->status : -1) << " " << (r ? r->body : "");
  }
  return l;
}

void Teacher::keep(const httplib::Result& r) {
  if (!r) return;
  for (auto [it, end] = r->headers.equal_range("Set-Cookie"); it != end; ++it) {
    const std::string& c = it->second;
    const size_t eq = c.find('='), semi = c.find(';');
    // For "sid=ab; Path=/" eq is 3 and semi 6, which leaves the two characters "ab". A cookie set
    // to an empty value stays in the map but is no longer sent.
    cookies_[c.substr(0, eq)] = c.substr(eq + 1, semi - eq - 1);
  }
  std::smatch m;
  if (std::regex_search(r->body, m, std::regex(R"re(name="csrf" value="([^"]+)")re"))) csrf = m[1];
}

httplib::Result Teacher::get(const std::string& path) {
  std::string cookie;
  for (const auto& [k, v] : cookies_)
    if (!v.empty()) cookie += (cookie.empty() ? "" : "; ") + k + "=" + v;
  auto r = s_.client().Get(path.c_str(), {{"Cookie", cookie}});
  keep(r);
  return r;
}

httplib::Result Teacher::post(const std::string& path, const std::multimap<std::string, std::string>& fields) {
  std::string cookie;
  for (const auto& [k, v] : cookies_)
    if (!v.empty()) cookie += (cookie.empty() ? "" : "; ") + k + "=" + v;
  httplib::Params p(fields.begin(), fields.end());
  // A csrf field supplied by the caller wins, so a test can post a wrong token.
  if (!p.count("csrf")) p.emplace("csrf", csrf);
  auto r = s_.client().Post(path.c_str(), {{"Cookie", cookie}, {"Origin", s_.url()}}, p);
  keep(r);
  return r;
}

// The page is fetched first because keep() takes from it the cookies and csrf token that the post
// sends along.
int Teacher::login(const std::string& name, const std::string& password) {
  get("/teacher");
  auto r = post("/teacher/login", {{"name", name}, {"password", password}});
  return r ? r->status : -1;
}

// Totals grow with `runs` while the single mistake stays: 3 runs give shown 3, answer_ms 2700 and
// weakness 0.5. `runs` must be at least 1, as weakness divides by it.
std::string run_body(long long epoch, const std::string& learner, long long runs, int speed,
                     const std::string& character) {
  using nlohmann::json;
  json record = {
      {"learner", learner},
      {"runs", runs},
      {"run", {{"activity", "character"}, {"started", "2026-12-25 08:00:00"}, {"ended", "2026-12-25 08:01:00"},
               {"seconds", 60}, {"correct", 10}, {"errors", 1}, {"helps", 0}, {"speed", speed}, {"effective", speed}}},
      {"items",
       {{{"kind", "character"}, {"text", character}, {"shown", runs}, {"correct", runs}, {"wrong", 1}, {"helps", 0},
         {"answer_ms", 900 * runs}, {"answers", runs}, {"recent_shown", 1.0 * runs}, {"recent_wrong", 1.0},
         {"recent_helps", 0.0}, {"recent_ms", 900.0 * runs}, {"recent_answers", 1.0 * runs}, {"at_run", runs},
         {"weakness", 1.5 / double(runs)}}}},
      {"mistakes", {{{"kind", "character"}, {"text", character}, {"committed", "吖"}, {"times", 1}}}},
      {"pace", {{{"kind", "character"}, {"recent_ms", 900.0}, {"recent_answers", 1.0}}}},
  };
  return json{{"epoch", epoch}, {"record", record}}.dump();
}

}  // namespace server_e2e
