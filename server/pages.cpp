/*
 * Turns rows the caller has already fetched into strings: HTML bodies for the teacher's screens,
 * SVG charts inside them, and a CSV of runs. The page builders return only the inner markup, which
 * page then wraps with the header and logout form. Stored text passes through escape on its way
 * into markup, while numbers are formatted directly. Nothing here keeps state between calls, so
 * what a page shows depends on its arguments alone, including the order of the runs, which the
 * class and learner pages rely on being oldest first.
 */
#include "pages.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <map>

namespace pages {

namespace {

using store::Learner;
using store::Run;

// Ties the key a run carries in its activity field to the title the teacher reads.
struct ActivityName {
  const char* key;
  const char* shown;
};
// The learner page walks this table to draw its charts, so the order here is the order of the
// charts. The keys must be spelled as in the list of activities that the journal parser accepts.
constexpr ActivityName kActivities[] = {
    {"element", "字元练习"}, {"character", "单字练习"}, {"phrase", "词组练习"},
    {"weak", "弱字练习"},    {"comprehensive", "综合测试"}, {"free", "自由测试"},
};
// Matched by index with scores.v and parse::kScoreNames, so the three must keep one order. Index
// 3, the comprehensive test, is also the one ranking sorts by. Weak-character practice has a run
// title above but no score column.
const char* const kScoreTitles[parse::kScores] = {"字元练习", "单字练习", "词组练习", "综合测试", "自由测试"};

// A key that is not in the table comes back unchanged, so the runs table still shows something for
// it. The result may therefore be stored text, and the caller escapes it.
std::string shown_activity(const std::string& key) {
  for (const ActivityName& a : kActivities)
    if (key == a.key) return a.shown;
  return key;
}

// Two decimals; one for the charts' coordinates.
std::string num(double v, bool coordinate = false) {
  char b[32];
  if (coordinate) std::snprintf(b, sizeof b, "%.1f", v);
  else std::snprintf(b, sizeof b, "%.2f", v);
  return b;
}

// Every form in these pages that posts, from login to the new link, takes its token field from
// here. The value sits in a quoted attribute, hence the escape.
std::string hidden_csrf(const std::string& csrf) {
  return "<input type=\"hidden\" name=\"csrf\" value=\"" + escape(csrf) + "\">";
}

// A run's time as the record keeps it, "YYYY-MM-DD HH:MM:SS" on the
// learner's clock, in seconds of a calendar without time zones: the chart
// draws only their differences.
long long seconds_of(const std::string& t) {
  int y, mo, d, h, mi, sec;
  // Text that does not yield all six numbers counts as second 0, so such a run would land at 1970
  // on the chart. As an example, 1970-01-02 00:00:10 gives 86400 + 10 = 86410.
  if (std::sscanf(t.c_str(), "%4d-%2d-%2d %2d:%2d:%2d", &y, &mo, &d, &h, &mi, &sec) != 6) return 0;
  using namespace std::chrono;
  const sys_days day{year{y} / mo / d};
  return day.time_since_epoch().count() * 86400LL + h * 3600 + mi * 60 + sec;
}

// The time axis from lo to hi (seconds_of): at most eight ticks on round
// times, each with its label and, where the day (or the year) is not the
// last tick's, a second line naming it.
struct Tick {
  // On the same scale as seconds_of, so the chart's x can place it directly.
  long long at;
  std::string label, line2;
};
std::vector<Tick> time_ticks(long long lo, long long hi) {
  using namespace std::chrono;
  constexpr long long kDay = 86400;
  const long long span = hi - lo;
  // Splits a time into year, month, day, hour and minute, the indexes 0 to 4 used below.
  auto civil = [](long long t) {
    // Rounds down for times before 1970 too, where plain division would round towards zero. For t
    // = -1 the day is -1 and in_day is 86399, which reads 23:59 of the day before.
    const long long day = t >= 0 ? t / kDay : (t - kDay + 1) / kDay;
    const year_month_day ymd{sys_days{days{day}}};
    const long long in_day = t - day * kDay;
    return std::array<int, 5>{int(ymd.year()), int(unsigned(ymd.month())), int(unsigned(ymd.day())),
                              int(in_day / 3600), int(in_day / 60 % 60)};
  };
  // Two digits with a leading zero, so 7 becomes 07; a value above 99 would lose its hundreds.
  auto two = [](int v) { return std::string{char('0' + v / 10 % 10), char('0' + v % 10)}; };
  std::vector<Tick> ticks;
  std::array<int, 5> last{};
  // Must rise, because the first step that fits is taken.
  const long long kSteps[] = {60,       120,      300,       600,      900,     1800,    3600,
                              2 * 3600, 3 * 3600, 6 * 3600, 12 * 3600, kDay, 2 * kDay, 7 * kDay};
  for (const long long step : kSteps) {
    // A span of at most seven steps holds at most eight ticks. For a span of 3000 seconds, 300 is
    // too fine (7 * 300 = 2100) and 600 is taken (4200).
    if (span > 7 * step) continue;
    // Weeks begin on a Monday (1970-01-05).
    const long long from = step == 7 * kDay ? 4 * kDay : 0;
    // Rounds lo to a multiple of the step counted from the origin, then moves up one step if that
    // fell before lo. With lo = 100 and a step of 60 this gives 60, then 120.
    long long start = from + (lo - from) / step * step;
    if (start < lo) start += step;
    for (long long t = start; t <= hi; t += step) {
      const auto c = civil(t);
      std::string line2;
      if (step < kDay) {
        // The first tick names the full date; later ones name month and day only when midnight has
        // passed since the previous tick.
        if (ticks.empty()) line2 = std::to_string(c[0]) + "-" + two(c[1]) + "-" + two(c[2]);
        else if (c[1] != last[1] || c[2] != last[2]) line2 = two(c[1]) + "-" + two(c[2]);
        ticks.push_back({t, two(c[3]) + ":" + two(c[4]), line2});
      } else {
        if (ticks.empty() || c[0] != last[0]) line2 = std::to_string(c[0]);
        ticks.push_back({t, two(c[1]) + "-" + two(c[2]), line2});
      }
      // Kept for the comparison at the next tick, so it must be set after line2 is worked out.
      last = c;
    }
    return ticks;
  }
  // Months, then years: ticks on the first of a month.
  const double kMonth = 30.436875 * kDay;
  // The loop assigns months as it tests, so it leaves the first size whose seven steps cover the
  // span, or 1200 if none does. For 300 days, one month covers about 213 and two cover about 426,
  // so it stops at 2.
  int months = 1;
  for (const int m : {1, 2, 3, 6, 12, 24, 60, 120, 600, 1200})
    if ((months = m) * 7 * kMonth >= double(span)) break;
  const auto c = civil(lo);
  // Counts months from year 0 and rounds up to a multiple of the step, which puts quarters on
  // January, April, July and October. May 2024 with a step of 3 is 24292, rounded up to 24294,
  // which is July 2024.
  long long index = (c[0] * 12LL + c[1] - 1 + months - 1) / months * months;
  for (;; index += months) {
    const long long y = index / 12, mo = index % 12 + 1;
    const long long t = sys_days{year{int(y)} / int(mo) / 1}.time_since_epoch().count() * kDay;
    // The rounding works on whole months, so the first tick can be the first day of lo's own month
    // and lie before lo.
    if (t < lo) continue;
    if (t > hi) break;
    // The label already holds the year, so there is no second line; steps of a year or more drop
    // the month.
    ticks.push_back({t, std::to_string(y) + (months < 12 ? "-" + two(int(mo)) : ""), ""});
  }
  return ticks;
}

// One line chart of the speeds of one activity's runs, each where it
// ended on a time axis.
std::string chart(const std::string& title, std::vector<const Run*> runs) {
  // The margins leave a plot 572 wide and 152 high, with room on the left for the speed labels and
  // below for two lines of time labels.
  const int w = 640, h = 216, left = 44, right = 24, top = 24, bottom = 40;
  // Sorts the chart's own copy of the pointers. Being stable, it leaves runs that ended in the
  // same second in the order given.
  std::stable_sort(runs.begin(), runs.end(),
                   [](const Run* a, const Run* b) { return seconds_of(a->ended) < seconds_of(b->ended); });
  // Starting at 10 keeps the divisor in y above zero when all speeds are 0. The top is then
  // rounded up to a multiple of ten, so a best of 83 gives a scale to 90.
  long long most = 10;
  for (const Run* r : runs) most = std::max({most, r->speed, r->effective});
  most = (most + 9) / 10 * 10;
  const size_t n = runs.size();
  // Runs within a minute of each other (or one run) stand in the middle of a minute.
  long long lo = n ? seconds_of(runs.front()->ended) : 0, hi = n ? seconds_of(runs.back()->ended) : 0;
  if (hi - lo < 60) {
    // Widening to 60 seconds also keeps x from dividing by zero. Two runs 20 seconds apart have
    // their middle at 10, so they stand at 20 and 40 of the minute.
    const long long mid = lo + (hi - lo) / 2;
    lo = mid - 30;
    hi = mid + 30;
  }
  // Needs hi > lo, which the widening above guarantees; lo falls on the left margin and hi on the
  // right.
  auto x = [&](long long t) { return left + double(t - lo) * (w - left - right) / double(hi - lo); };
  // SVG counts downwards, so the top speed is at y = 24 and zero at y = 176. Negative speeds,
  // which the journal accepts, are drawn on the zero line.
  auto y = [&](long long v) { return top + (h - top - bottom) * (1.0 - double(std::max(0LL, v)) / double(most)); };
  std::string s = "<figure><svg class=\"chart\" viewBox=\"0 0 " + std::to_string(w) + " " + std::to_string(h) +
                  "\" role=\"img\" aria-label=\"" + escape(title) + "\">";
  s += "<text x=\"" + std::to_string(left) + "\" y=\"16\" class=\"t\">" + escape(title) + "</text>";
  for (int k = 0; k <= 4; ++k) {
    // Whole-number quarters of the scale: 90 gives 0, 22, 45, 67 and 90. The line is placed at the
    // rounded value, so it agrees with its label.
    const long long v = most * k / 4;
    const std::string yy = num(y(v), true);
    s += "<line x1=\"" + std::to_string(left) + "\" x2=\"" + std::to_string(w - right) + "\" y1=\"" + yy + "\" y2=\"" +
         yy + "\" class=\"g\"/><text x=\"" + std::to_string(left - 6) + "\" y=\"" + yy + "\" class=\"v\">" +
         std::to_string(v) + "</text>";
  }
  if (n)
    for (const Tick& t : time_ticks(lo, hi)) {
      const std::string xx = num(x(t.at), true);
      s += "<line x1=\"" + xx + "\" x2=\"" + xx + "\" y1=\"" + std::to_string(top) + "\" y2=\"" +
           std::to_string(h - bottom + 4) + "\" class=\"g\"/><text x=\"" + xx + "\" y=\"" +
           std::to_string(h - bottom + 16) + "\" class=\"d m\">" + t.label + "</text>";
      if (!t.line2.empty())
        s += "<text x=\"" + xx + "\" y=\"" + std::to_string(h - bottom + 30) + "\" class=\"d m\">" + t.line2 + "</text>";
    }
  // Set as soon as one run's effective speed differs from its speed. Otherwise the dashed line
  // would lie exactly on the solid one, and both it and its mention in the caption are left out.
  bool effective = false;
  std::string speed_line, effective_line, dots;
  for (const Run* r : runs) {
    const std::string xx = num(x(seconds_of(r->ended)), true);
    speed_line += xx + "," + num(y(r->speed), true) + " ";
    effective_line += xx + "," + num(y(r->effective), true) + " ";
    effective = effective || r->effective != r->speed;
    dots += "<circle cx=\"" + xx + "\" cy=\"" + num(y(r->speed), true) + "\" r=\"3\"><title>" + escape(r->ended) +
            ": " + std::to_string(r->speed) + "/分钟</title></circle>";
  }
  s += "<polyline class=\"s\" points=\"" + speed_line + "\"/>";
  if (effective) s += "<polyline class=\"e\" points=\"" + effective_line + "\"/>";
  // SVG paints in document order, so the dots come after the lines to lie on top, where their
  // tooltips can be reached.
  s += dots;
  s += "</svg><figcaption>" + std::to_string(n) + " 次 (runs), 按结束时间 (by the time each ended)" +
       (effective ? "; 实线: 速度 (speed), 虚线: 有效速度 (effective speed)" : "; 速度, 每分钟 (speed per minute)") +
       "</figcaption></figure>";
  return s;
}

// One cell per score, to stand under score_heads in the same row order.
std::string scores_cells(const Learner& l) {
  std::string s;
  for (int k = 0; k < parse::kScores; ++k) s += "<td class=\"n\">" + std::to_string(l.scores.v[k]) + "</td>";
  return s;
}

std::string score_heads() {
  std::string s;
  for (const char* t : kScoreTitles) s += std::string("<th>") + t + "</th>";
  return s;
}

// With class_wide the table gains a learners column, and heading and rows must test the flag alike
// to keep the columns aligned.
std::string weak_table(const std::vector<store::Weak>& weak, bool class_wide) {
  if (weak.empty()) return "<p>还没有练习过的字。 (No characters practised yet.)</p>";
  std::string s = "<table><tr><th>字</th>";
  if (class_wide) s += "<th>学员 (learners)</th>";
  s += "<th>出现 (shown)</th><th>打错 (wrong)</th><th>F1</th><th>弱度 (weakness)</th></tr>";
  for (const store::Weak& w : weak) {
    s += "<tr><td class=\"c\">" + escape(w.text) + "</td>";
    if (class_wide) s += "<td class=\"n\">" + std::to_string(w.learners) + "</td>";
    // Shows the weakness as a mean per learner: a sum of 6 over 4 learners reads 1.50. The floor
    // of 1 avoids dividing by zero when no learners are counted.
    s += "<td class=\"n\">" + std::to_string(w.shown) + "</td><td class=\"n\">" + std::to_string(w.wrong) +
         "</td><td class=\"n\">" + std::to_string(w.helps) + "</td><td class=\"n\">" +
         num(w.weakness / double(std::max(1LL, w.learners))) + "</td></tr>";
  }
  return s + "</table>";
}

// The apostrophe goes on before the quoting, so it ends up inside the quotes: =1,2 becomes
// "'=1,2".
std::string csv_cell(const std::string& v) {
  std::string t = v;
  // A cell that a spreadsheet would take for a formula is kept as text.
  if (!t.empty() && std::string("=+-@\t\r").find(t[0]) != std::string::npos) t = "'" + t;
  // Only a comma, a quote or a line break calls for quoting; inside quotes, each quote is doubled.
  if (t.find_first_of(",\"\r\n") == std::string::npos) return t;
  std::string q = "\"";
  for (char c : t) q += c == '"' ? std::string("\"\"") : std::string(1, c);
  return q + "\"";
}

}  // namespace

// Both kinds of quote are replaced as well, so the result fits in attributes as well as between
// tags. It works byte by byte, and the bytes of Chinese characters in UTF-8 pass through
// unchanged. Escaping a text twice would show the entities to the reader.
std::string escape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

// The charts carry class names but no colours, so without these rules their lines would have no
// stroke. The names used by chart and the tables must stay in step with the selectors here.
const char* const kStyle = R"(body { font: 15px/1.45 sans-serif; margin: 0; color: #222; background: #fafafa; }
header { background: #1d3557; color: #fff; padding: 8px 16px; display: flex; align-items: center; gap: 16px; }
header h1 { font-size: 18px; margin: 0; flex: 1; }
header form { margin: 0; }
main { padding: 8px 16px 32px; max-width: 1000px; }
table { border-collapse: collapse; margin: 8px 0 16px; background: #fff; }
th, td { border: 1px solid #ccc; padding: 3px 8px; text-align: left; }
td.n { text-align: right; font-variant-numeric: tabular-nums; }
td.c { font-size: 20px; }
.code { font: bold 28px monospace; letter-spacing: 3px; background: #fff; border: 1px solid #999; padding: 2px 10px; }
.error { color: #b00020; }
.chart { width: 100%; max-width: 640px; background: #fff; border: 1px solid #ccc; }
.chart .g { stroke: #ddd; } .chart .v { font-size: 11px; text-anchor: end; dominant-baseline: middle; fill: #666; }
.chart .t { font-size: 13px; font-weight: bold; } .chart .d { font-size: 11px; fill: #666; } .chart .m { text-anchor: middle; }
.chart .s { fill: none; stroke: #1d3557; stroke-width: 2; } .chart .e { fill: none; stroke: #e76f51; stroke-width: 2; stroke-dasharray: 5 3; }
.chart circle { fill: #1d3557; }
figure { margin: 8px 0 16px; } figcaption { font-size: 13px; color: #555; }
form.inline { display: inline; }
label { display: block; margin: 6px 0; }
input[type=text], input[type=password] { font-size: 15px; padding: 3px 6px; }
button { font-size: 15px; padding: 3px 12px; }
)";

// The title is escaped here, but the body goes in as markup, so whoever builds it must have
// escaped its texts.
std::string page(const Frame& f, const std::string& body) {
  std::string s = "<!doctype html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\">"
                  "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>" +
                  escape(f.title) +
                  "</title><link rel=\"stylesheet\" href=\"/teacher/style.css\"></head><body><header><h1>" +
                  escape(f.title) + "</h1>";
  // An empty teacher means nobody is logged in, as on the login page, and the name and logout form
  // are left out.
  if (!f.teacher.empty())
    s += "<span>" + escape(f.teacher) + "</span><form method=\"post\" action=\"/teacher/logout\">" +
         hidden_csrf(f.csrf) + "<button>退出 (Log out)</button></form>";
  return s + "</header><main>" + body + "</main></body></html>";
}

std::string login(const std::string& csrf, const std::string& message) {
  std::string s;
  if (!message.empty()) s += "<p class=\"error\">" + escape(message) + "</p>";
  s += "<form method=\"post\" action=\"/teacher/login\">" + hidden_csrf(csrf) +
       "<label>教师名 (Name) <input type=\"text\" name=\"name\" autocomplete=\"username\" required></label>"
       "<label>密码 (Password) <input type=\"password\" name=\"password\" autocomplete=\"current-password\" "
       "required></label><button>登录 (Log in)</button></form>";
  return s;
}

// The origin comes without a trailing slash, since one is added both in the link and in its text.
std::string classes(const std::vector<store::ClassInfo>& list, const std::string& csrf, const std::string& origin) {
  std::string s = "<h2>我的班级 (My classes)</h2>";
  if (list.empty()) s += "<p>还没有班级。 (No classes yet.)</p>";
  else {
    s += "<table><tr><th>班级 (Class)</th><th>加入码 (Join code)</th><th>学员 (Learners)</th></tr>";
    for (const store::ClassInfo& c : list)
      s += "<tr><td><a href=\"/teacher/classes/" + std::to_string(c.id) + "\">" + escape(c.name) +
           "</a></td><td><code>" + escape(c.code) + "</code></td><td class=\"n\">" + std::to_string(c.learners) +
           "</td></tr>";
    s += "</table>";
  }
  s += "<h2>新班级 (New class)</h2><form method=\"post\" action=\"/teacher/classes\">" + hidden_csrf(csrf) +
       "<label>名称 (Name) <input type=\"text\" name=\"name\" maxlength=\"100\" required></label>"
       "<button>建立 (Create)</button></form>";
  s += "<p>学员在 <a href=\"" + escape(origin) + "/\">" + escape(origin) +
       "/</a> 用加入码和自己的名字加入。 (Learners join at this address with the join code and their name.)</p>";
  return s;
}

std::string class_page(const store::ClassInfo& c, const std::vector<Learner>& learners, const std::vector<Run>& runs,
                       const std::vector<store::Weak>& weak, const std::string& origin) {
  std::string s = "<p><a href=\"/teacher\">← 我的班级 (My classes)</a></p>";
  s += "<p>加入码 (Join code) <span class=\"code\">" + escape(c.code) + "</span> 在 (at) <a href=\"" + escape(origin) +
       "/\">" + escape(origin) + "/</a></p>";
  std::map<long long, std::pair<size_t, std::string>> last;   // learner -> runs, last run
  for (const Run& r : runs) {
    auto& v = last[r.learner];
    ++v.first;
    // Each later run overwrites the one before, so "last run" is right only if runs come oldest
    // first.
    v.second = r.started;
  }
  s += "<h2>龙虎榜 (Leaderboard)</h2>";
  if (learners.empty()) s += "<p>还没有学员加入。 (No learner has joined yet.)</p>";
  else {
    s += "<table><tr><th>名次</th><th>姓名 (Name)</th>" + score_heads() +
         "<th>练习次数 (Runs)</th><th>最近 (Last run)</th></tr>";
    // Holds indexes into learners, not ids; the rank shown is the position plus one, so equal
    // scores still get different ranks.
    const std::vector<size_t> order = ranking(learners);
    for (size_t k = 0; k < order.size(); ++k) {
      const Learner& l = learners[order[k]];
      const auto it = last.find(l.id);
      s += "<tr><td class=\"n\">" + std::to_string(k + 1) + "</td><td><a href=\"/teacher/learners/" +
           std::to_string(l.id) + "\">" + escape(l.name) + "</a></td>" + scores_cells(l) + "<td class=\"n\">" +
           std::to_string(it == last.end() ? 0 : it->second.first) + "</td><td>" +
           (it == last.end() ? "" : escape(it->second.second)) + "</td></tr>";
    }
    s += "</table>";
  }
  s += "<p><a href=\"/teacher/classes/" + std::to_string(c.id) +
       "/runs.csv\">全部练习记录 CSV (every run as CSV)</a></p>";
  s += "<h2>全班最弱的字 (The class's weakest characters)</h2>" + weak_table(weak, true);
  return s;
}

std::string learner_page(const Learner& l, const std::vector<Run>& runs, const std::vector<store::Weak>& weak,
                         const std::string& csrf) {
  std::string s = "<p><a href=\"/teacher/classes/" + std::to_string(l.class_id) + "\">← " + escape(l.class_name) +
                  "</a></p>";
  s += "<h2>最好成绩 (Best scores)</h2><table><tr>" + score_heads() + "</tr><tr>" + scores_cells(l) + "</tr></table>";
  s += "<h2>练习 (Runs)</h2>";
  bool any = false;
  for (const ActivityName& a : kActivities) {
    // Pointers into the caller's runs, which outlive the chart built from them. An activity
    // without runs gets no chart.
    std::vector<const Run*> of;
    for (const Run& r : runs)
      if (r.activity == a.key) of.push_back(&r);
    if (of.empty()) continue;
    any = true;
    s += chart(a.shown, of);
  }
  if (!any) s += "<p>还没有练习。 (No runs yet.)</p>";
  else {
    s += "<table><tr><th>开始 (Started)</th><th>练习 (Activity)</th><th>秒 (s)</th><th>对 (right)</th><th>错 "
         "(wrong)</th><th>F1</th><th>速度 (speed)</th><th>有效 (effective)</th></tr>";
    // Walks backwards, so that runs given oldest first are listed newest first.
    for (auto it = runs.rbegin(); it != runs.rend(); ++it)
      s += "<tr><td>" + escape(it->started) + "</td><td>" + escape(shown_activity(it->activity)) + "</td><td class=\"n\">" +
           std::to_string(it->seconds) + "</td><td class=\"n\">" + std::to_string(it->correct) +
           "</td><td class=\"n\">" + std::to_string(it->errors) + "</td><td class=\"n\">" + std::to_string(it->helps) +
           "</td><td class=\"n\">" + std::to_string(it->speed) + "</td><td class=\"n\">" +
           std::to_string(it->effective) + "</td></tr>";
    s += "</table>";
  }
  s += "<h2>最弱的字 (Weakest characters)</h2>" + weak_table(weak, false);
  const std::string id = std::to_string(l.id);
  s += "<h2>管理 (Manage)</h2>"
       "<form method=\"post\" action=\"/teacher/learners/" + id + "/reset\">" + hidden_csrf(csrf) +
       "<label><input type=\"checkbox\" name=\"sure\" value=\"yes\" required> 清除这位学员的成绩和学习记录 (Clear "
       "this learner's scores and learning record)</label><button>重置 (Reset)</button></form>"
       "<form method=\"post\" action=\"/teacher/learners/" + id + "/token\">" + hidden_csrf(csrf) +
       "<p>换了电脑的学员需要新的登录链接；旧的随即失效。 (A learner on another machine needs a new link; the old one "
       "stops working.)</p><button>新链接 (New link)</button></form>";
  return s;
}

std::string new_token(const Learner& l, const std::string& link) {
  return "<p>" + escape(l.name) +
         " 的新链接，只显示这一次 (the new link, shown this once):</p><p><code>" + escape(link) +
         "</code></p><p>请学员在要使用的电脑上打开它。 (The learner opens it on the machine they will use.)</p>"
         "<p><a href=\"/teacher/learners/" + std::to_string(l.id) + "\">← " + escape(l.name) + "</a></p>";
}

std::string message(const std::string& text, const std::string& back) {
  return "<p>" + escape(text) + "</p><p><a href=\"" + escape(back) + "\">← 返回 (Back)</a></p>";
}

std::string runs_csv(const std::vector<Run>& runs) {
  // With a byte order mark, spreadsheets read the names as UTF-8.
  std::string s = "\xEF\xBB\xBFlearner,activity,started,ended,seconds,correct,errors,helps,speed,effective\r\n";
  for (const Run& r : runs)
    s += csv_cell(r.learner_name) + "," + r.activity + "," + r.started + "," + r.ended + "," +
         std::to_string(r.seconds) + "," + std::to_string(r.correct) + "," + std::to_string(r.errors) + "," +
         std::to_string(r.helps) + "," + std::to_string(r.speed) + "," + std::to_string(r.effective) + "\r\n";
  return s;
}

// Returns positions in learners, best first, leaving learners itself alone. It is a selection sort
// with swaps and so not stable: with scores 50, 50, 90 the third is swapped with the first, giving
// the order 2, 1, 0. A library sort would leave ties differently.
std::vector<size_t> ranking(const std::vector<Learner>& learners) {
  std::vector<size_t> order(learners.size());
  for (size_t k = 0; k < order.size(); ++k) order[k] = k;
  // Reads through order, so k is a current place in the ranking, not a learner's index.
  auto zhcs = [&](size_t k) { return learners[order[k]].scores.v[3]; };
  for (size_t j = 0; j + 1 < order.size(); ++j) {
    // The strict comparison below keeps the earliest of equal scores.
    size_t p = j;
    for (size_t m = j; m < order.size(); ++m)
      if (zhcs(m) > zhcs(p)) p = m;
    if (p != j) std::swap(order[j], order[p]);
  }
  return order;
}

}  // namespace pages
