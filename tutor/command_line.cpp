// The tutor's command line: its options, the machine they set up, and the
// --help text (which also says where the program finds its files).
#include "command_line.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#ifndef ZLV_DATA_FROM_BIN
#define ZLV_DATA_FROM_BIN ""   // a build without an install layout
#endif

namespace command_line {

namespace {

bool parse_clock(const std::string& s, int& seconds) {
  int h, m, sec;
  char tail;
  if (std::sscanf(s.c_str(), "%2d:%2d:%2d%c", &h, &m, &sec, &tail) != 3) return false;
  if (s.size() != 8 || h < 0 || h > 23 || m < 0 || m > 59 || sec < 0 || sec > 59) return false;
  seconds = h * 3600 + m * 60 + sec;
  return true;
}

}  // namespace

const char* help() {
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
      "  --keys-file FILE   headless: the key script read from FILE (at most 64 MB);\n"
      "                     line breaks in it are ignored. A file is checked whole\n"
      "                     before the run; a pipe, FIFO or terminal (/dev/stdin) is\n"
      "                     read only as the program asks for keys\n"
      "  --clock HH:MM:SS   headless: start of the virtual clock (default 08:00:00);\n"
      "                     it moves only by <wait:S>, hundredths are always 0\n"
      "  --screenshot FILE  when the program ends, write the screen as a PNG, one\n"
      "                     pixel per display pixel\n"
      "  --dump-text FILE   when the program ends, write the screen text (below)\n"
      "  --sound-log FILE   when the program ends, write one line per tone\n"
      "                     (\"tone FREQUENCY UNITS\", a unit is 1 ms) and per bell (\"bell\");\n"
      "                     only then are they kept\n"
      "  --coreleft BYTES   free memory the program is told it has (default 400000)\n"
      "  --fullscreen       the window starts in full screen\n"
      "  --scale N          the window shows the picture N times its size (1 to 16);\n"
      "                     by default the largest whole multiple that fits the\n"
      "                     desktop's usable area\n"
      "  --help             this text\n"
      "  --version          the version\n"
      "  --report [NAME]    print the learning record of every learner, or of the one\n"
      "                     named: the runs of each activity and the 20 weakest\n"
      "                     characters with their codes and elements, in UTF-8;\n"
      "                     opens no window and only reads record.db (a lone\n"
      "                     option)\n"
      "  --report-csv FILE  write every run of the learning record to FILE as a\n"
      "                     UTF-8 CSV file for a spreadsheet (a lone option)\n"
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
      "learner's files user.tst and lfb.tmp are kept in the working directory, and\n"
      "so is the learning record record.db (an SQLite database: every finished\n"
      "drill and test, and each learner's counts for every item asked for). A\n"
      "record.db that is damaged, not a learning record or from a newer tutor is\n"
      "said so and left as it is; the tutor then goes on without a record.\n"
      "A data file must be a regular file (a FIFO or a device is refused); of\n"
      "help.hlp, testtext.txt and lfb.tmp the first 16 MB are read, and a user.tst\n"
      "of more than 8 MB (270,600 learners) is refused as too large for memory.\n"
      "Saving keeps a better score that another tutor saved for the same learner,\n"
      "except one reset here. The leaderboard is written to a new file beside\n"
      "lfb.tmp and renamed over it.\n"
      "\n"
      "The window shows the display as a 4:3 picture in whole multiples, centred on\n"
      "black; F11 switches between full screen and a window. Letters are typed as\n"
      "the keyboard layout marks the keys (on a German layout the key marked Z types\n"
      "z), Shift and Caps Lock giving capitals, and so is \"/\" where the layout has\n"
      "it without Shift; every other key is read by its place on a US keyboard\n"
      "(digits, punctuation, Space, Enter, Backspace, Esc, Tab, the arrows, PgUp,\n"
      "PgDn, Home, End, Ins, Del, F1 to F10, the keypad).\n"
      "\n"
      "The window needs the SDL2 library, loaded only then, and a display: SDL's\n"
      "offscreen and dummy video drivers are used only when SDL_VIDEODRIVER names\n"
      "them, and without a display the tutor says so and ends with status 2. SDL's\n"
      "software renderer draws the window; the environment variable\n"
      "SDL_RENDER_DRIVER (for example opengl) picks another.\n"
      "\n"
      "Exit status: 0 normal end; 1 after a fatal message (missing or damaged data\n"
      "file, no memory) or when a screenshot, text dump or sound log asked for cannot\n"
      "be written (said on standard error; a failed <shot:F> or <text:F> ends the run);\n"
      "1 also when the key file cannot be read; 2 bad command line or key script, or\n"
      "no window can be opened;\n"
      "3 key script exhausted.\n";
}

int parse(int argc, char** argv, platform::Options& out) {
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
    if (flag("--help") || flag("--version") || flag("--headless") || flag("--fullscreen")) {
      if (has_value) return fail("option " + arg + " takes no value");
      if (flag("--help")) return std::fputs(help(), stdout), 0;
      if (flag("--version")) return std::puts("tutor " ZLV_VERSION), 0;
      (flag("--headless") ? out.headless : out.fullscreen) = true;
      continue;
    }
    static const char* const with_value[] = {"--display", "--keys", "--keys-file", "--clock",
                                             "--screenshot", "--dump-text", "--sound-log",
                                             "--coreleft", "--scale"};
    bool known = false;
    for (const char* name : with_value) known = known || flag(name);
    if (!known) return fail("unknown option " + arg);
    if (!has_value) {
      if (i + 1 >= argc) return fail("option " + arg + " needs a value");
      value = argv[++i];
    }
    if (flag("--display")) {
      if (!platform::is_display(value)) return fail("unknown display " + value);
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
    } else if (flag("--scale")) {
      if (value.size() > 2 || value.find_first_not_of("0123456789") != std::string::npos ||
          std::atoi(value.c_str()) < 1 || std::atoi(value.c_str()) > 16)
        return fail("bad scale " + value + ", want 1 to 16");
      out.scale = std::atoi(value.c_str());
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
  if (int status = platform::check_key_script(out.keys, out.keys_file, error)) {
    if (status == 2) return fail(error);
    std::fprintf(stderr, "tutor: %s\n", error.c_str());
    return status;
  }
  return -1;
}

}  // namespace command_line
