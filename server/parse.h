// What the server reads from outside: request bodies of the JSON API,
// names, codes, keys and cookies. Each reader takes bytes as they came and
// either fills its result or says in `why` what is wrong, in words for the
// 400 answer. Nothing here touches the database or the network.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace parse {

// The five best scores, in user.tst's order.
constexpr int kScores = 5;
extern const char* const kScoreNames[kScores];   // zylx dzlx czlx zhcs zycs
struct Scores {
  int v[kScores] = {};
};

// A learner's name as they join: UTF-8, blanks around it dropped; its GB
// 2312 form (`gb`) is what user.tst holds, at most 20 bytes.
bool learner_name(std::string_view in, std::string& utf8, std::string& gb, std::string& why);
// A teacher's or a class's name: 1 to `max` bytes of UTF-8, no control
// characters, blanks around it dropped.
bool plain_name(std::string_view in, size_t max, std::string& out, std::string& why);
// The letters and digits of join codes, none to be taken for another (no 0
// O 1 I L U), and how many a code has.
inline constexpr std::string_view kCodeAlphabet = "ABCDEFGHJKMNPQRSTVWXYZ23456789";
inline constexpr size_t kCodeLength = 8;
// A join code as a learner types it: letters and digits of the code's
// alphabet, in any case, with spaces or dashes anywhere.
bool join_code(std::string_view in, std::string& code, std::string& why);
// An idempotency key: 8 to 64 of A-Z a-z 0-9 - _.
bool idempotency_key(std::string_view in, std::string& why);
// A decimal id from a path: 1 to 2^53.
bool id(std::string_view in, long long& out);
// The value of one cookie of a Cookie header, "" when it has none.
std::string cookie(std::string_view header, std::string_view name);

struct Join {
  std::string code, name, name_gb;
};
bool join(std::string_view body, Join& out, std::string& why);

// A change of the learner's own files, made with the epoch they were read in.
// `reset`: bit k when the learner reset score k (初始化个人纪录), sent as
// "reset": ["zylx", ...].
struct ScoresBody {
  long long epoch = 0;
  Scores scores;
  unsigned reset = 0;
};
bool scores(std::string_view body, ScoresBody& out, std::string& why);
bool epoch_only(std::string_view body, long long& epoch, std::string& why);

// What a finished run wrote into the learning record (the tutor's
// Record::OnWrite): the run and the rows it changed, as they now stand.
struct RunRow {
  std::string activity, started, ended;
  long long seconds = 0, correct = 0, errors = 0, helps = 0, speed = 0, effective = 0;
};
struct ItemRow {
  std::string kind, text;
  long long shown = 0, correct = 0, wrong = 0, helps = 0, answer_ms = 0, answers = 0, at_run = 0;
  double recent_shown = 0, recent_wrong = 0, recent_helps = 0, recent_ms = 0, recent_answers = 0, weakness = 0;
};
struct MistakeRow {
  std::string kind, text, committed;
  long long times = 0;
};
struct PaceRow {
  std::string kind;
  double recent_ms = 0, recent_answers = 0;
};
struct Journal {
  long long epoch = 0;
  std::string learner;   // the record's name for the learner (UTF-8)
  long long runs = 0;
  RunRow run;
  std::vector<ItemRow> items;
  std::vector<MistakeRow> mistakes;
  std::vector<PaceRow> pace;
};
// {"epoch": N, "record": <the tutor's JSON>}
bool journal(std::string_view body, Journal& out, std::string& why);

// The 31 bytes of a user.tst record for this name and these scores.
std::string register_record(const std::string& name_gb, const Scores& s);

}  // namespace parse
