// Start-up options, the machine state, the text-cell log and what the
// screen shows (pixels, text dump, PNG).
#include "host.h"

#include <iconv.h>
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

#include "machine.h"

#ifndef ZLV_DATA_FROM_BIN
#define ZLV_DATA_FROM_BIN ""   // a build without an install layout
#endif

namespace platform {

namespace {

// A plain pointer: constant-initialised, so usable from the earliest
// constructors, and never destroyed, so usable from atexit handlers.
Machine* g_machine = nullptr;

const char* help_text() {
  return
      "Usage: tutor [OPTION]...\n"
      "Typing tutor for the Zelvan code. Shows its screen in a window, or runs\n"
      "headless (no window, no audio) from a key script for tests.\n"
      "\n"
      "  --display D        the display adapter: vga (default; 640x480, 16 colours),\n"
      "                     ega (640x350, 16 colours), cga (640x200, two colours),\n"
      "                     hercules (720x348, two colours), or a graphics driver\n"
      "                     number N: 1 cga, 3 ega, 7 hercules, 9 vga; any other N\n"
      "                     from -32768 to 32767 is reported as driver N and shows a\n"
      "                     CGA-compatible 640x200 two-colour screen\n"
      "  --headless         no window: keys from the script, a virtual clock\n"
      "  --keys SCRIPT      headless: the keys to type (syntax below)\n"
      "  --keys-file FILE   headless: the key script read from FILE, a regular file of\n"
      "                     at most 64 MB; line breaks in it are ignored\n"
      "  --clock HH:MM:SS   headless: start of the virtual clock (default 08:00:00);\n"
      "                     it moves only by <wait:S>, hundredths are always 0\n"
      "  --screenshot FILE  when the program ends, write the screen as a PNG, one\n"
      "                     pixel per display pixel\n"
      "  --dump-text FILE   when the program ends, write the screen text (below)\n"
      "  --sound-log FILE   when the program ends, write one line per tone\n"
      "                     (\"tone FREQUENCY UNITS\", a unit is 1 ms) and per bell (\"bell\");\n"
      "                     only then are they kept\n"
      "  --coreleft BYTES   free memory the program is told it has (default 400000)\n"
      "  --help             this text\n"
      "  --version          the version\n"
      "\n"
      "Key script: every printable ASCII character is its own key, except '<',\n"
      "which starts a token:\n"
      "  <esc> <enter> <bs> <space> <tab> <f1> .. <f10> <up> <down> <left> <right>\n"
      "  <pgup> <pgdn> <home> <end> <ins> <del>   those keys\n"
      "  <lt>            a '<'\n"
      "  <wait:S>        the virtual clock moves on S whole seconds\n"
      "  <shot:F.png>    write a screenshot to F.png now\n"
      "  <text:F>        write the screen text to F now\n"
      "  <close>         the window is closed\n"
      "  <signal:term> <signal:hup>   the program gets SIGTERM or SIGHUP now\n"
      "The actions run when the program waits for its next key and they are at the\n"
      "head of the script; a check for a waiting key that finds none leaves them.\n"
      "When the script runs out while the program waits for a key, the end-of-run\n"
      "files are written, \"tutor: key script exhausted\" goes to standard error and\n"
      "the exit status is 3.\n"
      "\n"
      "Screen text: one line per run of adjacent text cells on the same pixel row\n"
      "with the same colours, sorted by pixel row then column, tab-separated: pixel\n"
      "row, column (from 1, 8 pixels each), colour, background, text in UTF-8. Font\n"
      "box pieces (codes 2-7 and 127) appear as box-drawing characters; other\n"
      "control codes and characters without a mapping as U+FFFD.\n"
      "\n"
      "Once a learner is logged in, closing the window, SIGTERM or SIGHUP saves the\n"
      "learner's record, as leaving through the menu does, and ends the program with\n"
      "status 0, also while it reads a file or writes the leaderboard; before that,\n"
      "closing the window ends it at once with status 0. A fatal message after the\n"
      "login saves the record first; its reason goes to standard error.\n"
      "\n"
      "Data files: the font X-RESTA.dat and the code table szl.dat are taken from\n"
      "the working directory, else from the first directory of PATH that has them,\n"
      "else from the installed data directory; help.hlp and testtext.txt from the\n"
      "working directory, else from the installed data directory. That directory is\n"
      ZLV_DATA_FROM_BIN " from the one that holds the tutor program (for\n"
      "/usr/bin/tutor: /usr/share/zelvan-tutor); the program only reads it. The\n"
      "learner's files user.tst and lfb.tmp are kept in the working directory.\n"
      "A data file must be a regular file (a FIFO or a device is refused); of\n"
      "help.hlp, testtext.txt and lfb.tmp the first 16 MB are read, and a user.tst\n"
      "of more than 8 MB (270,600 learners) is refused as too large for memory.\n"
      "Saving keeps a better score that another tutor saved for the same learner,\n"
      "except one reset here. The leaderboard is written to a new file beside\n"
      "lfb.tmp and renamed over it.\n"
      "\n"
      "The window needs the SDL2 library, loaded only then. SDL's software renderer\n"
      "draws it; the environment variable SDL_RENDER_DRIVER (for example opengl)\n"
      "picks another.\n"
      "\n"
      "Exit status: 0 normal end; 1 after a fatal message (missing or damaged data\n"
      "file, no memory) or when a screenshot, text dump or sound log asked for cannot\n"
      "be written (said on standard error; a failed <shot:F> or <text:F> ends the run);\n"
      "1 also when the key file cannot be read; 2 bad command line or key script;\n"
      "3 key script exhausted.\n";
}

bool parse_clock(const std::string& s, int& seconds) {
  int h, m, sec;
  char tail;
  if (std::sscanf(s.c_str(), "%2d:%2d:%2d%c", &h, &m, &sec, &tail) != 3) return false;
  if (s.size() != 8 || h < 0 || h > 23 || m < 0 || m > 59 || sec < 0 || sec > 59) return false;
  seconds = h * 3600 + m * 60 + sec;
  return true;
}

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
    static iconv_t cd = iconv_open("UTF-8", "GB2312");
    char in[2] = {char(cell.bytes[0]), char(cell.bytes[1])}, buf[8];
    char *ip = in, *op = buf;
    size_t il = 2, ol = sizeof buf;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (cd != reinterpret_cast<iconv_t>(-1) && iconv(cd, &ip, &il, &op, &ol) != size_t(-1) && il == 0)
      out.append(buf, op - buf);
    else
      append_utf8(out, kBad);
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

int parse_command_line(int argc, char** argv, Options& out) {
  auto fail = [](const std::string& msg) {
    std::fprintf(stderr, "tutor: %s (see tutor --help)\n", msg.c_str());
    return 2;
  };
  bool keys_given = false, clock_given = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i], value;
    bool has_value = false;
    if (size_t eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg.resize(eq);
      has_value = true;
    }
    auto flag = [&](const char* name) { return arg == name; };
    if (flag("--help") || flag("--version") || flag("--headless")) {
      if (has_value) return fail("option " + arg + " takes no value");
      if (flag("--help")) return std::fputs(help_text(), stdout), 0;
      if (flag("--version")) return std::puts("tutor " ZLV_VERSION), 0;
      out.headless = true;
      continue;
    }
    static const char* const with_value[] = {"--display", "--keys", "--keys-file", "--clock",
                                             "--screenshot", "--dump-text", "--sound-log",
                                             "--coreleft"};
    bool known = false;
    for (const char* name : with_value) known = known || flag(name);
    if (!known) return fail("unknown option " + arg);
    if (!has_value) {
      if (i + 1 >= argc) return fail("option " + arg + " needs a value");
      value = argv[++i];
    }
    if (flag("--display")) {
      if (!adapter_for(value)) return fail("unknown display " + value);
      out.display = value;
    } else if (flag("--keys")) {
      out.keys = value;
      out.keys_file.clear();
      keys_given = true;
    } else if (flag("--keys-file")) {
      out.keys_file = value;
      out.keys.clear();
      keys_given = true;
    } else if (flag("--clock")) {
      if (!parse_clock(value, out.clock_seconds)) return fail("bad clock " + value + ", want HH:MM:SS");
      clock_given = true;
    } else if (flag("--screenshot")) {
      out.screenshot = value;
    } else if (flag("--dump-text")) {
      out.dump_text = value;
    } else if (flag("--sound-log")) {
      out.sound_log = value;
    } else {
      char* end = nullptr;
      unsigned long long n = std::strtoull(value.c_str(), &end, 10);
      if (value.empty() || *end || value[0] == '-' || n > 0xFFFFFFFFull)
        return fail("bad byte count " + value);
      out.coreleft = static_cast<long long>(n);
    }
  }
  if ((keys_given || clock_given) && !out.headless)
    return fail("--keys, --keys-file and --clock need --headless");
  std::string error;
  if (int status = check_key_script(out.keys, out.keys_file, error)) {
    if (status == 2) return fail(error);
    std::fprintf(stderr, "tutor: %s\n", error.c_str());
    return status;
  }
  return -1;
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
