// Inside the emulated machine: the display model, the front-end interface
// and the one machine state the platform operations share. Nothing here
// knows SDL; only sdl_host.cpp does.
#pragma once
#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "adapters.h"
#include "host.h"
#include "keys.h"
#include "text_cells.h"

namespace platform {

// The adapter the --display option names (a name of kAdapters or a driver
// number); nullptr when the text is not one.
const Adapter* adapter_for(const std::string& display);

// The converters of planar display memory to pixels that this CPU runs:
// "scalar" (the browser's), and "ssse3" and "avx2" where it has them. The
// last of them, the fastest, is used unless another is chosen (tests and
// benchmarks); false for a name not among them.
std::vector<std::string> row_converters();
bool use_row_converter(const std::string& name);

// Display memory of one adapter, laid out as the hardware has it.
class Display {
 public:
  explicit Display(const Adapter& a);
  const Adapter& adapter() const { return a_; }
  int width() const { return a_.width; }
  int height() const { return a_.height; }
  bool two_colour() const { return a_.layout != Layout::Planar; }

  void poke(unsigned segment, unsigned offset, uint8_t value);
  // Row r of `values` (`width` bytes each) at offset + r * stride, each byte
  // as poke would write it.
  void poke_rows(unsigned segment, unsigned offset, unsigned stride, int rows, int width, const uint8_t* values);
  uint8_t peek(unsigned segment, unsigned offset) const;
  uint8_t map_mask = 15;

  int pixel(int x, int y) const;                  // 0..15; two-colour: 0 or 15
  // Graphics-library writes: planar ones go through the map mask as on the
  // real card, so drawing before the mask is restored shows the fault.
  void set_pixel(int x, int y, int colour);
  void set_pixel_all_planes(int x, int y, int colour);
  // Pixels x1..x2 of row y (on the screen): colour where `pattern` (bit 7 =
  // x mod 8 == 0) has a bit, colour 0 elsewhere; through the map mask.
  void fill_row(int y, int x1, int x2, uint8_t pattern, int colour);
  void clear();
  // Byte columns col..col+n-1 of pixel row y, as many bytes per column as
  // the display has planes, plane after plane: what a saved screen area
  // holds. put_row writes them back through the map mask, the first and the
  // last column only where `first` and `last` have bits.
  int planes() const { return two_colour() ? 1 : 4; }
  void get_row(int y, int col, int n, uint8_t* out) const;
  void put_row(int y, int col, int n, const uint8_t* in, uint8_t first, uint8_t last);
  // Those columns of pixel rows y..y+rows-1 moved to the rows from `to` on,
  // as get_row of every row and then put_row would move them.
  void move_rows(int y, int to, int rows, int col, int n, uint8_t first, uint8_t last);

  // The pixel rows written since the last call, as runs first..last top
  // down (none when nothing was written), as a front end takes them to show
  // what changed.
  struct Rows {
    int first, last;
  };
  std::vector<Rows> take_dirty();
  // Rows first..last as 0xAARRGGBB pixels, `width` a row, from `out` on.
  void argb_rows(int first, int last, uint32_t* out) const;

  // The text on the screen. Every write above drops the cells it draws
  // over; the renderer notes the cells it draws after the pixels, and a
  // move takes them along.
  TextCells& text() { return text_; }
  const TextCells& text() const { return text_; }

 private:
  // Where the adapter's memory sits: linear address of mem_[0], how many
  // bytes from there are decoded, and the mirror mask.
  struct Window {
    unsigned base, span, wrap;
  };
  static Window window_of(Layout layout);
  uint8_t* byte_at(unsigned linear);
  // Offset of the byte holding pixel (x, y) in its plane or bank.
  unsigned byte_offset(int x, int y) const;
  uint8_t& plane_byte(int plane, int x, int y) { return mem_[plane * 0x10000 + byte_offset(x, y)]; }
  void write_pixel(int x, int y, int colour, uint8_t mask);
  // Notes rows written: of pixel rows, or of the bytes mem_[lo..hi].
  void touch_rows(int first, int last);
  void touch_bytes(unsigned lo, unsigned hi);
  // Drops the text cells under the bytes mem_[lo..hi] of plane 0's layout.
  void forget_bytes(unsigned lo, unsigned hi);
  // The pixels x1..x2 of byte columns col..col+n-1 where `first` (of the
  // first) and `last` (of the last) have bits, as put_row takes them.
  struct Span {
    int x1, x2;
  };
  static Span span(int col, int n, uint8_t first, uint8_t last);

  Adapter a_;
  Window window_;
  std::vector<uint8_t> mem_;
  std::vector<uint64_t> dirty_;   // a bit a pixel row: written since take_dirty
  TextCells text_;
};

void local_date(int& year, int& month, int& day);

// A front end: where the picture goes and where keys, tones and the time
// come from (headless, the SDL window, the browser's canvas). The
// machine calls it from its one thread; it knows nothing of the program.
class Host {
 public:
  virtual ~Host() = default;
  // Shows the display: at least the rows Display::take_dirty() hands out;
  // the whole picture when the front end lost it (expose, resize). Called
  // before each wait for a key, each look for one and each tone.
  virtual void present() = 0;
  // The next key (keys.h), taken off the queue when `take`. With `wait` it
  // blocks, without spinning, until one comes or a quit is requested (then
  // -1); without, -1 when none waits.
  virtual int key(bool wait, bool take) = 0;
  // The speaker sounds `frequency` Hz, or keeps silent, for `units` ms.
  // Tones without a key read between them make one sound, heard in turn; a
  // front end that can plays it while the program goes on (the window, the
  // browser), and a new sound then cuts what is left of the last.
  virtual void tone(unsigned frequency, unsigned units) = 0;
  virtual void silence(unsigned units) = 0;
  // The console bell; returns at once.
  virtual void bell() = 0;
  // Takes in what the front end has to say without waiting (a closed window
  // requests a quit): between key waits, from loops that can run long.
  virtual void poll() {}
  // Local time of day: seconds since midnight and hundredths of a second.
  virtual void clock(int& seconds_of_day, int& hundredths) = 0;
  // Local date: the machine's calendar unless the front end keeps its own.
  virtual void date(int& year, int& month, int& day) { local_date(year, month, day); }
  // Runs `work`, which reads and writes the learner's file `name` at once.
  // On a disk the file's own locks keep other programs out meanwhile; a
  // front end that keeps the file elsewhere runs it on the kept copy in one
  // step that no other copy of the program comes between.
  virtual void update_file(const char* name, const std::function<void()>& work) {
    (void)name;
    work();
  }
  // The program ends. With a fatal message on the screen, the front end
  // lets it be read before it goes.
  virtual void finish(bool message_on_screen) = 0;
};

// The key script of a headless run, read as keys are asked for.
class KeyScript;
// `script` is set to the new host's, which push_keys adds to.
std::unique_ptr<Host> make_headless_host(const Options& options, KeyScript*& script);
std::unique_ptr<Host> make_window_host(const Options& options);

struct Machine {
  Options options;
  std::unique_ptr<Display> display;
  std::unique_ptr<Host> host;
  KeyScript* script = nullptr;   // the headless host's; nullptr in a window
  bool graphics = false;
  // Tones and bells are noted only for --sound-log (and tests that ask).
  bool keep_sound = false;
  std::string sound_log;
  std::vector<uint8_t> console_font;    // 256 x 16, empty until handed over
  int console_row = 0, console_col = 0;
  bool message_on_screen = false;
  bool finished = false;
  bool output_lost = false;     // a requested output could not be written
  // Graphics-library state.
  int colour = 15, fill_pattern = 1, fill_colour = 15;
  // Speaker: timer channel 2 and port 0x61.
  unsigned divisor = 0, divisor_latch = 0;
  bool divisor_high_next = false;
  uint8_t port61 = 0;
  uint8_t sequencer_index = 0;
  int pending_scan = -1;        // second half of an extended key for getch
  uint32_t rand_seed = 1;
};

Machine& machine();
// A front end reports a close of the window; without a quit handler the
// program ends here. While one is set, a key wait should return as soon as
// quit_requested() is true. Safe in a signal handler once a handler is set.
void request_quit();
bool quit_requested();
// A front end that can vanish without notice calls this before it waits:
// the program's keep handler (dos::on_keep), if it set one.
void keep();
// The run ends: the front end's last look (a message on the screen waits
// for a key there), then the end-of-run files. Does its work once; false when
// an output the run was asked for could not be written (the exit status is 1 then).
bool end_of_run(bool message_on_screen);
// Says on standard error that a requested output could not be written (the
// reason is errno's) unless `ok`, and marks the run's outputs incomplete.
void output_written(const std::string& what, const std::string& path, bool ok);
[[noreturn]] void script_exhausted();
bool write_text_dump(const std::string& path);
// The local time of day, for a front end's Host::clock.
void local_clock(int& seconds_of_day, int& hundredths);
void local_date(int& year, int& month, int& day);

}  // namespace platform
