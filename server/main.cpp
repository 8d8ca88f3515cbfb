// zelvan-server: the command line, and the server's run from start to stop.
#include <signal.h>
#include <sodium.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <thread>

#include "auth.h"
#include "http.h"
#include "schema.h"
#include "store.h"

namespace {

const char* const kHelp = R"(Usage: zelvan-server [OPTION]... [COMMAND]
The class server of the Zelvan typing tutor: it serves the tutor's browser
edition to a class, keeps the class's register, leaderboard and learning
record, and gives the teacher a page of their learners' progress.

Commands:
  serve                    serve (the default)
  class add NAME [--teacher TEACHER]
                           add a class (taught by TEACHER) and print its join
                           code, which learners join with in the browser
  class list               every class: id, join code, learners, name
  class teach CODE TEACHER let TEACHER see the class of join code CODE too
  teacher add NAME         add a teacher's account; the password is asked for
                           twice, or read as one line from standard input
                           when that is not a terminal (never give it as an
                           argument)
  teacher password NAME    set a teacher's password anew, the same way
  teacher list             every teacher's name
  migrate                  bring the database up to date and end

Where the server keeps everything (one of them, or the environment's
ZELVAN_SERVER_DATA or ZELVAN_SERVER_DATABASE):
  --data DIR               SQLite, the file DIR/zelvan-server.db (DIR is made
                           when missing)
  --database URL           PostgreSQL: postgresql://[USER@]HOST[:PORT]/DB or
                           libpq's "host=... dbname=..." (a password is best
                           kept in ~/.pgpass); several servers may share one

Serving:
  --listen ADDRESS         the address to listen on (default 127.0.0.1: this
                           machine only; 0.0.0.0 for every network)
  --port N                 the port (default 8015; 0 picks a free one)
  --web DIR                the browser edition to serve (default: the one
                           installed beside the server)
  --cert FILE --key FILE   serve HTTPS with this certificate chain and key
  --behind-proxy           take the learner's address and scheme from the
                           reverse proxy's X-Forwarded-For and
                           X-Forwarded-Proto
  --threads N              requests served at once (default 64)
  --connections N          connections to the database at most (default 16)
  --joins-per-minute N     joins accepted from one address (default 60)
  --requests-per-second N  requests of one learner or teacher (default 20,
                           in bursts of three seconds' worth)
  --help                   show this help and end
  --version                show the version and end

On start the server says where it listens on standard output. It ends on
SIGTERM or SIGINT, after the requests under way. Exit status: 0 when it
ended well, 1 when it could not start or a command failed, 2 for a wrong
command line.
)";

// Returns 2, the exit status for a wrong command line, so that a caller can write `return
// usage(...)`. The message goes to standard error and leaves standard output to a command's
// results.
int usage(const std::string& why) {
  std::fprintf(stderr, "zelvan-server: %s\nTry 'zelvan-server --help'.\n", why.c_str());
  return 2;
}

// Filled by read_command_line; a default stands wherever its option is absent. Once that function
// has returned -1, exactly one of `data` and `database` is set, and the certificate and key are
// either both set or both empty.
struct CommandLine {
  std::string data, database;
  // Kept outside ServeOptions because main opens the database for every command, not just for
  // serving.
  int connections = 16;
  ServeOptions serve;
  std::vector<std::string> words;   // the command and its arguments
  std::string teacher;              // class add --teacher
};

// Takes plain digits only, so a sign or a space is refused. The limit of nine digits keeps the
// value at 999999999 or less, which fits an int, so std::stoi cannot throw. Leading zeros pass:
// "0080" gives 80. `out` is written even when the range check then fails, so use it only after
// true.
bool number(const std::string& s, int lo, int hi, int& out) {
  if (s.empty() || s.size() > 9 || s.find_first_not_of("0123456789") != std::string::npos) return false;
  out = std::stoi(s);
  return out >= lo && out <= hi;
}

// -1 when the command line is good; else the exit status.
int read_command_line(int argc, char** argv, CommandLine& c) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help") {
      std::fputs(kHelp, stdout);
      return 0;
    }
    if (a == "--version") {
      std::printf("zelvan-server %s\n", ZLV_VERSION);
      return 0;
    }
    if (a == "--behind-proxy") {
      c.serve.behind_proxy = true;
      continue;
    }
    // Whatever does not begin with "--" is a word, wherever it stands: `class add 5B --teacher
    // Kim` leaves the words class, add, 5B and the teacher Kim. A single dash makes a word too.
    if (a.rfind("--", 0) != 0) {
      c.words.push_back(a);
      continue;
    }
    // The value is taken before the option's name is looked at, so an unknown option at the very
    // end is reported as lacking a value. A value may itself begin with "--".
    if (i + 1 >= argc) return usage(a + " needs a value");
    const std::string v = argv[++i];
    int n = 0;
    // A numeric option matches only when its number is in range. `--port 70000` fails that test,
    // falls through to the later list of bare names and gets the message about the number; a name
    // found in neither place is unknown.
    if (a == "--data") c.data = v;
    else if (a == "--database") c.database = v;
    else if (a == "--listen") c.serve.listen = v;
    else if (a == "--web") c.serve.web = v;
    else if (a == "--cert") c.serve.cert = v;
    else if (a == "--key") c.serve.key = v;
    else if (a == "--teacher") c.teacher = v;
    else if (a == "--port" && number(v, 0, 65535, n)) c.serve.port = n;
    else if (a == "--threads" && number(v, 1, 1024, n)) c.serve.threads = n;
    else if (a == "--connections" && number(v, 1, 1024, n)) c.connections = n;
    else if (a == "--joins-per-minute" && number(v, 1, 1000000, n)) c.serve.joins_per_minute = n;
    else if (a == "--requests-per-second" && number(v, 1, 1000000, n)) c.serve.requests_per_second = n;
    else if (a == "--port" || a == "--threads" || a == "--connections" || a == "--joins-per-minute" ||
             a == "--requests-per-second")
      return usage(a + ": not a number it can be: " + v);
    else return usage("unknown option " + a);
  }
  // The environment counts only when the command line names neither place, so an option overrides
  // it. Of the two variables the database one wins, and an empty variable is the same as an unset
  // one.
  if (c.data.empty() && c.database.empty()) {
    if (const char* e = std::getenv("ZELVAN_SERVER_DATABASE"); e && *e) c.database = e;
    else if (const char* d = std::getenv("ZELVAN_SERVER_DATA"); d && *d) c.data = d;
  }
  if (!c.data.empty() && !c.database.empty()) return usage("give --data or --database, not both");
  if (c.data.empty() && c.database.empty()) return usage("say where to keep the classes: --data DIR or --database URL");
  if (c.serve.cert.empty() != c.serve.key.empty()) return usage("HTTPS needs both --cert and --key");
  return -1;
}

// A password from the terminal (asked twice, not shown) or one line of
// standard input.
bool read_password(const std::string& name, std::string& out) {
  // A last line without a newline still counts; only input that ends before any character fails.
  // The trailing carriage return is dropped so that a file with Windows line ends gives the same
  // password as typing it.
  auto line = [](std::string& s) {
    if (!std::getline(std::cin, s)) return false;
    if (!s.empty() && s.back() == '\r') s.pop_back();
    return true;
  };
  if (!isatty(STDIN_FILENO)) {
    if (!line(out)) return std::fputs("zelvan-server: no password on standard input\n", stderr), false;
  } else {
    termios old{};
    tcgetattr(STDIN_FILENO, &old);
    termios quiet = old;
    // Only the echo is turned off, so the terminal still delivers whole lines and backspace works.
    quiet.c_lflag &= ~tcflag_t(ECHO);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    std::string again;
    std::fprintf(stderr, "Password for %s: ", name.c_str());
    bool ok = line(out);
    std::fprintf(stderr, "\nThe same again: ");
    ok = ok && line(again);
    std::fputs("\n", stderr);
    // The old settings come back before either result is looked at, so a mismatch or an end of
    // input does not leave the shell without echo.
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
    if (!ok || out != again) return std::fputs("zelvan-server: the passwords differ\n", stderr), false;
  }
  // Counted in bytes, not characters: six Cyrillic letters are 12 bytes in UTF-8 and pass. The
  // check stands after both branches, so piped passwords obey it too.
  if (out.size() < 8 || out.size() > 1024)
    return std::fputs("zelvan-server: a password has 8 to 1024 bytes\n", stderr), false;
  return true;
}

long long now() { return (long long)std::time(nullptr); }

// `w` still holds the command itself as w[0], so a NAME is w[2]. What is stored and looked up is
// the name that parse::plain_name puts out, not the raw argument.
int teacher_command(store::Store& s, const std::vector<std::string>& w) {
  if (w.size() == 2 && w[1] == "list") {
    for (const store::Teacher& t : s.teachers()) std::printf("%s\n", t.name.c_str());
    return 0;
  }
  if (w.size() != 3 || (w[1] != "add" && w[1] != "password")) return usage("teacher add NAME, teacher password NAME or teacher list");
  std::string name, why, password;
  if (!parse::plain_name(w[2], 200, name, why)) return usage("teacher name: " + why);
  // Looked up before the password is asked for, so a misspelt name fails without any typing.
  if (w[1] == "password" && !s.teacher(name))
    return std::fprintf(stderr, "zelvan-server: no teacher is called %s\n", name.c_str()), 1;
  if (!read_password(name, password)) return 1;
  // The store receives only the hash, and this copy of the password is wiped as soon as the hash
  // exists.
  const std::string hash = auth::hash_password(password);
  sodium_memzero(password.data(), password.size());
  if (w[1] == "add" ? !s.add_teacher(name, hash, now()) : !s.set_password(name, hash))
    return std::fprintf(stderr, "zelvan-server: a teacher is called %s already\n", name.c_str()), 1;
  std::fprintf(stderr, "zelvan-server: %s %s\n", w[1] == "add" ? "added teacher" : "set the password of", name.c_str());
  return 0;
}

int class_command(store::Store& s, const CommandLine& c) {
  const std::vector<std::string>& w = c.words;
  if (w.size() == 2 && w[1] == "list") {
    for (const store::ClassInfo& k : s.classes(std::nullopt))
      std::printf("%lld\t%s\t%lld\t%s\n", k.id, k.code.c_str(), k.learners, k.name.c_str());
    return 0;
  }
  // The teacher is resolved before anything is written, so `class add` with an unknown --teacher
  // fails without leaving a class behind.
  std::optional<store::Teacher> t;
  if (!c.teacher.empty() || (w.size() == 4 && w[1] == "teach")) {
    // With four words the teacher is the last of them, even if --teacher was given as well.
    const std::string& name = w.size() == 4 ? w[3] : c.teacher;
    if (!(t = s.teacher(name))) return std::fprintf(stderr, "zelvan-server: no teacher is called %s\n", name.c_str()), 1;
  }
  if (w.size() == 4 && w[1] == "teach") {
    std::string code, why;
    if (!parse::join_code(w[2], code, why)) return usage("class teach: " + why);
    for (const store::ClassInfo& k : s.classes(std::nullopt))
      if (k.code == code) return s.assign(k.id, t->id), 0;
    return std::fprintf(stderr, "zelvan-server: no class has the join code %s\n", code.c_str()), 1;
  }
  if (w.size() != 3 || w[1] != "add") return usage("class add NAME [--teacher TEACHER], class list or class teach CODE TEACHER");
  std::string name, why;
  if (!parse::plain_name(w[2], 100, name, why)) return usage("class name: " + why);
  const store::ClassInfo k = s.add_class(name, t ? std::optional(t->id) : std::nullopt, now());
  // The join code stands alone on standard output, so a script can capture it.
  std::printf("%s\n", k.code.c_str());
  return 0;
}

// The browser edition beside the server: installed, or in the build tree.
std::string default_web() {
  // With an error code, a link that cannot be read gives an empty path instead of an exception.
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
  for (const std::filesystem::path& p : {self / ZLV_WEB_FROM_BIN, self / ".." / "web"})
    if (std::filesystem::exists(p / "index.html", ec)) return p.lexically_normal().string();
  return "";
}

// httplib listens with a backlog of 5; a class connecting at once needs more.
template <class Base>
class Listener : public Base {
 public:
  using Base::Base;
  // Calling listen again on a socket that already listens just replaces its backlog on Linux. The
  // socket is a protected member of httplib's server, hence the derived class. Call it only after
  // a successful bind.
  void deepen() { ::listen(this->svr_sock_, SOMAXCONN); }
};

// Binds first, then starts the two helper threads, then blocks in listen_after_bind until the
// server stops, and joins both threads before returning. `o` is a copy, so the default folder can
// be filled in.
int serve(db::Database& d, ServeOptions o) {
  if (o.web.empty()) o.web = default_web();
  if (o.web.empty())
    std::fputs("zelvan-server: the browser edition is not installed here (--web DIR): serving the API and the "
               "teacher's pages only\n",
               stderr);
  else if (!std::filesystem::exists(std::filesystem::path(o.web) / "index.html"))
    return std::fprintf(stderr, "zelvan-server: %s: no index.html of the browser edition\n", o.web.c_str()), 1;

  std::unique_ptr<httplib::Server> server;
  if (o.cert.empty()) {
    server = std::make_unique<Listener<httplib::Server>>();
  } else {
    auto https = std::make_unique<Listener<httplib::SSLServer>>(o.cert.c_str(), o.key.c_str());
    if (!https->is_valid())
      return std::fprintf(stderr, "zelvan-server: cannot use the certificate %s with the key %s\n", o.cert.c_str(),
                          o.key.c_str()), 1;
    server = std::move(https);
  }
  const int threads = o.threads;
  // httplib calls this when it begins to listen and owns the pool it gets.
  server->new_task_queue = [threads] { return new httplib::ThreadPool(size_t(threads)); };
  // 2 << 20 is 2097152 bytes, or 2 MiB, for a request's body.
  server->set_payload_max_length(2 << 20);
  server->set_read_timeout(10);
  server->set_write_timeout(10);
  // A connection kept open holds a thread while it waits for its next request.
  server->set_keep_alive_timeout(2);
  server->set_keep_alive_max_count(100);
  server->set_tcp_nodelay(true);
  Api api(d, o);
  api.mount(*server);

  // Both ways end in one value: the port really bound, or -1. Binding apart from listening makes a
  // port picked by the system known in time to be printed.
  const int port = o.port == 0 ? server->bind_to_any_port(o.listen) : (server->bind_to_port(o.listen, o.port) ? o.port : -1);
  if (port < 0)
    return std::fprintf(stderr, "zelvan-server: cannot listen on %s port %d: %s\n", o.listen.c_str(), o.port,
                        std::strerror(errno)), 1;
  // The cast must name the type built above, so it repeats the same test on the certificate.
  if (o.cert.empty()) static_cast<Listener<httplib::Server>*>(server.get())->deepen();
  else static_cast<Listener<httplib::SSLServer>*>(server.get())->deepen();
  const std::string host = o.listen.find(':') != std::string::npos ? "[" + o.listen + "]" : o.listen;
  std::printf("zelvan-server: serving %s://%s:%d/ (teachers: /teacher) on %s\n", o.cert.empty() ? "http" : "https",
              host.c_str(), port, d.name().c_str());
  // Standard output is fully buffered when it is a pipe or a file, so without the flush whoever
  // waits for this line would not see it while the server runs.
  std::fflush(stdout);

  // SIGTERM and SIGINT stop the server, from a thread of their own.
  sigset_t stop_signals;
  // sigwait needs these signals blocked in every thread; main has blocked the same two before any
  // thread starts here.
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  std::atomic<bool> signalled = false;
  std::thread stopper([&] {
    int sig = 0;
    sigwait(&stop_signals, &sig);
    signalled = true;
    server->stop();
  });
  // SQLite's log copied into its file every second; old sessions, failed
  // logins and idempotency keys gone every hour.
  std::mutex m;
  // `m` guards `done`, and `cv` cuts the upkeep thread's wait short at shutdown.
  std::condition_variable cv;
  bool done = false;
  std::thread upkeep([&] {
    store::Store s(d);
    std::unique_lock<std::mutex> lock(m);
    for (int second = 0; !done; ++second) {
      // The lock is let go during the database work, so shutdown can set `done` without waiting
      // for it. The wait below tests `done` under the lock, so a notice sent meanwhile is not
      // lost.
      lock.unlock();
      try {
        d.checkpoint();
        // True at the first round, where `second` is 0, and then every 3600 rounds. 30 * 86400 is
        // 30 days in seconds.
        if (second % 3600 == 0) s.prune(now(), 30 * 86400);
      } catch (const db::Error& e) {
        // Reported and then tried again at the next round; an exception leaving the thread's
        // function would end the whole process.
        std::fprintf(stderr, "zelvan-server: upkeep: %s\n", e.what());
      }
      lock.lock();
      cv.wait_for(lock, std::chrono::seconds(1), [&] { return done; });
    }
  });
  const bool ok = server->listen_after_bind();
  {
    std::lock_guard<std::mutex> g(m);
    done = true;
  }
  cv.notify_all();
  upkeep.join();
  // When listening ended without a signal, the stopper still sits in sigwait and the join would
  // hang. The signal is blocked, so it wakes sigwait instead of killing the process.
  if (!signalled) pthread_kill(stopper.native_handle(), SIGTERM);
  // Joined before `server` is destroyed, since the stopper uses it by reference.
  stopper.join();
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  CommandLine c;
  if (int rc = read_command_line(argc, argv, c); rc >= 0) return rc;
  // Checked before the database is opened, so a mistyped command neither creates nor migrates one.
  if (!c.words.empty() && c.words[0] != "serve" && c.words[0] != "class" && c.words[0] != "teacher" &&
      c.words[0] != "migrate")
    return usage("unknown command " + c.words[0]);
  if (c.words.size() > 1 && c.words[0] == "serve") return usage("serve takes no arguments");
  if (!auth::start()) return std::fputs("zelvan-server: libsodium cannot start\n", stderr), 1;
  // Every thread started from here on leaves SIGTERM and SIGINT to the one
  // that waits for them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  // New threads inherit this mask, so it is set before the database opens and serve starts its
  // own. Other commands keep the default, and Ctrl-C ends them as usual.
  if (c.words.empty() || c.words[0] == "serve") pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  // Writing to a connection the other side has closed then returns an error instead of ending the
  // process.
  signal(SIGPIPE, SIG_IGN);
  try {
    std::unique_ptr<db::Database> d = db::Database::open(c.database.empty() ? c.data : c.database, c.connections);
    // Runs for every command, so `teacher add` also works on a new database. The result is the
    // version found before, printed by `migrate`.
    const int was = schema::migrate(*d);
    if (!c.words.empty() && c.words[0] == "migrate") {
      std::printf("zelvan-server: %s: version %d (was %d)\n", d->name().c_str(), schema::latest(), was);
      return 0;
    }
    store::Store s(*d);
    if (!c.words.empty() && c.words[0] == "teacher") return teacher_command(s, c.words);
    if (!c.words.empty() && c.words[0] == "class") return class_command(s, c);
    return serve(*d, c.serve);
  } catch (const db::Error& e) {
    std::fprintf(stderr, "zelvan-server: %s\n", e.what());
    return 1;
  }
}
