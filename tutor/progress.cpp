/*
 * Draws a window of pages computed from stored runs and item counts: charts of speed and accuracy
 * for each activity, then a table of weak characters. Play reads the weak characters once, after
 * opening the window, while ActivityPage queries its runs again each time its page is drawn. Both
 * kinds of page share `win`, which Play must initialise and open first, because Chart takes its
 * screen offsets from it. Text is placed in window coordinates through Put; lines and bars go
 * through bgi in screen pixels.
 */
#include "progress.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "clearbox.h"
#include "getkey.h"
#include "platform/bgi.h"
#include "record.h"
#include "screen.h"
#include "splits.h"
#include "window.h"
#include "zlv_tabl.h"

const Progress_para Progress::progress_para[4] = {
    // x, y, w, h, chart_h, rows, speed_color, accuracy_color, hint_color
    {24, 50, 592, 118, 46, 5, 0, 0, 0},      // CGA
    {24, 52, 592, 256, 150, 10, 9, 12, 9},   // EGA
    {24, 52, 672, 256, 150, 10, 0, 0, 0},    // Hercules
    {24, 56, 592, 384, 270, 10, 9, 12, 9},   // VGA
};
const int Progress::kRuns = 30;
const int Progress::kWeakest = 10;

namespace {

// Indexed by int(Activity), so the order must follow the enum.
const char* const kNames[kActivities] = {"字元练习", "单字练习", "词组练习", "弱字练习", "综合测试", "自由测试"};

Window win;

const Progress_para& Para() { return Progress::progress_para[graph_driver.graph_driver]; }

// Text at pixel (x, y) of the window: x is rounded down to a column.
void Put(int x, int y, int colour, const std::string& text) {
  win.Text(int16_t(x), int16_t(y), int16_t(colour), 15, text.c_str());
}

// The result is cut at 80 bytes; the attribute lets the compiler check the arguments against the
// format.
__attribute__((format(printf, 1, 2))) std::string Format(const char* format, ...) {
  char s[81];
  va_list args;
  va_start(args, format);
  std::vsnprintf(s, sizeof s, format, args);
  va_end(args);
  return s;
}

// "MM-DD" of a timestamp.
std::string Day(const RunRow& r) { return r.started.size() >= 10 ? r.started.substr(5, 5) : ""; }

// Rounds to the nearest percent: 7 correct and 2 errors give (700 + 4) / 9 = 78. A run with no
// answers counts as 100.
long Accuracy(const RunRow& r) {
  const long all = r.correct + r.errors;
  return all ? (r.correct * 100 + all / 2) / all : 100;
}

// The smallest round number at least v: 10, 20, 50, 100, 200, ...
long Ceiling(long v) {
  // 130 gives 200. The result is at least 10, so Chart can divide by it.
  for (long step = 10;; step *= 10)
    for (long m : {1, 2, 5})
      if (m * step >= v) return m * step;
}

// One chart in the window's pixels from (x, y), w wide: its title, the
// value axis labelled 0 and top, the runs along the other axis labelled
// with the days of the first and the last, and a line through the values.
void Chart(int x, int y, int w, const char* title, const std::vector<RunRow>& runs, long (*value)(const RunRow&),
           long top, int colour) {
  const Progress_para& p = Para();
  Put(x, y, 0, title);
  // The 40 pixels on the left hold the value labels. Label positions below subtract win.left or
  // win.top again, since Put adds the window's origin.
  const int lx = win.left + x + 40, rx = win.left + x + w - 16;   // plot area, screen pixels
  const int ty = win.top + y + 27, by = ty + p.chart_h;
  ClearReg();
  bgi::setcolor(0);
  bgi::line(lx, ty - 4, lx, by);
  bgi::line(lx, by, rx + 4, by);
  for (int yy : {ty, by}) bgi::line(lx - 3, yy, lx, yy);
  Put(x, ty - win.top - 9, 0, Format("%4ld", top));
  Put(x, by - win.top - 9, 0, Format("%4d", 0));
  if (runs.empty()) return;
  Put(lx - win.left, by - win.top + 4, 0, Day(runs.front()));
  if (runs.size() > 1) Put(rx - win.left - 32, by - win.top + 4, 0, Day(runs.back()));
  // Runs are spaced evenly by index, not by date. With 240 pixels between lx and rx, three runs
  // fall at lx + 4, lx + 122 and lx + 240. A single run sits in the middle, which also avoids
  // dividing by zero.
  auto px = [&](size_t i) { return runs.size() == 1 ? (lx + rx) / 2 : lx + 4 + int(i) * (rx - lx - 4) / int(runs.size() - 1); };
  auto py = [&](size_t i) { return by - int(std::clamp(value(runs[i]), 0L, top) * p.chart_h / top); };
  ClearReg();  // the labels left the map mask on one plane
  bgi::setcolor(colour);
  for (size_t i = 0; i < runs.size(); ++i) {
    if (i) bgi::line(px(i - 1), py(i - 1), px(i), py(i));
    bgi::setfillstyle(bgi::SOLID_FILL, colour);
    bgi::bar(px(i) - 1, py(i) - 1, px(i) + 1, py(i) + 1);
  }
  ClearReg();
}

void ActivityPage(Activity a) {
  const Progress_para& p = Para();
  // Oldest first, so back() is the latest run. An unreadable record also gives an empty list.
  const std::vector<RunRow> runs = Record::Runs(a, size_t(Progress::kRuns));
  Put(0, 0, 0, kNames[int(a)]);
  if (runs.empty()) {
    Put(0, 36, 0, "还没有这一项的记录。");
    return;
  }
  // The best of the runs fetched here, not of the learner's whole history.
  long best = 0;
  for (const RunRow& r : runs) best = std::max<long>(best, r.speed);
  const RunRow& last = runs.back();
  Put(80, 0, 0,
      Format("最近 %ld 次，最好 %ld，", long(runs.size()), best) + Format("最后一次 %d，正确率 %ld％", last.speed, Accuracy(last)));
  const int half = p.w / 2;
  Chart(0, 22, half, a == Activity::Elements ? "速度（每分钟字元）" : "速度（每分钟汉字）", runs,
        [](const RunRow& r) { return long(r.speed); }, Ceiling(std::max(best, 1L)), p.speed_color);
  Chart(half, 22, p.w - half, "正确率（％）", runs, Accuracy, 100, p.accuracy_color);
}

void WeakPage(const std::vector<ItemRow>& weak, size_t from) {
  const Progress_para& p = Para();
  Put(0, 0, 0, "最弱的字");
  if (weak.empty()) {
    Put(0, 36, 0, "还没有打过的字。");
    return;
  }
  Put(0, 18, 0, "字  编码          拆分          出现  打错  F1  平均用时  常错打成");
  for (size_t i = from; i < weak.size() && i < from + size_t(p.rows); ++i) {
    const ItemRow& r = weak[i];
    std::string codes;
    // The first code that would take the text past the column's 14 bytes ends the list.
    for (const std::string& c : CodesOf(r.text.data(), int(r.text.size()))) {
      if (codes.size() + c.size() + 1 > 14) break;
      codes += (codes.empty() ? "" : " ") + c;
    }
    // The elements, with a blank between them where there is room, else
    // the first five and "…".
    std::string split = SplitOf(r.text);
    if (split.size() > 13) std::erase(split, ' ');
    if (split.size() > 13) split = split.substr(0, 10) + "…";
    char line[81];
    // Mean answer time in rounded tenths of a second: a mean of 1260 ms gives 13, printed as 1.3.
    const long tenths = r.answers ? (r.answer_ms / r.answers + 50) / 100 : 0;
    std::snprintf(line, sizeof line, "%-4s%-14s%-14s%4ld  %4ld %4ld  %4ld.%ld秒  %s", r.text.c_str(), codes.c_str(),
                  split.c_str(), r.shown, r.wrong, r.helps, tenths / 10, tenths % 10, r.instead.c_str());
    Put(0, 36 + int(i - from) * 18, 0, line);
  }
}

}  // namespace

void Progress::Play() {
  const Progress_para& p = Para();
  win.Init(p.x, p.y, p.w, p.h, "学习记录：  ↑↓ PgUp PgDn ～ 翻页；ESC ～ 退出");
  win.Open();
  const std::vector<ItemRow> weak = Record::Weakest(ItemKind::Character, size_t(kWeakest));
  // Rounded up: 7 characters at 5 rows need 2 pages. An empty list keeps one page for its message.
  const int weak_pages = std::max<int>(1, (int(weak.size()) + p.rows - 1) / p.rows);
  const int pages = kActivities + weak_pages;
  for (int page = 0;;) {
    win.Clear(1, 15);
    if (page < kActivities) ActivityPage(Activity(page));
    else WeakPage(weak, size_t(page - kActivities) * size_t(p.rows));
    Put(p.w - 80, p.h - 18, p.hint_color, Format("第 %d/%d 页", page + 1, pages));
    // A read-only record still counts as usable, so it brings up no message here.
    if (!Record::Usable()) Put(0, p.h - 18, 0, "学习记录不可用");
    // Keys that leave the page unchanged, such as Up on the first page, stay in this loop without
    // a redraw.
    for (int key;;) {
      key = GetKey();
      if (key == KEY_ESC) {
        win.Close();
        return;
      }
      int to = page;
      if (key == KEY_UP || key == KEY_PGUP) to = std::max(0, page - 1);
      if (key == KEY_DOWN || key == KEY_PGDN) to = std::min(pages - 1, page + 1);
      if (to != page) {
        page = to;
        break;
      }
    }
  }
}

void Progress::Notice() {
  // Record::Notice marks the text as shown, so another call opens no window until a new notice is
  // set.
  const char* text = Record::Notice();
  if (!text) return;
  Window w;
  w.Init(40, int16_t((graph_screen.ScrHigh - 54) / 2), int16_t(graph_screen.ScrWide - 80), 54, "学习记录");
  w.Open();
  w.Clear(1, 15);
  w.Text(0, 9, 0, 15, text);
  w.Text(0, 30, int16_t(Para().hint_color), 15, "按任意键继续。");
  GetKey();
  w.Close();
}
