/*
 * Checks what arrives in requests (JSON bodies, names, join codes, ids, cookie headers) and copies
 * it into plain structures. A body first passes through object, which limits its nesting and
 * parses it; then Fields reads each member within given bounds. Most functions return false on the
 * first fault and put a sentence about it in why. Outputs may be partly filled by then, so callers
 * should use them only after true. In the other direction, register_record packs a name and its
 * scores into a fixed binary record.
 */
#include "parse.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>

#include "gb2312.h"

namespace parse {

// The index of a name here is its place in Scores::v, its bit in the reset mask and its slot in
// the register record, so reordering would mix up scores.
const char* const kScoreNames[kScores] = {"zylx", "dzlx", "czlx", "zhcs", "zycs"};

namespace {

using nlohmann::json;

constexpr size_t kMaxNameGb = 20;     // user.tst's name field, less its zero
constexpr int kMaxDepth = 6;          // of any body the API takes
constexpr size_t kMaxRows = 20000;    // items or mistakes of one run
constexpr size_t kMaxText = 64;       // bytes of an item's text
// Leaves room for sums: even 20000 rows at this limit add up to 2e16, far below what a long long
// holds.
constexpr long long kMaxCount = 1000000000000LL;
// The teacher's pages look up titles by these same keys, so a new activity has to be added there
// too.
const char* const kActivities[] = {"element", "character", "phrase", "weak", "comprehensive", "free"};
const char* const kKinds[] = {"element", "character", "phrase"};


// Returns a view into the caller's text, so that must outlive it. Line breaks are not trimmed;
// has_control then refuses them.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The cast matters where char is signed: without it, every byte of a Chinese character would be
// negative and count as a control.
bool has_control(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return uint8_t(c) < 0x20 || c == 0x7F; });
}

// Well-formed UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF).
bool utf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const uint8_t c = uint8_t(s[i]);
    // The leading bits of the first byte give the length; 0 marks a byte that cannot start a
    // character, such as a stray continuation byte.
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (!n || i + n > s.size()) return false;
    // Keeps the payload bits of the first byte, then six more are added per continuation byte. E5
    // AD 97 gives 5, then 16D, then 5B57.
    char32_t u = n == 1 ? c : c & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) {
      const uint8_t t = uint8_t(s[i + k]);
      if ((t >> 6) != 2) return false;
      u = u << 6 | (t & 0x3F);
    }
    // The smallest code point that needs each length, indexed by length. C0 80 decodes to 0, below
    // 0x80, and is refused as overlong.
    static const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (u < least[n] || u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF)) return false;
    i += n;
  }
  return true;
}

// How deeply arrays and objects nest, strings passed over.
int depth(std::string_view s) {
  int d = 0, most = 0;
  bool in_string = false;
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (in_string) {
      // Skips the character after a backslash, so that an escaped quote does not end the string.
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      most = std::max(most, ++d);
    } else if (c == ']' || c == '}') {
      --d;
    }
  }
  return most;
}

// The body as a JSON object, or why not.
bool object(std::string_view body, json& out, std::string& why) {
  // The comma form used throughout this file sets why and then returns false.
  if (depth(body) > kMaxDepth) return why = "the body nests too deeply", false;
  // The last argument turns exceptions off, so bad JSON comes back as a discarded value to be
  // tested.
  out = json::parse(body.begin(), body.end(), nullptr, false);
  if (out.is_discarded()) return why = "the body is not JSON", false;
  if (!out.is_object()) return why = "the body is not a JSON object", false;
  return true;
}

// Field readers: each says which field is wrong.
class Fields {
 public:
  // Holds the JSON by reference, so the object must outlive the reader. The second argument is the
  // path put before field names in messages, such as "record.run.".
  Fields(const json& j, std::string where) : j_(j), where_(std::move(where)) {}
  // Accepts JSON integers only, so 5.0 is refused. As in the other readers, a missing field counts
  // as a wrong one.
  bool integer(const char* name, long long lo, long long hi, long long& out) {
    auto it = j_.find(name);
    if (it == j_.end() || !it->is_number_integer()) return bad(name, "an integer");
    // An unsigned value above the range of long long would change when converted, so it is
    // compared as unsigned first. This needs hi to be zero or more, as it is in every call here.
    const bool huge = it->is_number_unsigned() && it->get<unsigned long long>() > (unsigned long long)hi;
    const long long v = huge ? hi : it->get<long long>();
    if (huge || v < lo || v > hi) return bad(name, "an integer from " + std::to_string(lo) + " to " + std::to_string(hi));
    out = v;
    return true;
  }
  bool real(const char* name, double& out) {
    auto it = j_.find(name);
    if (it == j_.end() || !it->is_number()) return bad(name, "a number");
    const double v = it->get<double>();
    if (!std::isfinite(v) || v < 0 || v > 1e15) return bad(name, "a number from 0 to 1e15");
    out = v;
    return true;
  }
  bool text(const char* name, size_t lo, size_t hi, std::string& out) {
    auto it = j_.find(name);
    if (it == j_.end() || !it->is_string()) return bad(name, "a string");
    const std::string& v = it->get_ref<const std::string&>();
    // The limits count bytes, not characters: most Chinese characters take three in UTF-8.
    if (v.size() < lo || v.size() > hi || has_control(v) || !utf8(v))
      return bad(name, "text of " + std::to_string(lo) + " to " + std::to_string(hi) + " bytes, no control characters");
    out = v;
    return true;
  }
  template <size_t N>
  bool one_of(const char* name, const char* const (&names)[N], std::string& out) {
    // Fills out before looking it up, so out holds the refused name when this returns false.
    if (!text(name, 1, 32, out)) return false;
    for (const char* n : names)
      if (out == n) return true;
    return bad(name, "one of the names it can have");
  }
  std::string why;

 private:
  // Returns false so that a reader can report and fail in one statement.
  bool bad(const char* name, const std::string& what) {
    why = where_ + name + ": should be " + what;
    return false;
  }
  const json& j_;
  std::string where_;
};

bool timestamp(const std::string& s) {
  // YYYY-MM-DD HH:MM:SS
  if (s.size() != 19) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    // Here '0' stands for any digit; the other values must match exactly. Reading s[i] relies on
    // the length check above.
    const char want = i == 4 || i == 7 ? '-' : i == 10 ? ' ' : i == 13 || i == 16 ? ':' : '0';
    if (want == '0' ? (s[i] < '0' || s[i] > '9') : s[i] != want) return false;
  }
  return true;
}

}  // namespace

// The length limit applies to the GB 2312 form, in which ten Chinese characters take 20 bytes,
// against 30 in UTF-8. So the conversion has to come before the length check, and gb may be filled
// even when the name is refused.
bool learner_name(std::string_view in, std::string& utf8_out, std::string& gb, std::string& why) {
  const std::string_view name = trim(in);
  if (name.empty()) return why = "the name is empty", false;
  if (has_control(name) || !utf8(name)) return why = "the name holds characters that cannot be shown", false;
  if (!gb2312::from_utf8(name, gb)) return why = "the name holds characters that GB 2312 does not have", false;
  if (gb.size() > kMaxNameGb) return why = "the name is longer than the tutor's 20 bytes (10 Chinese characters)", false;
  utf8_out = std::string(name);
  return true;
}

// Unlike learner_name, this limits the UTF-8 bytes left after trimming and asks for no GB 2312
// form.
bool plain_name(std::string_view in, size_t max, std::string& out, std::string& why) {
  const std::string_view name = trim(in);
  if (name.empty()) return why = "the name is empty", false;
  if (name.size() > max) return why = "the name is longer than " + std::to_string(max) + " bytes", false;
  if (has_control(name) || !utf8(name)) return why = "the name holds characters that cannot be shown", false;
  out = std::string(name);
  return true;
}

// Spaces and hyphens are skipped and small letters raised, so a code may be typed in groups; what
// remains must come from kCodeAlphabet and have exactly kCodeLength characters.
bool join_code(std::string_view in, std::string& code, std::string& why) {
  code.clear();
  for (char c : in) {
    if (c == ' ' || c == '-') continue;
    const char u = c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
    if (kCodeAlphabet.find(u) == std::string_view::npos || code.size() >= kCodeLength)
      return why = "this is not a join code", false;
    code += u;
  }
  if (code.size() != kCodeLength) return why = "a join code has " + std::to_string(kCodeLength) + " letters and digits", false;
  return true;
}

bool idempotency_key(std::string_view in, std::string& why) {
  const bool ok = in.size() >= 8 && in.size() <= 64 && std::all_of(in.begin(), in.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
  if (!ok) why = "Idempotency-Key: should be 8 to 64 letters, digits, - or _";
  return ok;
}

// At most 16 digits, so v cannot overflow before the final check against 2^53, up to which a
// double holds every whole number exactly. Refusing a leading zero rules out 0 and gives each id a
// single spelling.
bool id(std::string_view in, long long& out) {
  if (in.empty() || in.size() > 16 || in[0] == '0') return false;
  long long v = 0;
  for (char c : in) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v > (1LL << 53)) return false;
  out = v;
  return true;
}

// The first pair with the name wins, and one pair of surrounding quotes is removed: a=1; b="x"
// asked for b gives x. A missing cookie and an empty one both return an empty string.
std::string cookie(std::string_view header, std::string_view name) {
  while (!header.empty()) {
    const size_t end = std::min(header.find(';'), header.size());
    std::string_view pair = trim(header.substr(0, end));
    // The last pair has no semicolon after it, so the step is held to the length of the header.
    header.remove_prefix(std::min(end + 1, header.size()));
    const size_t eq = pair.find('=');
    if (eq != std::string_view::npos && trim(pair.substr(0, eq)) == name) {
      std::string_view v = trim(pair.substr(eq + 1));
      if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
      return std::string(v);
    }
  }
  return "";
}

bool join(std::string_view body, Join& out, std::string& why) {
  json j;
  if (!object(body, j, why)) return false;
  Fields f(j, "");
  std::string code, name;
  // Rough limits only: the code may still contain separators, and the exact rules follow in
  // join_code and learner_name.
  if (!f.text("code", 1, 64, code) || !f.text("name", 1, 200, name)) return why = f.why, false;
  return join_code(code, out.code, why) && learner_name(name, out.name, out.name_gb, why);
}

bool scores(std::string_view body, ScoresBody& out, std::string& why) {
  json j;
  if (!object(body, j, why)) return false;
  Fields f(j, "");
  if (!f.integer("epoch", 1, kMaxCount, out.epoch)) return why = f.why, false;
  auto s = j.find("scores");
  if (s == j.end() || !s->is_object()) return why = "scores: should be an object", false;
  Fields g(*s, "scores.");
  // Every score must be present; the upper limit is the largest signed 16-bit value, the width
  // register_record writes.
  for (int k = 0; k < kScores; ++k) {
    long long v;
    if (!g.integer(kScoreNames[k], 0, 32767, v)) return why = g.why, false;
    out.scores.v[k] = int(v);
  }
  // Optional: without it the mask stays as the caller set it.
  auto r = j.find("reset");
  if (r == j.end()) return true;
  if (!r->is_array()) return why = "reset: should be a list of score names", false;
  for (const json& n : *r) {
    int k = 0;
    while (k < kScores && !(n.is_string() && n.get_ref<const std::string&>() == kScoreNames[k])) ++k;
    if (k == kScores) return why = "reset: should be a list of score names", false;
    // Bits are added to the mask, so it should start at zero. Naming zhcs, index 3, adds 8, and
    // naming it twice changes nothing.
    out.reset |= 1u << k;
  }
  return true;
}

bool epoch_only(std::string_view body, long long& epoch, std::string& why) {
  json j;
  if (!object(body, j, why)) return false;
  Fields f(j, "");
  return f.integer("epoch", 1, kMaxCount, epoch) || (why = f.why, false);
}

// Reads the record from the outside in: epoch, learner, run, then the three lists, and last the
// link between mistakes and items. Rows are appended to out, so it should come in with empty
// lists.
bool journal(std::string_view body, Journal& out, std::string& why) {
  json j;
  if (!object(body, j, why)) return false;
  Fields top(j, "");
  if (!top.integer("epoch", 1, kMaxCount, out.epoch)) return why = top.why, false;
  auto rec = j.find("record");
  if (rec == j.end() || !rec->is_object()) return why = "record: should be an object", false;
  Fields r(*rec, "record.");
  if (!r.text("learner", 1, 200, out.learner) || !r.integer("runs", 0, kMaxCount, out.runs)) return why = r.why, false;

  auto run = rec->find("run");
  if (run == rec->end() || !run->is_object()) return why = "record.run: should be an object", false;
  Fields f(*run, "record.run.");
  RunRow& u = out.run;
  // Speeds may be negative, within 16 bits, while the other counts start at zero. The chain stops
  // at the first failure, so f.why names that field.
  if (!f.one_of("activity", kActivities, u.activity) || !f.text("started", 19, 19, u.started) ||
      !f.text("ended", 19, 19, u.ended) || !f.integer("seconds", 0, kMaxCount, u.seconds) ||
      !f.integer("correct", 0, kMaxCount, u.correct) || !f.integer("errors", 0, kMaxCount, u.errors) ||
      !f.integer("helps", 0, kMaxCount, u.helps) || !f.integer("speed", -32768, 32767, u.speed) ||
      !f.integer("effective", -32768, 32767, u.effective))
    return why = f.why, false;
  if (!timestamp(u.started) || !timestamp(u.ended)) return why = "record.run: times are YYYY-MM-DD HH:MM:SS", false;

  // Reads one named array, handing each row to the callback. The size is checked before any row is
  // read, and the index goes into the path, so a message can begin "record.items[3].shown".
  auto list = [&](const char* name, size_t most, auto each) {
    auto a = rec->find(name);
    if (a == rec->end() || !a->is_array()) return why = std::string("record.") + name + ": should be an array", false;
    if (a->size() > most) return why = std::string("record.") + name + ": too many rows", false;
    for (size_t i = 0; i < a->size(); ++i) {
      if (!(*a)[i].is_object()) return why = std::string("record.") + name + ": rows are objects", false;
      Fields g((*a)[i], std::string("record.") + name + "[" + std::to_string(i) + "].");
      if (!each(g)) return why = g.why, false;
    }
    return true;
  };
  const bool rows =
      list("items", kMaxRows, [&](Fields& g) {
        ItemRow t;
        const bool ok = g.one_of("kind", kKinds, t.kind) && g.text("text", 1, kMaxText, t.text) &&
                        g.integer("shown", 0, kMaxCount, t.shown) && g.integer("correct", 0, kMaxCount, t.correct) &&
                        g.integer("wrong", 0, kMaxCount, t.wrong) && g.integer("helps", 0, kMaxCount, t.helps) &&
                        g.integer("answer_ms", 0, kMaxCount, t.answer_ms) &&
                        g.integer("answers", 0, kMaxCount, t.answers) && g.integer("at_run", 0, kMaxCount, t.at_run) &&
                        g.real("recent_shown", t.recent_shown) && g.real("recent_wrong", t.recent_wrong) &&
                        g.real("recent_helps", t.recent_helps) && g.real("recent_ms", t.recent_ms) &&
                        g.real("recent_answers", t.recent_answers) && g.real("weakness", t.weakness);
        if (ok) out.items.push_back(std::move(t));
        return ok;
      }) &&
      list("mistakes", kMaxRows, [&](Fields& g) {
        // The committed text may be empty, unlike the item's own, but a mistake must have happened
        // at least once.
        MistakeRow m;
        const bool ok = g.one_of("kind", kKinds, m.kind) && g.text("text", 1, kMaxText, m.text) &&
                        g.text("committed", 0, kMaxText, m.committed) && g.integer("times", 1, kMaxCount, m.times);
        if (ok) out.mistakes.push_back(std::move(m));
        return ok;
      }) &&
      list("pace", 3, [&](Fields& g) {
        // The limit of three rows equals the number of kinds.
        PaceRow p;
        const bool ok = g.one_of("kind", kKinds, p.kind) && g.real("recent_ms", p.recent_ms) &&
                        g.real("recent_answers", p.recent_answers);
        if (ok) out.pace.push_back(std::move(p));
        return ok;
      });
  // The list helper has already set why.
  if (!rows) return false;
  // A mistake belongs to an item of the same run.
  for (const MistakeRow& m : out.mistakes)
    if (std::none_of(out.items.begin(), out.items.end(),
                     [&](const ItemRow& t) { return t.kind == m.kind && t.text == m.text; }))
      return why = "record.mistakes: a mistake of an item the run did not ask for", false;
  return true;
}

// Builds 31 bytes: the name in 0 to 19, padded with spaces, a zero at 20, then the scores from 21,
// two bytes each. A name over 20 bytes would be cut, perhaps within a character; learner_name
// refuses such names.
std::string register_record(const std::string& name_gb, const Scores& s) {
  std::string r(31, '\0');
  std::memset(r.data(), ' ', kMaxNameGb);
  std::memcpy(r.data(), name_gb.data(), std::min(name_gb.size(), kMaxNameGb));
  for (int k = 0; k < kScores; ++k) {
    const uint16_t v = uint16_t(int16_t(s.v[k]));
    // Low byte first: a score of 300, hex 012C, is stored as 2C 01.
    r[21 + 2 * k] = char(v & 0xFF);
    r[22 + 2 * k] = char(v >> 8);
  }
  return r;
}

}  // namespace parse
