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
  StartGraphics();
}

}  // namespace

void start(const std::string& display, const std::string& keys) { start_machine(display, true, keys); }
void start_window(const std::string& display) { start_machine(display, false, ""); }

namespace {

class Presenting final : public platform::Host {
 public:
  explicit Presenting(std::unique_ptr<platform::Host> inner) : inner_(std::move(inner)) {}
  void present() override {
    platform::Display& d = *platform::machine().display;
    pixels_.resize(size_t(d.width()) * d.height());
    for (const platform::Display::Rows& rows : d.take_dirty())
      d.argb_rows(rows.first, rows.last, pixels_.data() + size_t(rows.first) * d.width());
  }
  int key(bool wait, bool take) override { return inner_->key(wait, take); }
  void tone(unsigned frequency, unsigned units) override { inner_->tone(frequency, units); }
  void silence(unsigned units) override { inner_->silence(units); }
  void bell() override { inner_->bell(); }
  void clock(int& seconds, int& hundredths) override { inner_->clock(seconds, hundredths); }
  void finish(bool message_on_screen) override { inner_->finish(message_on_screen); }

 private:
  std::unique_ptr<platform::Host> inner_;
  std::vector<uint32_t> pixels_;
};

}  // namespace

void present_as_window() {
  platform::Machine& m = platform::machine();
  m.host = std::make_unique<Presenting>(std::move(m.host));
  m.display->text().keep = false;
  m.display->text().clear();
}

}  // namespace tutor_env
