// The machine state, the text-cell log and what the screen shows (pixels,
// text dump, PNG), and the end of a run.
#include "host.h"

#include <sys/time.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "gb2312.h"
#include "machine.h"

#ifndef ZLV_DATA_FROM_BIN
#define ZLV_DATA_FROM_BIN ""   // a build without an install layout
#endif

namespace platform {

namespace {

// A plain pointer: constant-initialised, so usable from the earliest
// constructors, and never destroyed, so usable from atexit handlers.
Machine* g_machine = nullptr;

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// What a learner reads in one cell.
void cell_utf8(std::string& out, const TextCell& cell) {
  constexpr char32_t kBad = 0xFFFD;
  if (cell.nbytes == 2) {
    std::string u;
    if (gb2312::to_utf8(std::string_view(reinterpret_cast<const char*>(cell.bytes), 2), u)) out += u;
    else append_utf8(out, kBad);
    return;
  }
  unsigned char b = cell.nbytes <= 0 ? 0 : cell.bytes[0];
  static const char32_t box[] = {0x2554, 0x2557, 0x255D, 0x255A, 0x2551, 0x2550};  // 2..7
  if (b >= 2 && b <= 7) append_utf8(out, box[b - 2]);
  else if (b == 127) append_utf8(out, 0x255F);
  else if (b < 32 || b >= 128) append_utf8(out, kBad);
  else out += static_cast<char>(b);
}

// The program returned from main. A requested output that could not be
// written still makes the status 1; exit may not be called again from here.
void at_exit() {
  if (end_of_run(false)) return;
  std::fflush(nullptr);
  std::_Exit(1);
}

}  // namespace

std::string installed_data_dir() {
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || !*ZLV_DATA_FROM_BIN) return "";
  return (self.parent_path() / ZLV_DATA_FROM_BIN).lexically_normal().string();
}

void configure(const Options& options) {
  const Adapter* adapter = adapter_for(options.display);
  if (!adapter) {
    std::fprintf(stderr, "tutor: unknown display %s\n", options.display.c_str());
    std::exit(2);
  }
  static bool registered = false;
  if (!g_machine) g_machine = new Machine;
  Machine& m = *g_machine;
  m.host.reset();   // the old front end goes before the new one starts
  m = Machine{};
  m.options = options;
  m.keep_text = options.headless || !options.dump_text.empty();
  m.keep_sound = !options.sound_log.empty();
  m.display = std::make_unique<Display>(*adapter);
  m.host = options.headless ? make_headless_host(options, m.script) : make_window_host();
  if (!registered) {
    registered = true;
    std::atexit(at_exit);
    // A write past the file-size limit fails like any other write, with
    // its message, instead of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
  }
}

Machine& machine() {
  if (!g_machine) {
    Options o;
    o.headless = true;
    configure(o);
  }
  return *g_machine;
}

const Options& options() { return machine().options; }

void note_text_cell(int pixel_x, int pixel_y, int columns, int color, int background,
                    const uint8_t* bytes, int nbytes) {
  if (!machine().keep_text) return;
  TextCell c{pixel_x, 8 * columns, 18, color, background, nbytes, {}};
  std::memcpy(c.bytes, bytes, std::min(std::max(nbytes, 0), 2));
  machine().cells.put(pixel_y, c);
}

void forget_cells(int x1, int y1, int x2, int y2) { machine().cells.forget(x1, y1, x2, y2); }

namespace {

bool reaches(const TextCell& c, int y, int x1, int y1, int x2) {
  return y + c.height > y1 && c.x <= x2 && c.x + c.width > x1;
}

// First cell of the row at x or to its right.
std::vector<TextCell>::iterator at_or_after(std::vector<TextCell>& r, long long x) {
  return std::lower_bound(r.begin(), r.end(), x, [](const TextCell& c, long long at) { return c.x < at; });
}

}  // namespace

TextCells::Row& TextCells::make_row(int y) {
  if (y < first_) {
    rows_.insert(rows_.begin(), size_t(first_ - y), Row{});
    first_ = y;
  }
  if (size_t(y - first_) >= rows_.size()) rows_.resize(size_t(y - first_) + 1);
  return rows_[size_t(y - first_)];
}

void TextCells::forget_in_row(Row& r, int y, int x1, int y1, int x2) {
  // No cell left of this one is wide enough to reach x1.
  auto it = at_or_after(r, (long long)x1 - widest_ + 1), kept = it;
  for (; it != r.end() && it->x <= x2; ++it)
    if (!reaches(*it, y, x1, y1, x2)) *kept++ = *it;
  r.erase(kept, it);
}

void TextCells::forget(int x1, int y1, int x2, int y2) {
  forget_rows(x1, y1, x2, (long long)y1 - kTallest + 1, y2, (long long)y2 + 1);
}

// Rows from..to of [x1,x2]x[y1,...], all but row `skip`.
void TextCells::forget_rows(int x1, int y1, int x2, long long from, long long to, long long skip) {
  long long lo = std::max(from - first_, 0LL);
  long long hi = std::min(to - first_ + 1, (long long)rows_.size());
  for (long long i = lo; i < hi; ++i)
    if (!rows_[size_t(i)].empty() && i + first_ != skip)
      forget_in_row(rows_[size_t(i)], int(i + first_), x1, y1, x2);
}

void TextCells::put(int y, const TextCell& cell) {
  const int x1 = cell.x, x2 = cell.x + cell.width - 1;
  forget_rows(x1, y, x2, y - kTallest + 1, y + cell.height - 1, y);
  // In its own row the cell replaces what it overlaps and any cell at its x;
  // most often that is one cell of the same place, overwritten in place.
  Row& r = make_row(y);
  auto from = at_or_after(r, (long long)x1 - std::max(widest_, 1) + 1), to = from;
  auto same = r.end();
  int dropped = 0;
  auto drops = [&](const TextCell& c) { return reaches(c, y, x1, y, x2) || c.x == cell.x; };
  for (; to != r.end() && to->x <= std::max(x2, cell.x); ++to) {
    if (!drops(*to)) continue;
    ++dropped;
    if (to->x == cell.x) same = to;
  }
  widest_ = std::max(widest_, cell.width);
  if (dropped == 1 && same != r.end()) {
    *same = cell;
    return;
  }
  r.erase(std::remove_if(from, to, drops), to);
  r.insert(at_or_after(r, cell.x), cell);
}

void TextCells::add(int y, const TextCell& cell) {
  Row& r = make_row(y);
  widest_ = std::max(widest_, cell.width);
  if (r.empty() || r.back().x < cell.x) r.push_back(cell);
  else r.insert(at_or_after(r, cell.x), cell);
}

void TextCells::move(int x1, int y1, int x2, int y2, int dy) {
  moving_.clear();
  each_row(
      [&](int y, const Row& row) {
        for (const TextCell& c : row)
          if (reaches(c, y, x1, y1, x2)) moving_.emplace_back(y + dy, c);
      },
      (long long)y1 - kTallest + 1, y2);
  forget(x1, y1 + dy, x2, y2 + dy);
  // Cells wholly inside come into an area emptied of cells above.
  for (const auto& [y, c] : moving_)
    if (y >= y1 + dy && y + c.height - 1 <= y2 + dy && c.x >= x1 && c.x + c.width - 1 <= x2) add(y, c);
    else put(y, c);
}

void TextCells::clear() {
  for (Row& r : rows_) r.clear();
  widest_ = 0;
}

void set_console_font(const uint8_t* glyphs) {
  machine().console_font.assign(glyphs, glyphs + 256 * 16);
}

int screen_width() { return machine().display->width(); }
int screen_height() { return machine().display->height(); }
int pixel(int x, int y) { return machine().display->pixel(x, y); }

std::string text_dump() {
  std::string out;
  machine().cells.each_row([&out](int y, const std::vector<TextCell>& row) {
    for (auto it = row.begin(); it != row.end();) {
      const TextCell& first = *it;
      std::string text;
      int end = first.x;
      for (; it != row.end() && it->x == end && it->colour == first.colour &&
             it->background == first.background;
           ++it) {
        cell_utf8(text, *it);
        end += it->width;
      }
      out += std::to_string(y) + "\t" + std::to_string(first.x / 8 + 1) + "\t" +
             std::to_string(first.colour) + "\t" + std::to_string(first.background) + "\t" + text + "\n";
    }
  });
  return out;
}

std::vector<uint8_t> rgb_frame() {
  const Display& d = *machine().display;
  std::vector<uint32_t> argb(size_t(d.width()) * d.height());
  d.argb_rows(0, d.height() - 1, argb.data());
  std::vector<uint8_t> out(argb.size() * 3);
  for (size_t i = 0; i < argb.size(); ++i) {
    out[3 * i] = uint8_t(argb[i] >> 16);
    out[3 * i + 1] = uint8_t(argb[i] >> 8);
    out[3 * i + 2] = uint8_t(argb[i]);
  }
  return out;
}

std::string sound_log_text() { return machine().sound_log; }

void local_clock(int& seconds_of_day, int& hundredths) {
  timeval tv;
  gettimeofday(&tv, nullptr);
  std::tm local;
  localtime_r(&tv.tv_sec, &local);
  seconds_of_day = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
  hundredths = static_cast<int>(tv.tv_usec / 10000);
}

void local_date(int& year, int& month, int& day) {
  std::time_t now = std::time(nullptr);
  std::tm local;
  localtime_r(&now, &local);
  year = local.tm_year + 1900;
  month = local.tm_mon + 1;
  day = local.tm_mday;
}

namespace {

bool write_text(const std::string& path, const std::string& text) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

bool write_text_dump(const std::string& path) { return write_text(path, text_dump()); }

void output_written(const std::string& what, const std::string& path, bool ok) {
  if (ok) return;
  std::fprintf(stderr, "tutor: cannot write %s %s: %s\n", what.c_str(), path.c_str(), std::strerror(errno));
  machine().output_lost = true;
}

bool end_of_run(bool message_on_screen) {
  if (!g_machine) return true;
  Machine& m = *g_machine;
  if (m.finished) return !m.output_lost;
  m.finished = true;
  m.host->finish(message_on_screen);
  const Options& o = m.options;
  if (!o.screenshot.empty()) output_written("screenshot", o.screenshot, write_png(o.screenshot));
  if (!o.dump_text.empty()) output_written("text dump", o.dump_text, write_text_dump(o.dump_text));
  if (!o.sound_log.empty()) output_written("sound log", o.sound_log, write_text(o.sound_log, m.sound_log));
  return !m.output_lost;
}

void script_exhausted() {
  bool written = end_of_run(false);
  std::fputs("tutor: key script exhausted\n", stderr);
  std::exit(written ? 3 : 1);
}

}  // namespace platform
