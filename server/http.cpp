#include "http.h"

#include <sodium.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "auth.h"
#include "pages.h"
#include "parse.h"
#include "record_file.h"

namespace {

using httplib::Request;
using httplib::Response;
using nlohmann::json;

constexpr long long kSessionSeconds = 12 * 3600;
constexpr long long kLoginWindow = 15 * 60;
constexpr int kLoginFailuresByName = 5, kLoginFailuresByAddress = 20;
constexpr size_t kSmallBody = 4096, kRunBody = 1 << 20, kFileBody = 64 << 10;
const char* const kSessionCookie = "zlv_teacher";
const char* const kLoginCookie = "zlv_login";
// The one file of the learner's besides the register and the record that
// their browser keeps here.
const char* const kLeaderboardFile = "lfb.tmp";

long long now() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Token buckets, by who asks: `rate` a second, up to `burst` at once.
class Limiter {
 public:
  // 0 when allowed now, else the seconds to wait.
  int take(const std::string& who, double rate, double burst) {
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    std::lock_guard<std::mutex> g(m_);
    if (buckets_.size() > 100000) forget(t);
    auto [it, added] = buckets_.try_emplace(who, Bucket{burst, t});
    Bucket& b = it->second;
    b.tokens = std::min(burst, b.tokens + (t - b.at) * rate);
    b.at = t;
    if (b.tokens >= 1) {
      b.tokens -= 1;
      return 0;
    }
    return int((1 - b.tokens) / rate) + 1;
  }

 private:
  struct Bucket {
    double tokens, at;
  };
  // Buckets full again long since are the same as none.
  void forget(double t) {
    for (auto it = buckets_.begin(); it != buckets_.end();) it = t - it->second.at > 600 ? buckets_.erase(it) : ++it;
  }
  std::mutex m_;
  std::unordered_map<std::string, Bucket> buckets_;
};

std::string base64(const std::string& bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.pop_back();   // its terminating zero
  return out;
}

std::string hex(const std::string& bytes) {
  std::string out(bytes.size() * 2 + 1, '\0');
  sodium_bin2hex(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  out.pop_back();
  return out;
}

json scores_json(const parse::Scores& s) {
  json j = json::object();
  for (int k = 0; k < parse::kScores; ++k) j[parse::kScoreNames[k]] = s.v[k];
  return j;
}

json learner_json(const store::Learner& l) {
  return {{"id", l.id}, {"name", l.name}, {"epoch", l.epoch}, {"scores", scores_json(l.scores)}};
}

json run_json(const store::Run& r) {
  return {{"activity", r.activity}, {"started", r.started}, {"ended", r.ended},   {"seconds", r.seconds},
          {"correct", r.correct},   {"errors", r.errors},   {"helps", r.helps},   {"speed", r.speed},
          {"effective", r.effective}};
}

// Stops a handler with an answer.
struct Answer {
  int status;
  std::string code, message;
  int retry_after = 0;
};

}  // namespace

struct Api::Impl {
  db::Database& db;
  store::Store store;
  ServeOptions o;
  Limiter limiter;

  Impl(db::Database& d, const ServeOptions& options) : db(d), store(d), o(options) {}

  // ---- who asks ----

  std::string address(const Request& req) const {
    if (o.behind_proxy) {
      const std::string f = req.get_header_value("X-Forwarded-For");
      if (!f.empty()) {
        std::string last = f.substr(f.rfind(',') == std::string::npos ? 0 : f.rfind(',') + 1);
        while (!last.empty() && last.front() == ' ') last.erase(0, 1);
        if (!last.empty()) return last;
      }
    }
    return req.remote_addr;
  }
  bool secure(const Request& req) const {
    return !o.cert.empty() || (o.behind_proxy && req.get_header_value("X-Forwarded-Proto") == "https");
  }
  // The address learners open, as the request came (a proxy's own Host is
  // passed on by it).
  std::string origin(const Request& req) const {
    std::string host = req.get_header_value("Host");
    const bool plain = !host.empty() && host.size() < 256 && host.find_first_not_of(
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-:[]") == std::string::npos;
    if (!plain) host = o.listen + ":" + std::to_string(o.port);
    return (secure(req) ? "https://" : "http://") + host;
  }

  void limit(const std::string& who, double rate, double burst) {
    if (int wait = limiter.take(who, rate, burst))
      throw Answer{429, "slow down", "too many requests: try again in " + std::to_string(wait) + " s", wait};
  }

  // ---- the learners' API ----

  store::Learner bearer(const Request& req) {
    const std::string h = req.get_header_value("Authorization");
    const std::string token = h.rfind("Bearer ", 0) == 0 ? h.substr(7) : "";
    if (token.size() != 43 || token.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_") !=
                                  std::string::npos) {
      limit("address " + address(req), o.requests_per_second, 3.0 * o.requests_per_second);
      throw Answer{401, "token", "send the learner's token: Authorization: Bearer TOKEN"};
    }
    const std::string digest = auth::digest(token);
    limit("learner " + digest, o.requests_per_second, 3.0 * o.requests_per_second);
    auto l = store.learner_by_token(digest);
    if (!l) {
      limit("address " + address(req), o.requests_per_second, 3.0 * o.requests_per_second);
      throw Answer{401, "token", "this token is not valid (any more): join the class again or ask the teacher for a new link"};
    }
    return *l;
  }

  // The learner the path names, when the token is theirs; to read, their
  // class's teacher may ask too.
  store::Learner owner(const Request& req, bool teacher_may_read) {
    long long id = 0;
    if (!parse::id(req.matches[1].str(), id)) throw Answer{404, "not found", "no such learner"};
    if (teacher_may_read && !req.has_header("Authorization")) {
      if (auto s = session(req)) {
        auto l = store.learner(id);
        if (l && store.teaches(s->teacher, l->class_id)) return *l;
      }
      throw Answer{401, "token", "send the learner's token, or log in as their teacher"};
    }
    store::Learner me = bearer(req);
    if (me.id != id) throw Answer{403, "not yours", "a learner's token reads and writes only their own record"};
    return me;
  }

  static void json_body(const Request& req, size_t most) {
    if (req.body.size() > most)
      throw Answer{413, "too large", "the body may have at most " + std::to_string(most) + " bytes"};
    if (req.get_header_value("Content-Type").rfind("application/json", 0) != 0)
      throw Answer{415, "not JSON", "send Content-Type: application/json"};
  }
  static std::string key(const Request& req, bool required) {
    const std::string k = req.get_header_value("Idempotency-Key");
    std::string why;
    if (k.empty() && !required) return k;
    if (!parse::idempotency_key(k, why)) throw Answer{400, "bad request", why};
    return k;
  }
  static void saved(Response& res, store::Saved s, long long epoch) {
    if (s == store::Saved::Stale)
      throw Answer{409, "reset", "the teacher has reset this learner's record since the page read it: reload the page"};
    res.status = s == store::Saved::Applied ? 201 : 200;
    reply(res, res.status, {{"saved", s == store::Saved::Applied ? "applied" : "duplicate"}, {"epoch", epoch}});
  }

  static void reply(Response& res, int status, const json& j) {
    res.status = status;
    res.set_header("Cache-Control", "no-store");
    res.set_content(j.dump(), "application/json");
  }

  void hello(const Request&, Response& res) {
    reply(res, 200, {{"server", "zelvan-server"}, {"version", ZLV_VERSION}, {"api", 1}});
  }

  void join(const Request& req, Response& res) {
    limit("join " + address(req), o.joins_per_minute / 60.0, o.joins_per_minute);
    json_body(req, kSmallBody);
    parse::Join j;
    std::string why;
    if (!parse::join(req.body, j, why)) throw Answer{400, "bad request", why};
    const std::string token = auth::token();
    store::Learner l;
    switch (store.join(j.code, j.name, auth::digest(token), now(), l)) {
      case store::Store::Joined::NoClass: throw Answer{404, "no class", "no class has this join code"};
      case store::Store::Joined::NameTaken:
        throw Answer{409, "name taken",
                     "someone in this class has this name already: a learner on a new machine asks the teacher for a "
                     "new link"};
      case store::Store::Joined::Ok: break;
    }
    reply(res, 201, {{"token", token}, {"learner", learner_json(l)}, {"class", {{"id", l.class_id}, {"name", l.class_name}}}});
  }

  void me(const Request& req, Response& res) {
    const store::Learner l = bearer(req);
    reply(res, 200, {{"learner", learner_json(l)}, {"class", {{"id", l.class_id}, {"name", l.class_name}}}});
  }

  // The class's register as user.tst holds it, a record a learner.
  void register_(const Request& req, Response& res) {
    const store::Learner me = bearer(req);
    // Written a learner at a time: a class's whole list as JSON values
    // would take a thousand times the memory of its text.
    std::string text = "{\"class\":" + json{{"id", me.class_id}, {"name", me.class_name}}.dump() + ",\"learners\":[";
    bool first = true;
    for (const store::Learner& l : store.learners(me.class_id)) {
      std::string gb, utf8, why;
      parse::learner_name(l.name, utf8, gb, why);
      text += (first ? "" : ",") +
              json{{"id", l.id}, {"name", l.name}, {"record", base64(parse::register_record(gb, l.scores))}}.dump();
      first = false;
    }
    text += "],\"me\":" + learner_json(me).dump() + "}";
    const std::string etag = "\"" + hex(auth::digest(text)).substr(0, 32) + "\"";
    res.set_header("ETag", etag);
    res.set_header("Cache-Control", "no-cache");
    if (req.get_header_value("If-None-Match") == etag) {
      res.status = 304;
      return;
    }
    res.status = 200;
    res.set_content(text, "application/json");
  }

  void leaderboard(const Request& req, Response& res) {
    const store::Learner me = bearer(req);
    const std::vector<store::Learner> learners = store.learners(me.class_id);
    const std::vector<size_t> order = pages::ranking(learners);
    std::string text = "{\"class\":" + json(me.class_name).dump() + ",\"ranks\":[";
    for (size_t k = 0; k < order.size(); ++k) {
      const store::Learner& l = learners[order[k]];
      text += (k ? "," : "") +
              json{{"id", l.id}, {"name", l.name}, {"rank", k + 1}, {"scores", scores_json(l.scores)}}.dump();
    }
    res.status = 200;
    res.set_header("Cache-Control", "no-store");
    res.set_content(text + "]}", "application/json");
  }

  void learner(const Request& req, Response& res) {
    const store::Learner l = owner(req, true);
    json runs = json::array();
    for (const store::Run& r : store.runs_of_learner(l.id)) runs.push_back(run_json(r));
    json j = learner_json(l);
    j["runs"] = runs;
    reply(res, 200, j);
  }

  void put_scores(const Request& req, Response& res) {
    const store::Learner l = owner(req, false);
    json_body(req, kSmallBody);
    const std::string k = key(req, false);
    parse::ScoresBody b;
    std::string why;
    if (!parse::scores(req.body, b, why)) throw Answer{400, "bad request", why};
    saved(res, store.save_scores(l.id, b.epoch, k, b.scores, b.reset, now()), l.epoch);
  }

  void post_run(const Request& req, Response& res) {
    const store::Learner l = owner(req, false);
    json_body(req, kRunBody);
    const std::string k = key(req, true);
    parse::Journal j;
    std::string why;
    if (!parse::journal(req.body, j, why)) throw Answer{400, "bad request", why};
    if (j.learner != l.name)
      throw Answer{403, "not yours", "this run is of another name than the learner's: only their own is kept"};
    saved(res, store.save_run(l.id, k, j, now()), l.epoch);
  }

  void clear_record(const Request& req, Response& res) {
    const store::Learner l = owner(req, false);
    json_body(req, kSmallBody);
    const std::string k = key(req, false);
    long long epoch = 0;
    std::string why;
    if (!parse::epoch_only(req.body, epoch, why)) throw Answer{400, "bad request", why};
    saved(res, store.clear_record(l.id, epoch, k, now()), l.epoch);
  }

  void record_db(const Request& req, Response& res) {
    const store::Learner l = owner(req, true);
    res.set_header("Cache-Control", "no-store");
    res.set_content(record_file(store.record(l.id)), "application/vnd.sqlite3");
  }

  void get_file(const Request& req, Response& res) {
    const store::Learner l = owner(req, false);
    auto body = store.file(l.id, kLeaderboardFile);
    if (!body) throw Answer{404, "not found", "no lfb.tmp kept yet"};
    res.set_header("Cache-Control", "no-store");
    res.set_content(*body, "application/octet-stream");
  }

  void put_file(const Request& req, Response& res) {
    const store::Learner l = owner(req, false);
    if (req.body.size() > kFileBody)
      throw Answer{413, "too large", "the file may have at most " + std::to_string(kFileBody) + " bytes"};
    if (req.get_header_value("Content-Type") != "application/octet-stream")
      throw Answer{415, "not bytes", "send Content-Type: application/octet-stream"};
    long long epoch = 0;
    if (!parse::id(req.get_param_value("epoch"), epoch)) throw Answer{400, "bad request", "epoch: should be given as ?epoch=N"};
    saved(res, store.save_file(l.id, epoch, key(req, false), kLeaderboardFile, req.body, now()), l.epoch);
  }

  // ---- the teacher's pages ----

  std::optional<store::Session> session(const Request& req) {
    const std::string token = parse::cookie(req.get_header_value("Cookie"), kSessionCookie);
    if (token.size() != 43) return std::nullopt;
    return store.session(auth::digest(token), now());
  }

  std::string cookie(const Request& req, const std::string& name, const std::string& value, const char* path,
                     long long age) const {
    return name + "=" + value + "; Path=" + path + "; Max-Age=" + std::to_string(age) + "; HttpOnly; SameSite=Strict" +
           (secure(req) ? "; Secure" : "");
  }

  static void html(Response& res, int status, const std::string& body) {
    res.status = status;
    res.set_header("Cache-Control", "no-store");
    res.set_header("Content-Security-Policy",
                   "default-src 'none'; style-src 'self'; img-src 'self'; form-action 'self'; frame-ancestors 'none'; "
                   "base-uri 'none'");
    res.set_header("X-Frame-Options", "DENY");
    res.set_header("Referrer-Policy", "same-origin");
    res.set_content(body, "text/html; charset=utf-8");
  }

  static void see_other(Response& res, const std::string& where) {
    res.status = 303;
    res.set_header("Location", where);
  }

  // Posts from another site are refused, whatever cookies they carry.
  void same_site(const Request& req) const {
    const std::string site = req.get_header_value("Sec-Fetch-Site"), from = req.get_header_value("Origin");
    if ((!site.empty() && site != "same-origin" && site != "none") || (!from.empty() && from != origin(req)))
      throw Answer{403, "cross-site", "this form can be sent only from the teacher's own page"};
  }

  // The teacher of a form, its token checked.
  store::Session teacher_form(const Request& req) {
    same_site(req);
    auto s = session(req);
    if (!s) throw Answer{401, "log in", "log in again: the session has ended"};
    limit("teacher " + std::to_string(s->teacher), o.requests_per_second, 3.0 * o.requests_per_second);
    if (!auth::same(req.get_param_value("csrf"), s->csrf))
      throw Answer{403, "form expired", "the form is out of date: reload the page and send it again"};
    return *s;
  }

  store::Session teacher(const Request& req) {
    auto s = session(req);
    if (!s) throw Answer{303, "/teacher", ""};
    limit("teacher " + std::to_string(s->teacher), o.requests_per_second, 3.0 * o.requests_per_second);
    return *s;
  }

  store::ClassInfo taught_class(const Request& req, const store::Session& s) {
    long long id = 0;
    std::optional<store::ClassInfo> c;
    if (parse::id(req.matches[1].str(), id) && store.teaches(s.teacher, id)) c = store.class_info(id);
    if (!c) throw Answer{404, "not found", "you teach no such class"};
    return *c;
  }

  store::Learner taught_learner(const Request& req, const store::Session& s) {
    long long id = 0;
    std::optional<store::Learner> l;
    if (parse::id(req.matches[1].str(), id)) l = store.learner(id);
    if (!l || !store.teaches(s.teacher, l->class_id)) throw Answer{404, "not found", "you teach no such learner"};
    return *l;
  }

  pages::Frame frame(const std::string& title, const store::Session& s) { return {title, s.teacher_name, s.csrf}; }

  void home(const Request& req, Response& res) {
    if (auto s = session(req)) {
      html(res, 200, pages::page(frame("Zelvan 班级 (Classes)", *s), pages::classes(store.classes(s->teacher), s->csrf, origin(req))));
      return;
    }
    login_form(req, res, 200, "");
  }

  void login_form(const Request& req, Response& res, int status, const std::string& message) {
    // The login form carries the value of a cookie of its own: a post from
    // elsewhere has the cookie but cannot know the value.
    const std::string t = auth::token();
    res.set_header("Set-Cookie", cookie(req, kLoginCookie, t, "/teacher", 3600));
    html(res, status, pages::page({"Zelvan 教师登录 (Teacher's login)", "", ""}, pages::login(t, message)));
  }

  void login(const Request& req, Response& res) {
    same_site(req);
    const std::string form = req.get_param_value("csrf");
    if (form.empty() || !auth::same(form, parse::cookie(req.get_header_value("Cookie"), kLoginCookie)))
      return login_form(req, res, 403, "登录表单已过期，请再试一次。 (The form had expired: try again.)");
    const std::string name = req.get_param_value("name"), password = req.get_param_value("password");
    const std::string by_name = "name " + name, by_address = "address " + address(req);
    const long long t = now();
    const long long wait = std::max(store.login_wait(by_name, kLoginFailuresByName, kLoginWindow, t),
                                    store.login_wait(by_address, kLoginFailuresByAddress, kLoginWindow, t));
    if (wait > 0) {
      res.set_header("Retry-After", std::to_string(wait));
      return login_form(req, res, 429,
                        "登录失败次数太多，请 " + std::to_string((wait + 59) / 60) + " 分钟后再试。 (Too many failed logins: wait " +
                            std::to_string((wait + 59) / 60) + " min.)");
    }
    auto teacher = name.size() <= 200 && password.size() <= 1024 ? store.teacher(name) : std::nullopt;
    // The hash is checked for an unknown name too: the time does not tell names.
    const bool right = auth::check_password(teacher ? teacher->password : "", password);
    if (!right || !teacher) {
      store.login_failed(by_name, kLoginWindow, t);
      store.login_failed(by_address, kLoginWindow, t);
      return login_form(req, res, 401, "名字或密码不对。 (Wrong name or password.)");
    }
    store.login_succeeded(by_name);
    const std::string token = auth::token();
    store.add_session(auth::digest(token), teacher->id, auth::token(), t + kSessionSeconds);
    res.set_header("Set-Cookie", cookie(req, kSessionCookie, token, "/", kSessionSeconds));
    see_other(res, "/teacher");
  }

  void logout(const Request& req, Response& res) {
    teacher_form(req);
    store.drop_session(auth::digest(parse::cookie(req.get_header_value("Cookie"), kSessionCookie)));
    res.set_header("Set-Cookie", cookie(req, kSessionCookie, "", "/", 0));
    see_other(res, "/teacher");
  }

  void new_class(const Request& req, Response& res) {
    const store::Session s = teacher_form(req);
    std::string name, why;
    if (!parse::plain_name(req.get_param_value("name"), 100, name, why)) throw Answer{400, "bad request", why};
    see_other(res, "/teacher/classes/" + std::to_string(store.add_class(name, s.teacher, now()).id));
  }

  void class_page(const Request& req, Response& res) {
    const store::Session s = teacher(req);
    const store::ClassInfo c = taught_class(req, s);
    html(res, 200, pages::page(frame(c.name, s), pages::class_page(c, store.learners(c.id), store.runs_of_class(c.id),
                                                                   store.weakest_of_class(c.id, 20), origin(req))));
  }

  void class_csv(const Request& req, Response& res) {
    const store::Session s = teacher(req);
    const store::ClassInfo c = taught_class(req, s);
    res.set_header("Cache-Control", "no-store");
    res.set_header("Content-Disposition", "attachment; filename=\"class-" + std::to_string(c.id) + "-runs.csv\"");
    res.set_content(pages::runs_csv(store.runs_of_class(c.id)), "text/csv; charset=utf-8");
  }

  void learner_page(const Request& req, Response& res) {
    const store::Session s = teacher(req);
    const store::Learner l = taught_learner(req, s);
    html(res, 200, pages::page(frame(l.name, s), pages::learner_page(l, store.runs_of_learner(l.id),
                                                                     store.weakest_of_learner(l.id, 20), s.csrf)));
  }

  void reset(const Request& req, Response& res) {
    const store::Session s = teacher_form(req);
    const store::Learner l = taught_learner(req, s);
    if (req.get_param_value("sure") != "yes") throw Answer{400, "bad request", "tick the box to reset the record"};
    store.reset(l.id);
    see_other(res, "/teacher/learners/" + std::to_string(l.id));
  }

  void token(const Request& req, Response& res) {
    const store::Session s = teacher_form(req);
    const store::Learner l = taught_learner(req, s);
    const std::string t = auth::token();
    store.new_token(l.id, auth::digest(t));
    html(res, 200, pages::page(frame(l.name, s), pages::new_token(l, origin(req) + "/#token=" + t)));
  }

  // ---- every handler: answers thrown, failures of the database ----

  template <class F>
  httplib::Server::Handler wrap(F f, bool page) {
    return [this, f, page](const Request& req, Response& res) {
      try {
        (this->*f)(req, res);
      } catch (const Answer& a) {
        if (a.status == 303) return see_other(res, a.code);
        if (a.retry_after) res.set_header("Retry-After", std::to_string(a.retry_after));
        if (page) html(res, a.status, pages::page({"Zelvan", "", ""}, pages::message(a.message, "/teacher")));
        else reply(res, a.status, {{"error", a.code}, {"message", a.message}});
      } catch (const db::Error& e) {
        const bool busy = e.kind == db::Error::Busy || e.kind == db::Error::Unavailable;
        std::fprintf(stderr, "zelvan-server: %s %s: %s\n", req.method.c_str(), req.path.c_str(), e.what());
        res.set_header("Retry-After", "1");
        const int status = busy ? 503 : 500;
        const std::string text = busy ? "the database is busy or out of reach: try again" : "the server failed";
        if (page) html(res, status, pages::page({"Zelvan", "", ""}, pages::message(text, "/teacher")));
        else reply(res, status, {{"error", busy ? "unavailable" : "failed"}, {"message", text}});
      } catch (const std::exception& e) {
        std::fprintf(stderr, "zelvan-server: %s %s: %s\n", req.method.c_str(), req.path.c_str(), e.what());
        reply(res, 500, {{"error", "failed"}, {"message", "the server failed"}});
      }
    };
  }
};

Api::Api(db::Database& d, const ServeOptions& o) : impl_(std::make_unique<Impl>(d, o)) {}
Api::~Api() = default;

void Api::mount(httplib::Server& s) {
  Impl& i = *impl_;
  const std::string learner = R"(/api/v1/learners/([0-9]{1,20}))";
  s.Get("/api/v1/hello", i.wrap(&Impl::hello, false));
  s.Post("/api/v1/join", i.wrap(&Impl::join, false));
  s.Get("/api/v1/me", i.wrap(&Impl::me, false));
  s.Get("/api/v1/register", i.wrap(&Impl::register_, false));
  s.Get("/api/v1/leaderboard", i.wrap(&Impl::leaderboard, false));
  s.Get(learner, i.wrap(&Impl::learner, false));
  s.Put(learner + "/scores", i.wrap(&Impl::put_scores, false));
  s.Post(learner + "/runs", i.wrap(&Impl::post_run, false));
  s.Post(learner + "/record/clear", i.wrap(&Impl::clear_record, false));
  s.Get(learner + "/record.db", i.wrap(&Impl::record_db, false));
  s.Get(learner + "/files/lfb.tmp", i.wrap(&Impl::get_file, false));
  s.Put(learner + "/files/lfb.tmp", i.wrap(&Impl::put_file, false));

  const std::string id = R"(/([0-9]{1,20}))";
  s.Get("/teacher", i.wrap(&Impl::home, true));
  s.Get("/teacher/style.css", [](const Request&, Response& res) {
    res.set_header("Cache-Control", "max-age=3600");
    res.set_content(pages::kStyle, "text/css; charset=utf-8");
  });
  s.Post("/teacher/login", i.wrap(&Impl::login, true));
  s.Post("/teacher/logout", i.wrap(&Impl::logout, true));
  s.Post("/teacher/classes", i.wrap(&Impl::new_class, true));
  s.Get("/teacher/classes" + id, i.wrap(&Impl::class_page, true));
  s.Get("/teacher/classes" + id + "/runs.csv", i.wrap(&Impl::class_csv, true));
  s.Get("/teacher/learners" + id, i.wrap(&Impl::learner_page, true));
  s.Post("/teacher/learners" + id + "/reset", i.wrap(&Impl::reset, true));
  s.Post("/teacher/learners" + id + "/token", i.wrap(&Impl::token, true));

  // Anything else of /api is no file: a JSON 404 (or 405) rather than the page's.
  s.set_error_handler([](const Request& req, Response& res) {
    if (req.path.rfind("/api/", 0) == 0 && res.body.empty())
      Impl::reply(res, res.status, {{"error", res.status == 413 ? "too large" : "not found"},
                                    {"message", res.status == 413 ? "the body is too large" : "no such thing here"}});
  });
  if (!i.o.web.empty()) {
    s.set_mount_point("/", i.o.web);
    s.set_file_extension_and_mimetype_mapping("wasm", "application/wasm");
    s.set_file_extension_and_mimetype_mapping("data", "application/octet-stream");
    s.set_file_request_handler([](const Request&, Response& res) {
      res.set_header("Cache-Control", "no-cache");
      res.set_header("X-Content-Type-Options", "nosniff");
    });
  }
}
