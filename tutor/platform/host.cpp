// Setting the machine up, what the screen shows (pixels, text dump, PNG),
// the end of a run and the local clock.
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

#include "machine.h"

#ifndef ZLV_DATA_FROM_BIN
#define ZLV_DATA_FROM_BIN ""   // a build without an install layout
#endif

namespace platform {

namespace {

// A plain pointer: constant-initialised, so usable from the earliest
// constructors, and never destroyed, so usable from atexit handlers.
Machine* g_machine = nullptr;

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
  m.keep_sound = !options.sound_log.empty();
  m.display = std::make_unique<Display>(*adapter);
  // The screen text is noted only where something can ask for it: a headless
  // run (<text:F>, --dump-text) or a window with --dump-text.
  m.display->text().keep = options.headless || !options.dump_text.empty();
  m.host = options.headless ? make_headless_host(options, m.script) : make_window_host(options);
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
  TextCell c{pixel_x, 8 * columns, TextCells::kTallest, color, background, nbytes, {}};
  std::memcpy(c.bytes, bytes, std::min(std::max(nbytes, 0), 2));
  machine().display->text().note(pixel_y, c);
}

void set_console_font(const uint8_t* glyphs) {
  machine().console_font.assign(glyphs, glyphs + 256 * 16);
}

int screen_width() { return machine().display->width(); }
int screen_height() { return machine().display->height(); }
int pixel(int x, int y) { return machine().display->pixel(x, y); }

std::string text_dump() { return machine().display->text().dump(); }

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
