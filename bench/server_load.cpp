// zlv_server_load: a class of simulated learners against a running
// zelvan-server on this machine (scripts/load-test.sh starts it, and the
// database). They join, then each saves a run every few seconds for a
// while, sending a save again (with its key) until the server takes it;
// a command given can be run meanwhile (the database restarted). At the
// end every learner's record must hold each of their saves exactly once.
// Then the rate of saves and of leaderboards the server keeps up with, and
// its memory, idle and under load.
//   zlv_server_load --port N --pid PID --code CODE [--learners 500]
//     [--seconds 60] [--every 3] [--connections 50] [--at S --run COMMAND]
//     [--rate-seconds 5]
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::json;

struct Options {
  int port = 0, pid = 0, learners = 500, seconds = 60, connections = 50, at = -1, rate_seconds = 5;
  double every = 3;
  std::string code, run;
};

struct Learner {
  long long id = 0;
  std::string token, name;
  int saved = 0;   // saves the server took
};

// Kilobytes of the server's memory: resident now, and at most so far.
std::pair<long, long> memory(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  long rss = 0, hwm = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("VmRSS:", 0) == 0) rss = std::atol(line.c_str() + 6);
    if (line.rfind("VmHWM:", 0) == 0) hwm = std::atol(line.c_str() + 6);
  }
  return {rss, hwm};
}

std::string run_body(const Learner& l, int n) {
  json record = {
      {"learner", l.name},
      {"runs", n},
      {"run", {{"activity", "character"}, {"started", "2026-12-25 08:00:00"}, {"ended", "2026-12-25 08:01:00"},
               {"seconds", 60}, {"correct", 20 + n % 7}, {"errors", n % 3}, {"helps", 0}, {"speed", 20 + n % 7},
               {"effective", 20 + n % 7}}},
      {"items", json::array()},
      {"mistakes", json::array()},
      {"pace", json::array()},
  };
  // A run of a few characters, as a drill's page asks for.
  static const char* const texts[] = {"的", "一", "是", "了", "我", "不", "人", "在"};
  for (int i = 0; i < 4; ++i) {
    const char* t = texts[(n + i) % 8];
    record["items"].push_back({{"kind", "character"}, {"text", t}, {"shown", n}, {"correct", n}, {"wrong", int(i == 0)},
                               {"helps", 0}, {"answer_ms", 800 * n}, {"answers", n}, {"recent_shown", 2.0},
                               {"recent_wrong", 0.5}, {"recent_helps", 0.0}, {"recent_ms", 1600.0},
                               {"recent_answers", 2.0}, {"at_run", n}, {"weakness", 0.4 + 0.1 * i}});
    if (i == 0)
      record["mistakes"].push_back({{"kind", "character"}, {"text", t}, {"committed", "吖"}, {"times", n}});
  }
  record["pace"].push_back({{"kind", "character"}, {"recent_ms", 800.0}, {"recent_answers", 2.0}});
  return json{{"epoch", 1}, {"record", record}}.dump();
}

double percentile(std::vector<double>& v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

httplib::Client client(int port) {
  httplib::Client c("127.0.0.1", port);
  c.set_connection_timeout(5);
  c.set_read_timeout(15);
  c.set_write_timeout(15);
  c.set_keep_alive(true);
  c.set_tcp_nodelay(true);   // as browsers do: no wait for the ACK of a request's head
  return c;
}

// Requests of `make(i)` as fast as `threads` connections take them, for
// `seconds`: answered per second.
template <class F>
double rate(int port, int threads, int seconds, F send) {
  std::atomic<long> done = 0;
  std::atomic<bool> stop = false;
  std::vector<std::thread> t;
  for (int k = 0; k < threads; ++k)
    t.emplace_back([&, k] {
      httplib::Client c = client(port);
      for (long i = 0; !stop; ++i)
        if (send(c, k, i)) ++done;
    });
  const auto start = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  stop = true;
  for (auto& x : t) x.join();
  return double(done) / std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i], v = argv[i + 1];
    if (a == "--port") o.port = std::stoi(v);
    else if (a == "--pid") o.pid = std::stoi(v);
    else if (a == "--code") o.code = v;
    else if (a == "--learners") o.learners = std::stoi(v);
    else if (a == "--seconds") o.seconds = std::stoi(v);
    else if (a == "--every") o.every = std::stod(v);
    else if (a == "--connections") o.connections = std::stoi(v);
    else if (a == "--at") o.at = std::stoi(v);
    else if (a == "--run") o.run = v;
    else if (a == "--rate-seconds") o.rate_seconds = std::stoi(v);
    else return std::fprintf(stderr, "zlv_server_load: unknown option %s\n", a.c_str()), 2;
  }
  if (!o.port || o.code.empty()) return std::fputs("zlv_server_load: --port and --code are needed\n", stderr), 2;

  // The class joins.
  std::vector<Learner> learners(size_t(o.learners));
  {
    std::atomic<size_t> next = 0;
    std::atomic<int> failed = 0;
    std::vector<std::thread> t;
    for (int k = 0; k < 8; ++k)
      t.emplace_back([&] {
        httplib::Client c = client(o.port);
        for (size_t i; (i = next++) < learners.size();) {
          Learner& l = learners[i];
          l.name = "learner " + std::to_string(i + 1);
          auto r = c.Post("/api/v1/join", json{{"code", o.code}, {"name", l.name}}.dump(), "application/json");
          if (!r || r->status != 201) {
            ++failed;
            continue;
          }
          const json j = json::parse(r->body);
          l.id = j["learner"]["id"];
          l.token = j["token"];
        }
      });
    for (auto& x : t) x.join();
    if (failed) return std::fprintf(stderr, "zlv_server_load: %d learners could not join\n", int(failed)), 1;
  }
  const auto idle = memory(o.pid);

  // Each learner saves a run every `every` seconds (the first at a random
  // moment of the first period), each connection serving its share.
  std::mutex m;
  std::vector<double> latency_ms, calm_ms;   // every save's; those begun while the command was not running
  std::atomic<long long> away_from = -1, away_to = -1;   // ms from the start, the command's run and a second after
  std::atomic<long> retries = 0, refusals = 0;
  long peak_rss = idle.first;
  const auto start = Clock::now(), end = start + std::chrono::seconds(o.seconds);
  std::vector<std::thread> workers;
  for (int k = 0; k < o.connections; ++k)
    workers.emplace_back([&, k] {
      httplib::Client c = client(o.port);
      std::mt19937 rng(unsigned(k + 1));
      struct Next {
        size_t learner;
        Clock::time_point at;
      };
      std::vector<Next> mine;
      for (size_t i = size_t(k); i < learners.size(); i += size_t(o.connections))
        mine.push_back({i, start + std::chrono::milliseconds(long(std::uniform_real_distribution<>(0, o.every * 1000)(rng)))});
      std::vector<double> local, calm;
      auto since = [&](Clock::time_point t) {
        return (long long)std::chrono::duration_cast<std::chrono::milliseconds>(t - start).count();
      };
      for (;;) {
        auto it = std::min_element(mine.begin(), mine.end(), [](const Next& a, const Next& b) { return a.at < b.at; });
        if (it == mine.end() || it->at >= end) break;
        std::this_thread::sleep_until(it->at);
        Learner& l = learners[it->learner];
        const std::string key = "load-" + std::to_string(l.id) + "-" + std::to_string(l.saved + 1);
        const std::string body = run_body(l, l.saved + 1);
        const httplib::Headers h = {{"Authorization", "Bearer " + l.token}, {"Idempotency-Key", key}};
        const std::string path = "/api/v1/learners/" + std::to_string(l.id) + "/runs";
        // Sent until the server takes it: a lost answer, a busy or
        // restarting database are tried again with the same key.
        const long long begun = since(Clock::now());
        bool disturbed = false;
        for (int attempt = 0;; ++attempt) {
          const auto t0 = Clock::now();
          auto r = c.Post(path.c_str(), h, body, "application/json");
          const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
          if (r && (r->status == 201 || r->status == 200)) {
            local.push_back(ms);
            const long long from = away_from, to = away_to;
            if (!disturbed && (from < 0 || begun < from || (to >= 0 && begun > to))) calm.push_back(ms);
            if (r->status == 200) ++refusals;   // a duplicate: sent before, taken then
            break;
          }
          if (r && r->status != 503 && r->status != 429) {
            std::fprintf(stderr, "zlv_server_load: save refused: %d %s\n", r->status, r->body.c_str());
            std::exit(1);
          }
          ++retries;
          disturbed = true;
          std::this_thread::sleep_for(std::chrono::milliseconds(std::min(1000, 100 << std::min(attempt, 4))));
        }
        ++l.saved;
        it->at += std::chrono::milliseconds(long(o.every * 1000));
      }
      std::lock_guard<std::mutex> g(m);
      latency_ms.insert(latency_ms.end(), local.begin(), local.end());
      calm_ms.insert(calm_ms.end(), calm.begin(), calm.end());
    });
  std::thread watcher([&] {
    bool ran = o.run.empty() || o.at < 0;
    while (Clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
      peak_rss = std::max(peak_rss, memory(o.pid).first);
      if (!ran && Clock::now() >= start + std::chrono::seconds(o.at)) {
        ran = true;
        std::fprintf(stderr, "zlv_server_load: at %d s: %s\n", o.at, o.run.c_str());
        away_from = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        if (std::system(o.run.c_str()) != 0) std::fprintf(stderr, "zlv_server_load: the command failed\n");
        away_to = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count() + 1000;
      }
    }
  });
  for (auto& w : workers) w.join();
  watcher.join();
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();

  // Every save, once.
  long sent = 0, kept = 0, wrong = 0;
  {
    httplib::Client c = client(o.port);
    for (const Learner& l : learners) {
      sent += l.saved;
      auto r = c.Get(("/api/v1/learners/" + std::to_string(l.id)).c_str(), {{"Authorization", "Bearer " + l.token}});
      const long n = r && r->status == 200 ? long(json::parse(r->body)["runs"].size()) : -1;
      kept += std::max(0L, n);
      if (n != l.saved) ++wrong;
    }
  }

  // The rates: saves, then leaderboards, as fast as the connections go.
  std::atomic<int> extra = 0;
  const double saves = rate(o.port, o.connections, o.rate_seconds, [&](httplib::Client& c, int k, long i) {
    Learner& l = learners[size_t(k) % learners.size()];
    const std::string key = "rate-" + std::to_string(k) + "-" + std::to_string(i);
    auto r = c.Post(("/api/v1/learners/" + std::to_string(l.id) + "/runs").c_str(),
                    {{"Authorization", "Bearer " + l.token}, {"Idempotency-Key", key}}, run_body(l, 1000 + int(i)),
                    "application/json");
    if (r && r->status == 201) ++extra;
    return r && r->status == 201;
  });
  const auto loaded = memory(o.pid);
  const double boards = rate(o.port, o.connections, o.rate_seconds, [&](httplib::Client& c, int k, long) {
    const Learner& l = learners[size_t(k) % learners.size()];
    auto r = c.Get("/api/v1/leaderboard", {{"Authorization", "Bearer " + l.token}});
    return r && r->status == 200;
  });

  std::printf("learners %d, a run saved by each every %.1f s for %d s (%.0f s)\n", o.learners, o.every, o.seconds, elapsed);
  std::printf("saves sent %ld, kept %ld, learners whose record is not exactly their saves: %ld\n", sent, kept, wrong);
  std::printf("tried again: %ld; taken before (duplicates): %ld\n", long(retries), long(refusals));
  std::printf("save latency ms: p50 %.2f  p90 %.2f  p99 %.2f  max %.2f\n", percentile(latency_ms, 0.5),
              percentile(latency_ms, 0.9), percentile(latency_ms, 0.99), percentile(latency_ms, 1.0));
  if (away_from >= 0)
    std::printf("  of the %zu saves begun and taken while the command was not running (%.1f s to %.1f s): "
                "p50 %.2f  p99 %.2f  max %.2f\n",
                calm_ms.size(), double(away_from) / 1000, double(away_to) / 1000, percentile(calm_ms, 0.5),
                percentile(calm_ms, 0.99), percentile(calm_ms, 1.0));
  std::printf("rate with %d connections: saves %.0f/s, leaderboards %.0f/s\n", o.connections, saves, boards);
  std::printf("server memory: idle %ld KB, under load %ld KB (peak resident %ld KB)\n", idle.first,
              std::max(peak_rss, loaded.first), memory(o.pid).second);
  return wrong == 0 && sent == kept ? 0 : 1;
}
