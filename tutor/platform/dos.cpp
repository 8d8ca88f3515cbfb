// The DOS run time and PC hardware over the machine state and its front end.
#include "dos.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bgi.h"
#include "machine.h"

namespace dos {

using platform::machine;

// Turns DOS-style calls into work on the one platform::Machine: port writes change its stored
// registers, while drawing, keys, clock and sound go to its display and host. A signal only sets a
// flag; the key calls later run the registered quit handler through take_quit, outside the signal.
// Text files pass through open_regular into a small pool of bounded streams, which also end when a
// quit is pending. Fatal messages go to standard output and, in graphics, to the screen; then the
// on_fatal handler runs and exit finishes the front end.
void pokeb(unsigned segment, unsigned offset, uint8_t value) {
  machine().display->poke(segment, offset, value);
}

void pokeb_rows(unsigned segment, unsigned offset, unsigned stride, int rows, int width,
                const uint8_t* values) {
  machine().display->poke_rows(segment, offset, stride, rows, width, values);
}

uint8_t peekb(unsigned segment, unsigned offset) { return machine().display->peek(segment, offset); }

void outportb(unsigned port, uint8_t value) {
  platform::Machine& m = machine();
  switch (port) {
    case 0x3C4: m.sequencer_index = value; break;
    case 0x3C5:
      if (m.sequencer_index == 2) m.display->map_mask = value & 15;
      break;
    case 0x43:
      // Restarts the byte pair, so a lone low byte sent earlier cannot make the next low byte
      // count as a high one.
      if (value == 0xB6) m.divisor_high_next = false;   // channel 2, low byte first
      break;
    case 0x42:
      // The low byte waits in the latch and the divisor changes only when the high byte arrives,
      // so no half-written value is heard. Writing 0xA9 and then 0x04 gives 0x04A9, which is 1193.
      if (!m.divisor_high_next) {
        m.divisor_latch = value;
      } else {
        m.divisor = m.divisor_latch | (unsigned(value) << 8);
      }
      m.divisor_high_next = !m.divisor_high_next;
      break;
    case 0x61: m.port61 = value; break;
    default: break;
  }
}

uint8_t inportb(unsigned port) {
  platform::Machine& m = machine();
  if (port == 0x61) return m.port61;
  if (port == 0x3C4) return m.sequencer_index;
  if (port == 0x3C5 && m.sequencer_index == 2) return m.display->map_mask;
  return 0xFF;
}

void sound_wait(unsigned units) {
  platform::Machine& m = machine();
  // Both low bits of port 0x61 must be set for a tone; otherwise the same number of units passes
  // in silence.
  if ((m.port61 & 3) != 3) {
    m.host->silence(units);
    return;
  }
  // A divisor of 0 counts as 65536, which also avoids dividing by zero. Adding d / 2 rounds to the
  // nearest hertz: 1193 gives 1193172 / 1193 = 1000.
  unsigned d = m.divisor ? m.divisor : 0x10000;
  unsigned freq = (1192576 + d / 2) / d;
  if (m.keep_sound) m.sound_log += "tone " + std::to_string(freq) + " " + std::to_string(units) + "\n";
  m.host->present();
  m.host->tone(freq, units);
}

void bell() {
  if (machine().keep_sound) machine().sound_log += "bell\n";
  machine().host->bell();
}

namespace {

volatile sig_atomic_t g_quit = 0;
void (*g_on_quit)() = nullptr;
void (*g_on_keep)() = nullptr;

extern "C" void quit_signal(int) { g_quit = 1; }

// Runs the quit handler when a request is pending; a handler that returns
// leaves the program without one.
void take_quit() {
  // Without a handler the flag stays set, so a handler registered later still gets the request.
  if (!g_quit || !g_on_quit) return;
  // The flag and the handler are cleared before the call, so a handler that itself waits for a key
  // is not entered again.
  g_quit = 0;
  void (*handler)() = g_on_quit;
  g_on_quit = nullptr;
  handler();
}

// The next key from the front end; quit requests are taken meanwhile.
int host_key(bool take) {
  for (;;) {
    take_quit();
    machine().host->present();
    // A negative result means the wait ended without a key, for instance on a quit request; the
    // loop then goes back to take_quit.
    int k = machine().host->key(true, take);
    if (k >= 0) return k;
  }
}

}  // namespace

bool quit_pending() {
  machine().host->poll();
  return g_quit && g_on_quit;
}

void on_keep(void (*handler)()) { g_on_keep = handler; }

void on_quit(void (*handler)()) {
  g_on_quit = handler;
  struct sigaction sa {};
  // A null handler restores the default action, so both signals end the process directly again.
  sa.sa_handler = handler ? quit_signal : SIG_DFL;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;   // no restart: a blocked wait wakes up
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);
}

// Splits an extended key over two calls: for KEY_EXTENDED + 72 the first returns 0 and stores 72,
// the second returns 72 without asking the host. A pending_scan of -1 means nothing is stored.
int getch() {
  platform::Machine& m = machine();
  if (m.pending_scan >= 0) {
    int scan = m.pending_scan;
    m.pending_scan = -1;
    return scan;
  }
  int k = host_key(true);
  if (k >= KEY_EXTENDED) {
    m.pending_scan = k - KEY_EXTENDED;
    return 0;
  }
  return k;
}

int bioskey(int cmd) {
  if (cmd != 1) return 0;
  take_quit();
  platform::Machine& m = machine();
  // The second half of an extended key still counts as waiting. It is reported in the high byte,
  // as 72 << 8 = 18432, and stays stored for getch.
  if (m.pending_scan >= 0) return m.pending_scan << 8;
  m.host->present();
  int k = m.host->key(false, false);
  if (k < 0) return 0;
  return k >= KEY_EXTENDED ? (k - KEY_EXTENDED) << 8 : k;
}

void wait_key() {
  // With a scan code still stored, getch would return at once, so blocking here would wait for one
  // key too many.
  if (machine().pending_scan < 0) host_key(false);
}

void gettime(struct time* t) {
  int seconds, hund;
  machine().host->clock(seconds, hund);
  // The host gives seconds since midnight: 45296 becomes 12:34:56.
  t->ti_hour = seconds / 3600;
  t->ti_min = seconds / 60 % 60;
  t->ti_sec = seconds % 60;
  t->ti_hund = hund;
}

void getdate(struct date* d) {
  int year, month, day;
  machine().host->date(year, month, day);
  d->da_year = year;
  d->da_mon = char(month);
  d->da_day = char(day);
}

// The classic linear congruential generator, 15 bits out of the high word.
int rand() {
  uint32_t& s = machine().rand_seed;
  // Unsigned arithmetic wraps modulo 2^32 as the generator needs. From seed 0 the state becomes 1
  // and the result is 0; the next state, 22695478, gives 346.
  s = s * 22695477u + 1u;
  return (s >> 16) & 0x7FFF;
}

void srand(unsigned seed) { machine().rand_seed = seed; }

// The 64-bit product cannot overflow. For n = 6 the largest draw gives 32767 * 6 / 32768 = 5, so a
// positive n yields 0 to n - 1.
int random(int n) { return static_cast<int>(static_cast<int64_t>(rand()) * n / 32768); }

void randomize() {
  int seconds, hund;
  machine().host->clock(seconds, hund);
  srand(static_cast<unsigned>(seconds * 100 + hund));
}

namespace {

bool is_file(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Copies p into buf; nullptr when it does not fit.
template <size_t N>
const char* keep(char (&buf)[N], const std::string& p) {
  // A path of exactly N characters is refused too, since the terminating zero needs a place.
  if (p.size() >= N) return nullptr;
  std::memcpy(buf, p.c_str(), p.size() + 1);
  return buf;
}

// The installed copy of a bare name, or "".
std::string installed(const char* name) {
  const std::string& dir = machine().options.data_dir;
  if (dir.empty() || std::strchr(name, '/')) return "";
  std::string p = dir + "/" + name;
  return is_file(p) ? p : "";
}

}  // namespace

const char* searchpath(const char* name) {
  static char found[4096];
  if (!name || !*name) return nullptr;
  if (is_file(name)) return keep(found, name);
  if (std::strchr(name, '/')) return nullptr;
  if (const char* path = std::getenv("PATH")) {
    std::string all = path;
    // The bound includes all.size() so that an empty entry after a trailing colon is still tried;
    // an empty entry means the current directory.
    for (size_t start = 0; start <= all.size();) {
      size_t end = all.find(':', start);
      if (end == std::string::npos) end = all.size();
      std::string dir = all.substr(start, end - start);
      std::string candidate = dir.empty() ? std::string(name) : dir + "/" + name;
      if (is_file(candidate)) return keep(found, candidate);
      start = end + 1;
    }
  }
  std::string copy = installed(name);
  return copy.empty() ? nullptr : keep(found, copy);
}

void update_file(const char* name, const std::function<void()>& work) {
  if (machine().host) machine().host->update_file(name, work);
  else work();
}

const char* data_path(const char* name) {
  static char found[4096];
  if (!name || is_file(name)) return name;
  std::string copy = installed(name);
  const char* kept = copy.empty() ? nullptr : keep(found, copy);
  // Falls back to the given name, so the caller's own open reports the failure under that name.
  return kept ? kept : name;
}

int open_regular(const char* path, std::string& why, int flags) {
  int fd;
  // O_NONBLOCK keeps the open from hanging on a FIFO and is removed once the file is accepted. The
  // mode 0666 matters only when flags contain O_CREAT.
  do fd = ::open(path, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    why = std::strerror(errno);
    return -1;
  }
  struct stat st;
  // Examines the descriptor rather than the path, so the check applies to the very file that was
  // opened.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    why = S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "not a regular file";
    ::close(fd);
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

namespace {

// A regular file read through a stream up to a bound, ending early when a
// quit request is pending: every long walk through a file stops for it.
struct Bounded {
  bool open = false;
  int fd = -1;
  // at is the position in the file, not a total of bytes read, so rewinding makes the whole bound
  // readable again.
  size_t bound = 0, at = 0;
};
// Not on the heap: a program that ends with a stream open (a quit in the
// reader) leaves nothing behind. A screen has one open at a time.
Bounded g_streams[4];

ssize_t bounded_read(void* cookie, char* buf, size_t size) {
  Bounded& b = *static_cast<Bounded*>(cookie);
  // Returning 0 looks like the end of the file to stdio, so a reader stopped by a quit sees a
  // short file, not an error.
  if (b.at >= b.bound || quit_pending()) return 0;
  ssize_t r;
  do r = ::read(b.fd, buf, std::min(size, b.bound - b.at));
  while (r < 0 && errno == EINTR);
  if (r > 0) b.at += size_t(r);
  return r;
}

// The offset type differs between C libraries.
template <class Off>
int bounded_seek(void* cookie, Off* pos, int whence) {
  Bounded& b = *static_cast<Bounded*>(cookie);
  off_t to = ::lseek(b.fd, off_t(*pos), whence);
  if (to < 0) return -1;
  b.at = size_t(to);
  *pos = Off(to);
  return 0;
}

int bounded_close(void* cookie) {
  Bounded& b = *static_cast<Bounded*>(cookie);
  b.open = false;
  return ::close(b.fd);
}

}  // namespace

std::FILE* open_text(const char* path, size_t bound, std::string& why) {
  Bounded* b = std::find_if(std::begin(g_streams), std::end(g_streams), [](const Bounded& s) { return !s.open; });
  if (b == std::end(g_streams)) {
    why = std::strerror(EMFILE);
    return nullptr;
  }
  // The slot is marked open only after this succeeds, so a refused file leaves it free.
  const int fd = open_regular(path, why);
  if (fd < 0) return nullptr;
  *b = Bounded{true, fd, bound, 0};
  cookie_io_functions_t io{};
  io.read = bounded_read;
  io.seek = bounded_seek;
  io.close = bounded_close;
  std::FILE* f = fopencookie(b, "rb", io);
  if (!f) {
    // The reason is taken before bounded_close, whose close call could change errno.
    why = std::strerror(errno);
    bounded_close(b);
  }
  return f;
}

uint32_t coreleft() {
  long long c = machine().options.coreleft;
  return c < 0 ? 400000u : static_cast<uint32_t>(c);
}

namespace {

// Draws one character of a fatal message as a text console over graphics.
void console_put(platform::Machine& m, unsigned char ch) {
  platform::Display& d = *m.display;
  int cols = d.width() / 8, rows = d.height() / 16;
  if (ch == '\n') {
    m.console_col = 0;
    // Past the last row, writing goes on at the top; nothing scrolls.
    m.console_row = (m.console_row + 1) % rows;
    return;
  }
  if (ch == '\r') {
    m.console_col = 0;
    return;
  }
  // Wrapping waits for the next character, so a newline after an exactly full line moves down one
  // row, not two.
  if (m.console_col >= cols) {
    m.console_col = 0;
    m.console_row = (m.console_row + 1) % rows;
  }
  int x = m.console_col * 8, y = m.console_row * 16;
  for (int r = 0; r < 16; ++r) {
    // Each character has 16 font bytes, one per row, with the top bit leftmost; character 65
    // starts at byte 1040.
    uint8_t g = m.console_font[ch * 16 + r];
    for (int b = 0; b < 8; ++b) d.set_pixel_all_planes(x + b, y + r, (g & (0x80 >> b)) ? 15 : 0);
  }
  d.text().note(y, platform::TextCell{x, 8, 16, 15, 0, 1, {ch}});
  ++m.console_col;
}

int vprintf(const char* fmt, va_list ap) {
  char buf[1024];
  int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
  if (n < 0) return n;
  // vsnprintf returns the full length even when it cuts the text: a 2000-byte message shows 1023
  // bytes, yet 2000 is returned.
  size_t len = std::min<size_t>(n, sizeof buf - 1);
  std::fwrite(buf, 1, len, stdout);
  std::fflush(stdout);
  platform::Machine& m = machine();
  if (m.graphics && !m.console_font.empty()) {
    for (size_t i = 0; i < len; ++i) console_put(m, static_cast<unsigned char>(buf[i]));
    m.message_on_screen = true;
  }
  return n;
}

void (*g_on_fatal)() = nullptr;

// The handler may end in a fatal message of its own; it runs once.
[[noreturn]] void end_fatally() {
  if (void (*handler)() = g_on_fatal) {
    g_on_fatal = nullptr;
    handler();
  }
  // Inside this namespace this is dos::exit, so the front end is finished before the process ends.
  exit(1);
}

}  // namespace

int printf(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int n = vprintf(fmt, ap);
  va_end(ap);
  return n;
}

void on_fatal(void (*handler)()) { g_on_fatal = handler; }

void fatal(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  vprintf(fmt, ap);
  va_end(ap);
  end_fatally();
}

void fatal_file(const char* file, const std::string& why, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  vprintf(fmt, ap);
  va_end(ap);
  std::fprintf(stderr, "tutor: %s: %s\n", file, why.c_str());
  end_fatally();
}

void exit(int status) {
  bool written = platform::end_of_run(machine().message_on_screen);
  // If the end of the run reports failure, even a status of 0 becomes 1.
  std::exit(written ? status : 1);
}

}  // namespace dos

namespace platform {

void request_quit() {
  // With no handler to take the request the program ends here; otherwise this returns and the next
  // key wait acts on the flag.
  if (!dos::g_on_quit) dos::exit(0);
  dos::g_quit = 1;
}

bool quit_requested() { return dos::g_quit != 0; }

void keep() {
  if (dos::g_on_keep) dos::g_on_keep();
}

}  // namespace platform
