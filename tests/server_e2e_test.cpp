// zelvan-server end to end over HTTP, on SQLite and on a PostgreSQL of the
// test's own: a class joined, the register as user.tst holds it, a
// learner's token for their own record only, saves counted once, the
// teacher's pages behind a login with its cookie, form tokens and
// throttle, two servers on one PostgreSQL, the database restarted under
// the server, hostile requests, HTTPS, and the command line.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <regex>
#include <thread>

#include "parse.h"
#include "server_e2e.h"

using nlohmann::json;
using server_e2e::Backend;
using server_e2e::Learner;
using server_e2e::Server;
using server_e2e::Teacher;

namespace {

// Exercises a server through its HTTP interface and its command line, with the same tests for each
// storage backend. A backend test asks the fixture for a fresh store, makes a class on it from the
// command line, starts a Server with the same store arguments and joins learners by the class
// code. A learner's id and token then address and sign requests through Get, Post and PutScores,
// while a Teacher holds a login session. The class has to exist before the first join, and later
// steps often rely on what earlier ones stored. The HTTPS and command-line tests at the end set up
// their own directories.
const char* const kPassword = "correct horse battery";

// A test calls Store first and skips itself when the result is empty, because GTEST_SKIP leaves
// only the function it stands in. The returned arguments go to Class and to Server alike, so that
// both work on one store.
class ServerTest : public ::testing::TestWithParam<Backend> {
 protected:
  // --data or --database of a fresh store; empty (and the test skipped) when
  // the backend is not there.
  std::vector<std::string> Store(const std::string& suffix = "") {
    // The store is named after the running test, whose gtest name also holds the backend, plus a
    // suffix for a test that wants more than one.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string skip;
    auto where = server_e2e::fresh_store(GetParam(), std::string(info->name()) + suffix, skip);
    if (where.empty()) {
      // With CI set, a missing backend is a failure and not a quiet skip. ADD_FAILURE does not
      // return, so the empty list still reaches the caller.
      if (std::getenv("CI")) ADD_FAILURE() << skip;
      std::printf("server tests skipped: %s\n", skip.c_str());
    }
    return where;
  }
  // A class (its join code) taught by `teacher`, made from the command line.
  static std::string Class(const std::vector<std::string>& store, const std::string& name,
                           const std::string& teacher = "anna") {
    // Arguments are built from the store options each time. With a teacher there are two commands,
    // the store followed by "teacher add anna", then the store followed by "--teacher anna class
    // add NAME"; an empty teacher leaves just the second, without its option.
    std::vector<std::string> args = store;
    if (!teacher.empty()) {
      args.insert(args.end(), {"teacher", "add", teacher});
      // The password goes in on standard input, ended by a newline, and is the one the login tests
      // use later.
      server_e2e::command(args, std::string(kPassword) + "\n");
      args = store;
      args.insert(args.end(), {"--teacher", teacher});
    }
    args.insert(args.end(), {"class", "add", name});
    zlv_testing::Ran r = server_e2e::command(args);
    EXPECT_EQ(0, r.status) << r.out;
    // The join code is the first line of the output. Without a newline find gives npos and the
    // whole output is returned, which the callers' checks on the code or the join would then show.
    return r.out.substr(0, r.out.find('\n'));
  }
};

std::string Name(const ::testing::TestParamInfo<Backend>& info) { return info.param.name; }

httplib::Result Post(const Server& s, const std::string& path, const std::string& body, const Learner& l,
                     const std::string& key = "") {
  // The headers are a copy, so adding a key leaves the learner's own unchanged. An empty key sends
  // no Idempotency-Key header at all, which is how a test asks for the refusal of a run without
  // one.
  httplib::Headers h = l.auth();
  if (!key.empty()) h.emplace("Idempotency-Key", key);
  return s.client().Post(path.c_str(), h, body, "application/json");
}

// The path names `of` and the token is that of `as`, so passing two different learners tries a
// write to someone else's record. Only zhcs varies between calls. The default epoch 1 fits a
// learner who was never reset; after one reset the save has to say 2.
httplib::Result PutScores(const Server& s, const Learner& of, const Learner& as, int zhcs, long long epoch = 1) {
  json j = {{"epoch", epoch}, {"scores", {{"zylx", 1}, {"dzlx", 2}, {"czlx", 3}, {"zhcs", zhcs}, {"zycs", 5}}}};
  return s.client().Put(("/api/v1/learners/" + std::to_string(of.id) + "/scores").c_str(), as.auth(), j.dump(),
                        "application/json");
}

json Get(const Server& s, const std::string& path, const Learner& l, int want = 200) {
  auto r = s.client().Get(path.c_str(), l.auth());
  EXPECT_TRUE(r);
  // A request that got no response has no status or body to read, so the check above is followed
  // by an early return.
  if (!r) return {};
  EXPECT_EQ(want, r->status) << path << ": " << r->body;
  // An empty body and a 304 give a null value. The last argument turns exceptions off, so a body
  // that is not JSON gives a discarded value and the caller's comparisons fail instead of the
  // parser throwing.
  return r->body.empty() || r->status == 304 ? json() : json::parse(r->body, nullptr, false);
}

std::string Base64Decode(const std::string& s) {
  static const std::string a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // `acc` gathers six bits a character and `bits` counts those not yet written out. For "TW", 19
  // and 22 make 19 * 64 + 22 = 1238 with 12 bits held; shifting right by 4 gives 77, the letter M,
  // and 4 bits wait for the next character.
  int bits = 0, acc = 0;
  for (char c : s) {
    // Padding marks the end of the data, and the bits left over at that point are dropped.
    if (c == '=') break;
    acc = acc << 6 | int(a.find(c));
    // The shift amount is lowered by 8 in the same expression, so it equals the number of bits
    // that stay behind. The mask removes higher bits, which belong to bytes already written.
    if ((bits += 6) >= 8) out += char(acc >> (bits -= 8) & 0xFF);
  }
  return out;
}

TEST_P(ServerTest, JoinAndTheClassRegister) {
  auto store = Store();
  if (store.empty()) GTEST_SKIP();
  const std::string code = Class(store, "七年级一班", "");
  ASSERT_EQ(8u, code.size());
  Server s(store);
  // Typed as a learner would: lower case, a dash.
  Learner a = server_e2e::join(s, code.substr(0, 4) + "-" + code.substr(4), " 王芳 ");
  std::string lower = code;
  // tolower is defined for unsigned char values and EOF, hence the cast before the call.
  for (char& c : lower) c = char(std::tolower(uint8_t(c)));
  Learner b = server_e2e::join(s, lower, "李雷");
  Learner c = server_e2e::join(s, code, "Han Meimei");
  ASSERT_FALSE(a.token.empty());
  EXPECT_EQ(43u, a.token.size());
  EXPECT_NE(a.token, b.token);
  // This save has to come before the register and the leaderboard are read: it puts 77 into the
  // second record and lifts 李雷, who joined second, to rank 1.
  ASSERT_EQ(201, PutScores(s, b, b, 77)->status);

  // The class's register, a 31-byte user.tst record a learner in join order.
  json reg = Get(s, "/api/v1/register", c);
  ASSERT_EQ(3u, reg["learners"].size());
  // The name was sent with a space on either side and comes back without them.
  EXPECT_EQ("王芳", reg["learners"][0]["name"]);
  EXPECT_EQ(c.id, reg["me"]["id"]);
  const std::string rec = Base64Decode(reg["learners"][1]["record"]);
  ASSERT_EQ(31u, rec.size());
  // The name field is 20 bytes filled up with spaces, then a zero byte: 4 bytes of name, 16 spaces
  // and the zero make the 21 compared. The zero is added as a char because a string literal would
  // end at it.
  EXPECT_EQ(std::string("\xC0\xEE\xC0\xD7") + std::string(16, ' ') + '\0', rec.substr(0, 21));   // 李雷 in GB 2312
  // The scores follow as five 16-bit numbers from byte 21, low byte first, so zhcs as the fourth
  // sits at 21 + 2 * 3 = 27. The value 77 is stored as 77, 0.
  EXPECT_EQ(77, uint8_t(rec[27]) | uint8_t(rec[28]) << 8);
  // Unchanged: 304 on its ETag.
  auto first = s.client().Get("/api/v1/register", c.auth());
  httplib::Headers again = c.auth();
  // The tag goes back exactly as received, with the same learner's token; nothing may be saved
  // between the two requests or the register would no longer be the same.
  again.emplace("If-None-Match", first->get_header_value("ETag"));
  EXPECT_EQ(304, s.client().Get("/api/v1/register", again)->status);
  json board = Get(s, "/api/v1/leaderboard", a);
  EXPECT_EQ("李雷", board["ranks"][0]["name"]);
  EXPECT_EQ(1, board["ranks"][0]["rank"]);

  // What a join is refused for, each with the reason.
  struct Case {
    const char* what;
    std::string body, type;
    int status;
    const char* says;
  };
  // The rows differ in one fault each, so the status and the text show which check answered. The
  // eleven characters of "too long" take 22 bytes in GB 2312, two over the limit. ABCDEFGH has the
  // shape of a code and gets as far as the lookup, hence 404, while A0 is refused with 400 for its
  // form. The "taken" row relies on 李雷 having joined above.
  const Case cases[] = {
      {"taken", json{{"code", code}, {"name", "李雷"}}.dump(), "application/json", 409, "has this name"},
      {"no class", json{{"code", "ABCDEFGH"}, {"name", "x"}}.dump(), "application/json", 404, "join code"},
      {"not a code", json{{"code", "A0"}, {"name", "x"}}.dump(), "application/json", 400, "not a join code"},
      {"empty name", json{{"code", code}, {"name", "   "}}.dump(), "application/json", 400, "empty"},
      {"too long", json{{"code", code}, {"name", "一二三四五六七八九十一"}}.dump(), "application/json", 400, "20 bytes"},
      {"not GB 2312", json{{"code", code}, {"name", "😀"}}.dump(), "application/json", 400, "GB 2312"},
      {"control", json{{"code", code}, {"name", "a\tb\x01"}}.dump(), "application/json", 400, "control characters"},
      {"no name", json{{"code", code}}.dump(), "application/json", 400, "name: should be a string"},
      {"not JSON", "{\"code\":", "application/json", 400, "not JSON"},
      {"array", "[1,2]", "application/json", 400, "not a JSON object"},
      {"nested", std::string(100, '[') + std::string(100, ']'), "application/json", 400, "nests too deeply"},
      {"form", "code=x&name=y", "application/x-www-form-urlencoded", 415, "application/json"},
      {"big", json{{"code", code}, {"name", std::string(5000, 'x')}}.dump(), "application/json", 413, "at most"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    auto r = s.client().Post("/api/v1/join", k.body, k.type.c_str());
    // A transport failure leaves no response, and the lines after this dereference it, so the
    // check has to be a fatal one.
    ASSERT_TRUE(r);
    EXPECT_EQ(k.status, r->status);
    EXPECT_NE(std::string::npos, r->body.find(k.says)) << r->body;
  }
}

TEST_P(ServerTest, ATokenWritesOnlyItsOwnRecord) {
  auto store = Store();
  if (store.empty()) GTEST_SKIP();
  const std::string code = Class(store, "class", "");
  Server s(store);
  Learner a = server_e2e::join(s, code, "A"), b = server_e2e::join(s, code, "B");
  const std::string b_runs = "/api/v1/learners/" + std::to_string(b.id) + "/runs";
  // B's record is addressed with A's token here and in the next request. The token is a known one,
  // so the answer is 403 and not the 401 of an unknown token.
  EXPECT_EQ(403, PutScores(s, b, a, 99)->status);
  EXPECT_EQ(403, Post(s, b_runs, server_e2e::run_body(1, "B", 1, 30), a, "key-of-a-1")->status);
  // Its own id, but a run of another name (another pick in the tutor's list).
  const std::string a_runs = "/api/v1/learners/" + std::to_string(a.id) + "/runs";
  EXPECT_EQ(403, Post(s, a_runs, server_e2e::run_body(1, "B", 1, 30), a, "key-of-a-2")->status);
  Get(s, "/api/v1/learners/" + std::to_string(b.id), a, 403);
  Get(s, "/api/v1/learners/" + std::to_string(b.id) + "/record.db", a, 403);
  Learner nobody = a;
  // This token has the right length of 43 but belongs to nobody, while the next one is too short.
  // Both get the same 401.
  nobody.token = std::string(43, 'x');
  Get(s, "/api/v1/me", nobody, 401);
  nobody.token = "short";
  Get(s, "/api/v1/me", nobody, 401);
  EXPECT_EQ(401, s.client().Get("/api/v1/register")->status);
  // Nothing of that reached B.
  json mine = Get(s, "/api/v1/learners/" + std::to_string(b.id), b);
  // B never saved anything, so a zhcs of 0 and an empty list of runs prove that the refused 99 and
  // the refused run were not stored.
  EXPECT_EQ(0, mine["scores"]["zhcs"]);
  EXPECT_TRUE(mine["runs"].empty());
  // lfb.tmp: kept as sent, for its learner only.
  const std::string file = "/api/v1/learners/" + std::to_string(a.id) + "/files/lfb.tmp";
  EXPECT_EQ(404, s.client().Get(file.c_str(), a.auth())->status);
  // The length is given with the bytes, and the last two are not valid UTF-8, so the comparison
  // that follows shows that the file is returned byte for byte. The 404 before it shows that
  // nothing was there until this save.
  EXPECT_EQ(201, s.client().Put((file + "?epoch=1").c_str(), a.auth(), std::string("#0\xA9\xA5", 4), "application/octet-stream")->status);
  EXPECT_EQ(std::string("#0\xA9\xA5", 4), s.client().Get(file.c_str(), a.auth())->body);
  EXPECT_EQ(403, s.client().Get(file.c_str(), b.auth())->status);
  EXPECT_EQ(413, s.client().Put((file + "?epoch=1").c_str(), a.auth(), std::string(70000, 'x'), "application/octet-stream")->status);
}

// Two machines of one learner: a best the server keeps gives way only to a
// higher one, or to the learner's reset of it, named in the save.
TEST_P(ServerTest, ALowerBestIsKeptUnlessReset) {
  auto store = Store();
  if (store.empty()) GTEST_SKIP();
  const std::string code = Class(store, "class", "");
  Server s(store);
  Learner a = server_e2e::join(s, code, "A");
  const std::string path = "/api/v1/learners/" + std::to_string(a.id) + "/scores";
  auto put = [&](int zhcs, const json& reset) {
    // The body is that of PutScores with an optional reset list. Passing nullptr makes a null
    // value, and the member is then left out instead of being sent as null.
    json j = {{"epoch", 1}, {"scores", {{"zylx", 1}, {"dzlx", 2}, {"czlx", 3}, {"zhcs", zhcs}, {"zycs", 5}}}};
    if (!reset.is_null()) j["reset"] = reset;
    return s.client().Put(path.c_str(), a.auth(), j.dump(), "application/json");
  };
  auto zhcs = [&] { return Get(s, "/api/v1/me", a)["learner"]["scores"]["zhcs"].get<int>(); };
  ASSERT_EQ(201, put(45, nullptr)->status);
  // The lower score is answered with 201 like any other save, so the status alone does not tell
  // that the 45 was kept; the value has to be read back.
  ASSERT_EQ(201, put(20, nullptr)->status);
  EXPECT_EQ(45, zhcs());
  ASSERT_EQ(201, put(20, json::array({"zhcs"}))->status);
  EXPECT_EQ(20, zhcs());
  // The three shapes are a bare string, a list with an unknown score name and a list holding a
  // number. Each is sent with a score of 0, so the check after the loop would show it if a refused
  // save had still been applied.
  for (const json& bad : {json("zhcs"), json::array({"speed"}), json::array({3})}) {
    SCOPED_TRACE(bad.dump());
    auto r = put(0, bad);
    EXPECT_EQ(400, r->status);
    EXPECT_NE(std::string::npos, r->body.find("reset: should be a list of score names")) << r->body;
  }
  EXPECT_EQ(20, zhcs());
}

TEST_P(ServerTest, ASaveSentAgainCountsOnce) {
  auto store = Store();
  if (store.empty()) GTEST_SKIP();
  const std::string code = Class(store, "class", "");
  Server s(store);
  Learner a = server_e2e::join(s, code, "A");
  const std::string runs = "/api/v1/learners/" + std::to_string(a.id) + "/runs";
  EXPECT_EQ(201, Post(s, runs, server_e2e::run_body(1, "A", 1, 30), a, "first-run-key")->status);
  // Body and key are the same as before. The answer is 200 instead of 201, so a client can tell
  // that the run was already kept and still treat its save as done.
  auto again = Post(s, runs, server_e2e::run_body(1, "A", 1, 30), a, "first-run-key");
  EXPECT_EQ(200, again->status);
  EXPECT_NE(std::string::npos, again->body.find("duplicate"));
  EXPECT_EQ(201, Post(s, runs, server_e2e::run_body(1, "A", 2, 40), a, "second-run-key")->status);
  EXPECT_EQ(400, Post(s, runs, server_e2e::run_body(1, "A", 3, 40), a)->status);   // no key
  EXPECT_EQ(400, Post(s, runs, server_e2e::run_body(1, "A", 3, 40), a, "bad key!")->status);
  json mine = Get(s, "/api/v1/learners/" + std::to_string(a.id), a);
  // Five requests were sent, but only the first and the one with the second key may count; the
  // repeated one, the one without a key and the one with a malformed key leave no run.
  ASSERT_EQ(2u, mine["runs"].size());
  EXPECT_EQ(40, mine["runs"][1]["speed"]);
  // Runs the validation refuses, with the field named.
  json bad = json::parse(server_e2e::run_body(1, "A", 3, 40));
  bad["record"]["run"]["activity"] = "dance";
  auto r = Post(s, runs, bad.dump(), a, "third-run-key");
  EXPECT_EQ(400, r->status);
  EXPECT_NE(std::string::npos, r->body.find("record.run.activity")) << r->body;
  bad = json::parse(server_e2e::run_body(1, "A", 3, 40));
  bad["record"]["items"][0]["weakness"] = -1;
  // The key is that of the refused run just before. This body must still be judged on its content
  // and not be answered as a repeat.
  EXPECT_EQ(400, Post(s, runs, bad.dump(), a, "third-run-key")->status);
}

TEST_P(ServerTest, TheTeachersPages) {
  auto store = Store();
  if (store.empty()) GTEST_SKIP();
  const std::string code = Class(store, "七年级一班", "anna");
  // Class order matters in a fresh store: Anna's class is the first and is reached as
  // /teacher/classes/1, Bob's is the second, and Anna must get 404 for /teacher/classes/2.
  Class(store, "Bob's class", "bob");
  Server s(store);
  Learner a = server_e2e::join(s, code, "王芳"), b = server_e2e::join(s, code, "李雷");
  const std::string runs = "/api/v1/learners/" + std::to_string(a.id) + "/runs";
  // Runs that ended at 07:01, 08:01 and 12:01, sent out of that order.
  auto run_at = [](long long n, int speed, const std::string& hour) {
    json j = json::parse(server_e2e::run_body(1, "王芳", n, speed, "的"));
    j["record"]["run"]["started"] = "2026-12-25 " + hour + ":00:00";
    j["record"]["run"]["ended"] = "2026-12-25 " + hour + ":01:00";
    return j.dump();
  };
  ASSERT_EQ(201, Post(s, runs, run_at(1, 30, "12"), a, "anna-run-1")->status);
  ASSERT_EQ(201, Post(s, runs, server_e2e::run_body(1, "王芳", 2, 45, "的"), a, "anna-run-2")->status);
  ASSERT_EQ(201, Post(s, runs, run_at(3, 20, "07"), a, "anna-run-3")->status);
  // Saving 45 puts 王芳 above 李雷, who has no scores, in the ranking checked further down.
  ASSERT_EQ(201, PutScores(s, a, a, 45)->status);

  Teacher anna(s);
  EXPECT_EQ(303, anna.get("/teacher/classes/1")->status);   // to the login first
  EXPECT_EQ(401, anna.login("anna", "wrong password"));
  ASSERT_EQ(303, anna.login("anna", kPassword));
  auto home = anna.get("/teacher");
  ASSERT_EQ(200, home->status);
  EXPECT_NE(std::string::npos, home->body.find("七年级一班"));
  EXPECT_EQ(std::string::npos, home->body.find("Bob&#39;s class"));   // another teacher's class is not shown
  EXPECT_EQ(404, anna.get("/teacher/classes/2")->status);            // nor reached
  EXPECT_NE(std::string::npos, home->get_header_value("Content-Security-Policy").find("default-src 'none'"));

  auto page = anna.get("/teacher/classes/1");
  ASSERT_EQ(200, page->status);
  for (const char* shown : {"王芳", "李雷", code.c_str(), "45", "最弱的字", "<td class=\"c\">的</td>"})
    EXPECT_NE(std::string::npos, page->body.find(shown)) << shown;
  // Compares where each name first appears in the page, so the higher ranked learner has to come
  // first in the HTML.
  EXPECT_LT(page->body.find("王芳"), page->body.find("李雷"));   // ranked by the comprehensive test
  auto learner = anna.get("/teacher/learners/" + std::to_string(a.id));
  ASSERT_EQ(200, learner->status);
  EXPECT_NE(std::string::npos, learner->body.find("<svg class=\"chart\""));
  EXPECT_NE(std::string::npos, learner->body.find("<polyline class=\"s\""));
  // Each run where it ended on the time axis: 08:01 a fifth of the way
  // from 07:01 to 12:01, under ticks on the hours.
  std::vector<double> cx;
  // Collects the horizontal centre of each circle in the order the page draws them. The runs were
  // sent as 12:01, 08:01 and 07:01, so the ratio below holds only when the points are drawn by
  // time and not by arrival.
  const std::regex circle("<circle cx=\"([0-9.]+)\"");
  for (std::sregex_iterator it(learner->body.begin(), learner->body.end(), circle), end; it != end; ++it)
    cx.push_back(std::stod((*it)[1]));
  // The next line indexes three points, so the count is checked first. The ratio is one hour out
  // of five, 0.2, and being relative to the outer points it does not depend on the chart's margins
  // or width.
  ASSERT_EQ(3u, cx.size());
  EXPECT_NEAR(0.2, (cx[1] - cx[0]) / (cx[2] - cx[0]), 0.001);
  for (const char* tick : {">08:00<", ">12:00<", ">2026-12-25<"})
    EXPECT_NE(std::string::npos, learner->body.find(tick)) << tick;
  auto csv = anna.get("/teacher/classes/1/runs.csv");
  ASSERT_EQ(200, csv->status);
  EXPECT_EQ("attachment; filename=\"class-1-runs.csv\"", csv->get_header_value("Content-Disposition"));
  EXPECT_NE(std::string::npos, csv->body.find("王芳,character,2026-12-25 08:00:00,2026-12-25 08:01:00,60,10,1,0,45,45\r\n"));
  // The teacher reads a learner's record through the API too, with the session.
  auto api = anna.get("/api/v1/learners/" + std::to_string(a.id));
  EXPECT_EQ(200, api->status);

  // Forms: without the page's token, or from another site, refused.
  const std::string reset = "/teacher/learners/" + std::to_string(a.id) + "/reset";
  // The session is a valid one here and only the form token is wrong. The next request has a
  // foreign Origin and a cookie that carries no session.
  EXPECT_EQ(403, anna.post(reset, {{"sure", "yes"}, {"csrf", "forged"}})->status);
  EXPECT_EQ(403, s.client().Post(reset.c_str(), {{"Cookie", "x=y"}, {"Origin", "http://evil.example"}},
                                 "sure=yes", "application/x-www-form-urlencoded")->status);
  // The learner's page is fetched again before the genuine post, which names no token of its own:
  // the Teacher helper has to supply it for this post to get 303 where the forged one got 403.
  anna.get("/teacher/learners/" + std::to_string(a.id));
  EXPECT_EQ(303, anna.post(reset, {{"sure", "yes"}})->status);
  json after = Get(s, "/api/v1/me", a);
  // A reset raises the epoch from 1 to 2 and clears the scores. The epoch is what lets the server
  // tell a save prepared before the reset from a later one: the same 50 gets 409 with epoch 1 and
  // 201 with epoch 2.
  EXPECT_EQ(2, after["learner"]["epoch"]);
  EXPECT_EQ(0, after["learner"]["scores"]["zhcs"]);
  // A save made before the reset is refused; one after it is kept.
  auto stale = PutScores(s, a, a, 50, 1);
  EXPECT_EQ(409, stale->status);
  EXPECT_NE(std::string::npos, stale->body.find("reload the page"));
  EXPECT_EQ(201, PutScores(s, a, a, 50, 2)->status);

  // A new link: the old token is done with, the new one works.
  anna.get("/teacher/learners/" + std::to_string(b.id));
  auto link = anna.post("/teacher/learners/" + std::to_string(b.id) + "/token");
  ASSERT_EQ(200, link->status);
  std::smatch m;
  // The match refers into link->body, so the response has to stay alive until the token has been
  // copied out of m[1]. The pattern demands exactly 43 characters from the set used in URLs.
  ASSERT_TRUE(std::regex_search(link->body, m, std::regex("/#token=([A-Za-z0-9_-]{43})")));
  Get(s, "/api/v1/me", b, 401);
  // The copy keeps the id and headers' owner the same and changes only the token; `b` still holds
  // the old one, which was refused just above.
  Learner b2 = b;
  b2.token = m[1];
  EXPECT_EQ("李雷", Get(s, "/api/v1/me", b2)["learner"]["name"]);

  // A new class from the teacher's page; logging out ends the session.
  auto made = anna.post("/teacher/classes", {{"name", "八年级"}});
  ASSERT_EQ(303, made->status);
  // Following the redirect shows that the new class exists and that this teacher may open it.
  EXPECT_EQ(200, anna.get(made->get_header_value("Location"))->status);
  anna.get("/teacher");
  EXPECT_EQ(303, anna.post("/teacher/logout")->status);
  // The same page redirected to the login at the start of the test and opened after logging in, so
  // 303 here means that the session no longer counts.
  EXPECT_EQ(303, anna.get("/teacher/classes/1")->status);
}

TEST_P(ServerTest, LoginsAreThrottledAndCookiesKeptFromScripts) {
  auto store = Store();
  if (store.empty()) GTEST_SKIP();
  Class(store, "class", "anna");
  Server s(store);
  Teacher t(s);
  t.get("/teacher");
  // The form is posted directly instead of through login(), because the test needs the response's
  // Set-Cookie header and login() gives back only the status.
  auto r = t.post("/teacher/login", {{"name", "anna"}, {"password", kPassword}});
  ASSERT_EQ(303, r->status);
  const std::string cookie = r->get_header_value("Set-Cookie");
  for (const char* flag : {"HttpOnly", "SameSite=Strict", "Path=/"}) EXPECT_NE(std::string::npos, cookie.find(flag)) << cookie;
  EXPECT_EQ(std::string::npos, cookie.find("Secure"));   // plain HTTP
  // A login form without its own cookie's value is refused.
  Teacher other(s);
  EXPECT_EQ(403, other.post("/teacher/login", {{"name", "anna"}, {"password", kPassword}, {"csrf", "guess"}})->status);
  // Each of the five wrong passwords is still answered with 401. The hold begins after them, so
  // the number of turns here has to agree with the server's limit.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(401, other.login("anna", "wrong password"));
  // The clock starts after the five failures, so that the time their password checks take is not
  // counted.
  const auto start = std::chrono::steady_clock::now();
  other.get("/teacher");
  auto held = other.post("/teacher/login", {{"name", "anna"}, {"password", kPassword}});
  // The password is correct this time, yet the answer is 429: while the name is held, a right
  // guess looks no different from a wrong one.
  EXPECT_EQ(429, held->status);
  EXPECT_FALSE(held->get_header_value("Retry-After").empty());
  // Refused before any hashing: at once.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

// Two servers on one database answer the same, sessions and throttles included.
TEST_P(ServerTest, TwoServersOnOneDatabase) {
  auto store = Store();
  if (store.empty()) GTEST_SKIP();
  const std::string code = Class(store, "class", "anna");
  // Both servers get the same store arguments and run at the same time. From here on writes go
  // through one and are repeated or read through the other.
  Server one(store), two(store);
  Learner a = server_e2e::join(one, code, "A");
  Learner b = server_e2e::join(two, code, "B");
  ASSERT_EQ(201, PutScores(one, b, b, 30)->status);
  ASSERT_EQ(201, Post(two, "/api/v1/learners/" + std::to_string(a.id) + "/runs", server_e2e::run_body(1, "A", 1, 20), a,
                      "run-on-two")->status);
  EXPECT_EQ(200, Post(one, "/api/v1/learners/" + std::to_string(a.id) + "/runs", server_e2e::run_body(1, "A", 1, 20), a,
                      "run-on-two")->status);   // the same save, through the other server: once
  // Learner 1 is A, the first to join in a fresh store, so A's token may read that record.
  // Comparing the dumped JSON covers every member at once, and the library's default objects keep
  // their keys sorted.
  for (const char* path : {"/api/v1/register", "/api/v1/leaderboard", "/api/v1/learners/1"})
    EXPECT_EQ(Get(one, path, a).dump(), Get(two, path, a).dump()) << path;
  Teacher t(one);
  ASSERT_EQ(303, t.login("anna", kPassword));
  // The second client takes over the session of the first without logging in, so the 200 below
  // depends on the other server knowing that session.
  Teacher same(two, t);
  auto page = same.get("/teacher/classes/1");
  ASSERT_EQ(200, page->status);
  EXPECT_NE(std::string::npos, page->body.find(">B</a>"));
  // Failed logins on one count on the other.
  Teacher guess(one);
  for (int i = 0; i < 5; ++i) guess.login("anna", "wrong password");
  Teacher guess_two(two);
  EXPECT_EQ(429, guess_two.login("anna", kPassword));
}

// The database restarted under the server: it connects again, and a save
// tried again meanwhile is kept once.
TEST_P(ServerTest, TheDatabaseRestarted) {
  if (std::string(GetParam().name) != "postgres") GTEST_SKIP() << "PostgreSQL only";
  auto store = Store();
  if (store.empty()) GTEST_SKIP();
  const std::string code = Class(store, "class", "");
  Server s(store);
  Learner a = server_e2e::join(s, code, "A");
  const std::string runs = "/api/v1/learners/" + std::to_string(a.id) + "/runs";
  // One run is stored before the restart, so the final count of 2 also shows that it survived.
  ASSERT_EQ(201, Post(s, runs, server_e2e::run_body(1, "A", 1, 20), a, "before-restart")->status);
  std::string why;
  server_e2e::Postgres::get(why)->restart();
  int status = 0;
  // Every try sends the same body and key, so repeating it cannot add a second run. A missing
  // response counts as -1 and is retried at once; a 503 waits 100 ms first, giving the database up
  // to 5 seconds over 50 tries.
  for (int tries = 0; tries < 50 && status != 201 && status != 200; ++tries) {
    auto r = Post(s, runs, server_e2e::run_body(1, "A", 2, 25), a, "after-restart");
    status = r ? r->status : -1;
    if (status == 503) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // 200 would end the loop too, but it would mean that an earlier try was stored without the
  // client being told so; the test demands 201.
  EXPECT_EQ(201, status);
  EXPECT_EQ(2u, Get(s, "/api/v1/learners/" + std::to_string(a.id), a)["runs"].size());
}

// Requests no browser sends, at the raw socket: the server answers each
// with a 4xx (or closes) and goes on.
TEST_P(ServerTest, HostileRequestsLeaveItStanding) {
  auto store = Store();
  if (store.empty()) GTEST_SKIP();
  const std::string code = Class(store, "class", "");
  // The server gets its own small web directory, so the content of "/" is known and can be
  // compared at the end, after all the bad requests.
  const std::string web = zlv_testing::fresh_dir("server-web");
  zlv_testing::write_file(web + "/index.html", "<!doctype html><title>tutor</title>");
  std::vector<std::string> args = store;
  args.insert(args.end(), {"--web", web});
  Server s(args);
  Learner a = server_e2e::join(s, code, "A");
  // Sends bytes exactly as given, which an HTTP client library would refuse or correct, and
  // returns the first line of the answer, or an empty string when the server just closes or stays
  // silent.
  auto raw = [&](const std::string& bytes, bool answered) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(s.port()));
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    std::string answer;
    // The answer's first line: one that is expected within seconds, else
    // whatever comes within half a second (httplib does not answer a client
    // that has shut its side, so it is left open).
    timeval wait{answered ? 10 : 0, answered ? 0 : 500000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) {
      // The server may close the connection before everything is sent, as with the 3,000,000 byte
      // body. Without MSG_NOSIGNAL such a write would raise SIGPIPE and end the test program.
      send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      char buf[4096];
      // Reading stops at the first line end, when the server closes (0) or when the receive
      // timeout or an error gives -1. The line end may be split between two reads, so it is
      // searched for in the collected answer.
      for (ssize_t n; answer.find("\r\n") == std::string::npos && (n = recv(fd, buf, sizeof buf, 0)) > 0;)
        answer.append(buf, size_t(n));
    }
    close(fd);
    return answer.substr(0, answer.find("\r\n"));
  };
  const std::string auth = "Authorization: Bearer " + a.token + "\r\n";
  // A request with a body of the length it says.
  auto with_body = [](const std::string& head, const std::string& body) {
    return head + "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  };
  struct Case {
    const char* what;
    std::string request;
    const char* status;   // the status line begins so; "" when it may just close
  };
  // The first request gives its length because it contains zero bytes. "nul in a name" sends the
  // six characters of a JSON escape, which become a zero only when parsed. "deep nesting" carries
  // a valid token, so it is not turned away for lack of one. The id of twenty nines is larger than
  // 64 bits can hold and has to end as 404 instead of wrapping round to some learner. In the last
  // name \xc3 opens a two-byte character that \x28 cannot continue.
  const Case cases[] = {
      {"garbage", std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11) + std::string(300, '\xff'), ""},
      {"no version", "GET /\r\n\r\n", "HTTP/1.1 400"},
      {"dot dot", "GET /../../../../etc/passwd HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 4"},
      {"encoded dot dot", "GET /%2e%2e/%2e%2e/etc/passwd HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 4"},
      {"huge header", "GET / HTTP/1.1\r\nHost: x\r\nX: " + std::string(20000, 'a') + "\r\n\r\n", ""},
      {"huge body", "POST /api/v1/join HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: 3000000\r\n\r\n" + std::string(3000000, '{'),
       "HTTP/1.1 413"},
      {"lying length", "POST /api/v1/join HTTP/1.1\r\nHost: x\r\nContent-Length: 99999\r\n\r\n{}", ""},
      {"negative length", "POST /api/v1/join HTTP/1.1\r\nHost: x\r\nContent-Length: -5\r\n\r\n", ""},
      {"bad chunks", "POST /api/v1/join HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", ""},
      {"nul in a name", with_body("POST /api/v1/join HTTP/1.1\r\nHost: x\r\n", "{\"code\":\"" + code + "\",\"name\":\"a\\u0000b\"}"),
       "HTTP/1.1 400"},
      {"deep nesting", with_body("PUT /api/v1/learners/" + std::to_string(a.id) + "/scores HTTP/1.1\r\nHost: x\r\n" + auth,
                                 std::string(100000, '[') + std::string(100000, ']')), "HTTP/1.1 4"},
      {"huge id", "GET /api/v1/learners/99999999999999999999 HTTP/1.1\r\nHost: x\r\n" + auth + "\r\n", "HTTP/1.1 404"},
      {"bad UTF-8 name", with_body("POST /api/v1/join HTTP/1.1\r\nHost: x\r\n", "{\"code\":\"" + code + "\",\"name\":\"\xc3\x28\"}"),
       "HTTP/1.1 400"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // The first character of the expected status decides how long to wait: it is zero for an empty
    // string, so those cases take the half second and need no answer.
    const std::string line = raw(k.request, *k.status);
    if (*k.status) {
      // rfind with position 0 looks only at the start, so this tests that the status line begins
      // with the expected text; "HTTP/1.1 4" accepts any 4xx.
      EXPECT_EQ(0u, line.rfind(k.status, 0)) << line;
    }
    // An ordinary request after each case ties a crash or a hang to the request that caused it.
    EXPECT_EQ(200, s.client().Get("/api/v1/hello")->status);
  }
  EXPECT_EQ("<!doctype html><title>tutor</title>", s.client().Get("/")->body);
  EXPECT_EQ(0, s.stop());
}

// Runs every TEST_P above once for each backend, with the backend's name at the end of the test
// name.
INSTANTIATE_TEST_SUITE_P(Backends, ServerTest, ::testing::ValuesIn(server_e2e::kBackends), Name);

// HTTPS with a certificate and key: the learner's API, and cookies marked Secure.
TEST(ServerHttps, ServesWithACertificate) {
  const std::string dir = zlv_testing::fresh_dir("server-https");
  // Makes a self-signed certificate with an unencrypted key, so that the server can read it
  // without being asked for a passphrase.
  zlv_testing::Ran cert = zlv_testing::run("openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=localhost -days 2 -keyout '" +
                                           dir + "/key.pem' -out '" + dir + "/cert.pem'");
  ASSERT_EQ(0, cert.status) << cert.out;
  Server s({"--data", dir + "/data", "--cert", dir + "/cert.pem", "--key", dir + "/key.pem"});
  httplib::SSLClient c("127.0.0.1", s.port());
  c.enable_server_certificate_verification(false);
  auto hello = c.Get("/api/v1/hello");
  ASSERT_TRUE(hello);
  EXPECT_EQ(200, hello->status);
  EXPECT_NE(std::string::npos, hello->body.find("zelvan-server"));
  auto login = c.Get("/teacher");
  ASSERT_TRUE(login);
  EXPECT_NE(std::string::npos, login->get_header_value("Set-Cookie").find("; Secure"));
  // Plain HTTP on that port gets no answer of the API.
  auto plain = s.client().Get("/api/v1/hello");
  // Either outcome is accepted, a failed request or some status other than 200, since how the
  // connection breaks is not fixed.
  EXPECT_TRUE(!plain || plain->status != 200);
  // A key that is not the certificate's: refused at start, with the reason.
  zlv_testing::write_file(dir + "/bad.pem", "not a key");
  // The certificate is the good one and only the key file is wrong, so the refusal must come from
  // loading the pair. The command has to end by itself with status 1 instead of starting to serve.
  zlv_testing::Ran bad = server_e2e::command({"--data", dir + "/data", "--cert", dir + "/cert.pem", "--key", dir + "/bad.pem"});
  EXPECT_EQ(1, bad.status);
  EXPECT_NE(std::string::npos, bad.out.find("cannot use the certificate")) << bad.out;
}

// The command line: its help, its mistakes, and a teacher's password read
// from standard input, never from an argument.
TEST(ServerCommandLine, HelpMistakesAndPasswords) {
  zlv_testing::Ran help = server_e2e::command({"--help"});
  EXPECT_EQ(0, help.status);
  for (const char* word : {"class add NAME", "teacher add NAME", "--data DIR", "--database URL", "--cert FILE", "--behind-proxy"})
    EXPECT_NE(std::string::npos, help.out.find(word)) << word;
  const std::string dir = zlv_testing::fresh_dir("server-cli") + "/data";
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* says;
  };
  // Status 2 stands for a command line that is itself wrong, status 1 for a well-formed command
  // that fails when carried out, such as naming an unknown teacher or a database that cannot be
  // reached.
  const Case cases[] = {
      {{"serve"}, 2, "--data DIR or --database URL"},
      {{"--data", dir, "--database", "host=/x"}, 2, "not both"},
      {{"--data", dir, "--port", "70000"}, 2, "--port"},
      {{"--data", dir, "--frobnicate", "1"}, 2, "unknown option --frobnicate"},
      {{"--data", dir, "dance"}, 2, "unknown command dance"},
      {{"--data", dir, "--cert", "c.pem"}, 2, "both --cert and --key"},
      {{"--data", dir, "teacher", "add"}, 2, "teacher add NAME"},
      {{"--data", dir, "class", "teach", "ABCDEFGH", "nobody"}, 1, "no teacher is called nobody"},
      {{"--database", "host=/nonexistent/socket dbname=x"}, 1, "PostgreSQL"},
  };
  for (const Case& k : cases) {
    zlv_testing::Ran r = server_e2e::command(k.args);
    EXPECT_EQ(k.status, r.status) << r.out;
    EXPECT_NE(std::string::npos, r.out.find(k.says)) << r.out;
  }
  // Five characters are below the minimum of 8. The refused attempt must not leave the teacher
  // behind, or the next command, which adds the same name, would fail as the third one does.
  zlv_testing::Ran short_pw = server_e2e::command({"--data", dir, "teacher", "add", "anna"}, "short\n");
  EXPECT_EQ(1, short_pw.status);
  EXPECT_NE(std::string::npos, short_pw.out.find("8 to 1024 bytes"));
  EXPECT_EQ(0, server_e2e::command({"--data", dir, "teacher", "add", "anna"}, "long enough password\n").status);
  zlv_testing::Ran twice = server_e2e::command({"--data", dir, "teacher", "add", "anna"}, "long enough password\n");
  EXPECT_EQ(1, twice.status);
  EXPECT_NE(std::string::npos, twice.out.find("already"));
  // The password is stored as Argon2id, not as typed.
  zlv_testing::Ran stored = zlv_testing::run("sqlite3 '" + dir + "/zelvan-server.db' 'SELECT password FROM teacher'");
  EXPECT_EQ(0u, stored.out.rfind("$argon2id$", 0)) << stored.out;
  EXPECT_EQ(std::string::npos, stored.out.find("long enough"));
  zlv_testing::Ran made = server_e2e::command({"--data", dir, "class", "add", "7A", "--teacher", "anna"});
  EXPECT_EQ(0, made.status);
  // The whole output has to match, so the command may print nothing but the code and a line end.
  // The set leaves out I, L, O, U, 0 and 1, and a change to the server's code alphabet has to be
  // made here too.
  EXPECT_TRUE(std::regex_match(made.out, std::regex("[A-HJ-KMNP-TV-Z2-9]{8}\n"))) << made.out;
  zlv_testing::Ran list = server_e2e::command({"--data", dir, "class", "list"});
  EXPECT_NE(std::string::npos, list.out.find(made.out.substr(0, 8) + "\t0\t7A")) << list.out;
  // The store is already up to date, so migrating changes nothing and reports the same version
  // before and after. The expected text has to follow when the schema version is raised.
  zlv_testing::Ran migrate = server_e2e::command({"--data", dir, "migrate"});
  EXPECT_EQ(0, migrate.status);
  EXPECT_NE(std::string::npos, migrate.out.find("version 2 (was 2)")) << migrate.out;
}

}  // namespace
