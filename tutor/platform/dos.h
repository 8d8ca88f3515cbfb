// The DOS run time and PC hardware the tutor relies on: display memory and
// ports, console keys, clock, random numbers, path search, free memory, the
// speaker and fatal messages. Everything lives in namespace dos so that none
// of it collides with the C library's functions of the same name.
#pragma once
#include <fcntl.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace dos {

// Display memory, written the way the real adapters take it: segment 0xA000
// (EGA/VGA planes, each write honours the sequencer map mask), 0xB800 (CGA,
// banks at offset 0 and 0x2000), 0xB000 (Hercules, four banks of 0x2000).
void pokeb(unsigned segment, unsigned offset, uint8_t value);
uint8_t peekb(unsigned segment, unsigned offset);   // EGA/VGA: plane 0 (tests use host.h)
// A block of rows in one call, as pokeb would write each byte: row r (the
// next `width` bytes of values) at offset + r * stride.
void pokeb_rows(unsigned segment, unsigned offset, unsigned stride, int rows, int width,
                const uint8_t* values);

// Ports: 0x3C4/0x3C5 sequencer (index 2 = map mask), 0x42/0x43 timer channel 2,
// 0x61 speaker gate.
void outportb(unsigned port, uint8_t value);
uint8_t inportb(unsigned port);
// The EGA/VGA map mask: which planes the display-memory writes reach.
inline void set_map_mask(uint8_t planes) {
  outportb(0x3C4, 2);
  outportb(0x3C5, planes);
}

// Stands in for the busy loop that times a tone: the speaker keeps its state
// for `units` sound units, then control returns.
void sound_wait(unsigned units);
// The console bell (character 7 on the console).
void bell();

// Keyboard. getch waits for a key: 0 then a scan code for extended keys.
int getch();
// bioskey(1): nonzero while a key waits; the key stays queued. Other commands
// are not supported and return 0.
int bioskey(int cmd);
// Blocks until a key waits, without taking it (no busy waiting).
void wait_key();

// Leaving from outside: the window is closed, or SIGTERM or SIGHUP comes.
// Until a handler is set, that ends the program at once. Once one is set,
// the request is taken at the next key wait (getch, wait_key, bioskey) and
// the handler runs there, once; it is meant to end the program.
void on_quit(void (*handler)());
// True while a quit request waits for the handler (the window's close is
// looked for first). A loop that can run long ends early on it, so that the
// next key wait takes the request at once.
bool quit_pending();
// Keeping the learner's work without leaving: a front end whose window can
// vanish without notice (the browser's page) runs this handler before each
// wait for a key or a tone. It must not wait itself.
void on_keep(void (*handler)());

struct time {
  unsigned char ti_min, ti_hour, ti_hund, ti_sec;
};
void gettime(struct time* t);
struct date {
  int da_year;
  char da_day, da_mon;
};
void getdate(struct date* d);

// 15-bit generator: rand() is 0..32767, random(n) = rand()*n/32768.
int rand();
void srand(unsigned seed);
int random(int n);
void randomize();

// Current directory first, then each directory of PATH, then the installed
// data directory (a bare name only); returns a static buffer with the path
// found, or nullptr.
const char* searchpath(const char* name);

// Where to open a read-only data file given by bare name (help.hlp,
// testtext.txt): the name itself when the working directory has it, else
// the copy in the installed data directory, if there is one; else the name.
const char* data_path(const char* name);

// Runs `work`, which reads and writes the file `name` of the working
// directory: in the browser on the copy the page keeps, in one step that
// no other tab comes between (Host::update_file); elsewhere as it is.
void update_file(const char* name, const std::function<void()>& work);

// Files the program reads and writes. A FIFO or a device could hold it for
// ever, so a file is opened without waiting and taken only when it is a
// regular file (one O_CREAT makes is). open_regular gives a descriptor that
// reads and writes as usual, or -1 and `why` (the system's reason, or "not a
// regular file").
int open_regular(const char* path, std::string& why, int flags = O_RDONLY);
// The same as a stream that ends after `bound` bytes, and as soon as a quit
// request is pending; it can be rewound. nullptr and `why` when refused.
std::FILE* open_text(const char* path, size_t bound, std::string& why);
// How much of a sectioned text (help.hlp, testtext.txt, lfb.tmp) is read.
constexpr size_t kTextLimit = size_t(16) << 20;

// Free memory in bytes as the program would see it (settable with --coreleft).
uint32_t coreleft();

// Fatal messages: printf writes to standard output and, while graphics are
// on, also onto the screen; exit finishes the front end (headless output
// files, a last look at the window) and ends the process.
int printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void exit(int status);
// A fatal condition: the message as printf shows it, then the handler of
// on_fatal (once), then exit with status 1.
[[noreturn]] void fatal(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// fatal for a file, the reason beside the message on standard error:
// "tutor: FILE: WHY".
[[noreturn]] void fatal_file(const char* file, const std::string& why, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));
// What must happen before a fatal message ends the program (the learner's
// record is saved); nullptr for nothing.
void on_fatal(void (*handler)());

}  // namespace dos
