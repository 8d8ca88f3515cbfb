/*
 * Puts the data directory on PATH before main, then starts the tutor's machine for tests and
 * changes how its front end behaves. The starting functions share one path through start_machine.
 * The other two functions put a new host around the one the machine holds at that moment, so they
 * belong after a start.
 */
#include "tutor_env.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/host.h"
#include "platform/machine.h"
#include "screen.h"

// Runs before the font store's constructor, as the program's own
// command-line hook does.
__attribute__((constructor(101))) static void tutor_env_path() {
  // Priority 101 runs ahead of constructors that have no priority, so this uses nothing but locals
  // and the C library. Without an old PATH no colon is added, since an empty entry would mean the
  // current directory.
  std::string path = ZLV_DATA_DIR;
  if (const char* old = std::getenv("PATH")) path += std::string(":") + old;
  setenv("PATH", path.c_str(), 1);
}

namespace tutor_env {

namespace {

void start_machine(const std::string& display, bool headless, const std::string& keys) {
  platform::Options o;
  o.headless = headless;
  o.display = display;
  o.keys = keys;
  platform::configure(o);
  platform::machine().keep_sound = true;   // for sound_log_text()
  StartGraphics();
}

}  // namespace

void start(const std::string& display, const std::string& keys) { start_machine(display, true, keys); }
void start_window(const std::string& display) { start_machine(display, false, ""); }

namespace {

// A front end over the machine's own: it does the work but what a subclass
// overrides.
class Wrapped : public platform::Host {
 public:
  explicit Wrapped(std::unique_ptr<platform::Host> inner) : inner_(std::move(inner)) {}
  void present() override { inner_->present(); }
  int key(bool wait, bool take) override { return inner_->key(wait, take); }
  void tone(unsigned frequency, unsigned units) override { inner_->tone(frequency, units); }
  void silence(unsigned units) override { inner_->silence(units); }
  void bell() override { inner_->bell(); }
  void clock(int& seconds, int& hundredths) override { inner_->clock(seconds, hundredths); }
  void date(int& year, int& month, int& day) override { inner_->date(year, month, day); }
  void finish(bool message_on_screen) override { inner_->finish(message_on_screen); }
  void poll() override { inner_->poll(); }

 private:
  std::unique_ptr<platform::Host> inner_;
};

// The old host moves into the new front end before that takes its place in the machine, so it
// stays alive inside. Wrapping twice stacks the layers, the latest outermost.
template <class Front>
void wrap() {
  platform::Machine& m = platform::machine();
  m.host = std::make_unique<Front>(std::move(m.host));
}

class Presenting final : public Wrapped {
 public:
  using Wrapped::Wrapped;
  // Does not pass the call on to the wrapped host. The buffer covers the whole display and is kept
  // between calls, but only dirty rows are converted, each at its own place: row 10 of a 640-pixel
  // display starts at pixel 6400.
  void present() override {
    platform::Display& d = *platform::machine().display;
    pixels_.resize(size_t(d.width()) * d.height());
    for (const platform::Display::Rows& rows : d.take_dirty())
      d.argb_rows(rows.first, rows.last, pixels_.data() + size_t(rows.first) * d.width());
  }

 private:
  std::vector<uint32_t> pixels_;
};

class ClosedWindow final : public Wrapped {
 public:
  using Wrapped::Wrapped;
  // Asks to quit at each poll, without reaching the wrapped host's poll; its other calls still go
  // through.
  void poll() override { platform::request_quit(); }
};

}  // namespace

void present_as_window() {
  wrap<Presenting>();
  platform::Machine& m = platform::machine();
  m.display->text().keep = false;
  m.display->text().clear();
}

void close_window_while_busy() { wrap<ClosedWindow>(); }

}  // namespace tutor_env
