#include "zlvstrokes.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "zlvgen.h"

namespace zlvgen {

namespace {

double angle(Point a, Point b) { return std::atan2(b.y - a.y, b.x - a.x) * 180 / M_PI; }
double dist(Point a, Point b) { return std::hypot(b.x - a.x, b.y - a.y); }
double length(const Median& m) {
  double l = 0;
  for (size_t i = 1; i < m.size(); ++i) l += dist(m[i - 1], m[i]);
  return l;
}
// b - a in degrees, in (-180, 180].
double turn(double a, double b) {
  double d = std::fmod(b - a + 540.0, 360.0) - 180;
  return d == -180 ? 180 : d;
}

// Ramer-Douglas-Peucker: the corners of a polyline.
void simplify(const Median& m, size_t a, size_t b, double eps, std::vector<Point>& out) {
  double worst = 0;
  size_t at = a;
  double l = std::max(dist(m[a], m[b]), 1e-9);
  for (size_t i = a + 1; i < b; ++i) {
    double d = std::abs((m[b].x - m[a].x) * (m[a].y - m[i].y) - (m[a].x - m[i].x) * (m[b].y - m[a].y)) / l;
    if (d > worst) worst = d, at = i;
  }
  if (worst > eps) {
    simplify(m, a, at, eps, out);
    simplify(m, at, b, eps, out);
  } else {
    out.push_back(m[b]);
  }
}

struct Segment {
  double dir, len;
};

// The stroke's straight runs: the brush's short entry left out, runs that
// bend less than 55 degrees joined.
std::vector<Segment> runs(const Median& m, double total) {
  std::vector<Point> c{m.front()};
  simplify(m, 0, m.size() - 1, std::max(20.0, 0.06 * total), c);
  std::vector<Segment> segs;
  for (size_t i = 1; i < c.size(); ++i)
    if (dist(c[i - 1], c[i]) > 0) segs.push_back({angle(c[i - 1], c[i]), dist(c[i - 1], c[i])});
  while (segs.size() > 1 && segs.front().len < std::min(110.0, 0.25 * total)) segs.erase(segs.begin());
  std::vector<Segment> joined;
  for (const Segment& s : segs) {
    if (!joined.empty() && std::abs(turn(joined.back().dir, s.dir)) < 55) {
      Segment& j = joined.back();
      double x = std::cos(j.dir * M_PI / 180) * j.len + std::cos(s.dir * M_PI / 180) * s.len;
      double y = std::sin(j.dir * M_PI / 180) * j.len + std::sin(s.dir * M_PI / 180) * s.len;
      j = {std::atan2(y, x) * 180 / M_PI, j.len + s.len};
    } else {
      joined.push_back(s);
    }
  }
  return joined;
}

// Direction of the last `frac` of the stroke's length.
double end_direction(const Median& m, double total, double frac) {
  double acc = 0;
  size_t i = m.size() - 1;
  while (i > 0 && acc < frac * total) {
    acc += dist(m[i - 1], m[i]);
    --i;
  }
  return angle(m[i], m.back());
}

bool vertical(double dir) { return dir >= -118 && dir <= -62; }

}  // namespace

int classify_stroke(const Median& m) {
  if (m.size() < 2) return kDian;
  double total = length(m);
  std::vector<Segment> r = runs(m, total);
  if (r.size() >= 2) {
    const Segment& hook = r.back();
    bool left_hook = hook.dir > 100 || hook.dir < -150;
    if (r.size() == 2 && vertical(r.front().dir) && hook.len < 0.3 * total && left_hook) return kShu;
    return kZhe;
  }
  // One run: its chord decides, with the length telling 点 from 横 or 竖.
  double th = angle(m.front(), m.back());
  if (th > -5 && th <= 80) return kHeng;
  if (th > -20 && th <= -5) return total >= 300 ? kDian : kHeng;
  if (th > -62 && th <= -20) return kDian;
  if (th >= -110 && th <= -62) {
    if (th >= -75 && total < 150) return kDian;
    double tail = end_direction(m, total, 0.15);
    bool hooked = tail > 90 || tail < -150;
    // a vertical that sweeps left at its end is 撇 (竖撇)
    if (!hooked && end_direction(m, total, 0.3) < -112) return kPie;
    return kShu;
  }
  if (th < -110 || th > 150) return kPie;
  return kHeng;
}

bool parse_medians(const std::string& json, std::vector<Median>& out) {
  size_t at = json.find("\"medians\"");
  if (at == std::string::npos) return false;
  at = json.find('[', at);
  if (at == std::string::npos) return false;
  out.clear();
  int depth = 0;
  std::vector<double> nums;
  for (size_t i = at; i < json.size(); ++i) {
    char c = json[i];
    if (c == '[') {
      if (++depth == 2) out.emplace_back();
      nums.clear();
    } else if (c == ']') {
      if (depth == 3 && nums.size() == 2) out.back().push_back({nums[0], nums[1]});
      if (--depth == 0) break;
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      size_t used = 0;
      nums.push_back(std::stod(json.substr(i, 32), &used));
      i += used - 1;
    }
  }
  return depth == 0 && !out.empty();
}

Medians load_medians(const std::string& dir, const std::vector<std::string>& glyphs) {
  Medians out;
  std::vector<Median> ms;
  for (const auto& c : glyphs) {
    if (out.count(c)) continue;
    std::ifstream in(dir + "/" + c + ".json", std::ios::binary);
    if (!in) continue;
    std::stringstream ss;
    ss << in.rdbuf();
    if (parse_medians(ss.str(), ms)) out[c] = ms;
  }
  return out;
}

std::map<std::string, std::string> load_stroke_data(const std::string& dir,
                                                    const std::vector<std::string>& chars) {
  static const char* kNames[] = {"一", "丨", "丿", "丶", "乙"};
  std::map<std::string, std::string> out;
  for (const auto& [c, ms] : load_medians(dir, chars)) {
    std::string s;
    for (const auto& m : ms) s += kNames[classify_stroke(m)];
    out[c] = s;
  }
  return out;
}

}  // namespace zlvgen
