// What the program entry, the front ends and the tests see of the emulated
// machine: start-up options (set from the command line, tutor/command_line.h), the text-cell log behind the screen-text dump,
// and read access to what the display shows.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// The installed data directory: ZLV_DATA_FROM_BIN (set by the build from the
// install layout) taken from the directory of the running program, so that
// any prefix, a staged install and an unpacked package all find their own
// data; "" when the program's own path is unknown.
std::string installed_data_dir();

struct Options {
  bool headless = false;
  std::string display = "vga";      // vga|ega|cga|hercules|N (BGI driver number)
  std::string keys;                 // headless key script (see --help)
  std::string keys_file;            // or the file it is read from, as keys are asked for
  std::string screenshot;           // PNG written at the end
  std::string dump_text;            // screen-text dump written at the end
  std::string sound_log;            // one line per tone and bell
  bool fullscreen = false;          // the window starts in full screen
  int scale = 0;                    // the window's multiple of the picture; 0: the largest that fits
  int clock_seconds = 8 * 3600;     // virtual clock start, seconds after midnight
  long long coreleft = -1;          // what coreleft() reports; -1: plenty
  std::string data_dir = installed_data_dir();   // last place data files are looked for
};

// Whether `display` names an adapter: vga, ega, cga, hercules or a
// graphics driver number.
bool is_display(const std::string& display);
// Checks a key script, the --keys text or the --keys-file named, without
// keeping it: 0; 2 with a message naming the bad token; 1 with one naming
// the file when it cannot be read (or passes 64 MB).
int check_key_script(const std::string& keys, const std::string& keys_file, std::string& error);
#ifdef __EMSCRIPTEN__
// The program's arguments as the browser's page gives them, argv[0] first.
std::vector<char*> page_arguments();
// What the learning record wrote (JSON), for the page: a class's server
// keeps the record too.
void page_recorded(const std::string& json);
#endif
// Sets the machine up; call before anything is drawn. Tests call it again
// to start afresh (display memory, key queue, clock, logs, text cells).
void configure(const Options& options);
const Options& options();

// Headless: append more keys to the script (same syntax as --keys).
void push_keys(const std::string& script);

// The text renderer reports every cell it draws so that the screen-text dump
// can say what a learner would read (kept only in runs that can be asked
// for a dump). `bytes` is the cell's character: one byte (half-width) or a
// GB 2312 pair (full-width, two columns).
void note_text_cell(int pixel_x, int pixel_y, int columns, int color, int background,
                    const uint8_t* bytes, int nbytes);
// The 8x16 glyphs of the console font (256 x 16 bytes) used to show fatal
// messages over the graphics; the font store hands them over once loaded.
void set_console_font(const uint8_t* glyphs);

// What the screen shows now.
int screen_width();
int screen_height();
int pixel(int x, int y);           // colour index 0..15 (two-colour displays: 0 or 15)
std::string text_dump();           // the screen-text dump format
std::vector<uint8_t> rgb_frame();  // width*height*3 bytes
bool write_png(const std::string& path);
std::string sound_log_text();      // the lines logged so far

}  // namespace platform
