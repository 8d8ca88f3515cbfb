// The browser front end, over the page's half in web/page.js: the canvas,
// browser keys and Web Audio. A key wait or a tone suspends the program
// (Asyncify) until the page's promise settles; nothing polls.
#include <emscripten.h>
#include <sys/time.h>

#include <ctime>
#include <vector>

#include "machine.h"

EM_JS(void, zlv_page_show, (const uint8_t* rgba, int width, int height),
      { zlvPage.show(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height); });
EM_JS(int, zlv_page_key, (int take), { return zlvPage.key(take); });
EM_ASYNC_JS(int, zlv_page_wait_key, (int take), { return await zlvPage.waitKey(take); });
EM_ASYNC_JS(void, zlv_page_tone, (unsigned frequency, unsigned ms), { await zlvPage.tone(frequency, ms); });
EM_JS(void, zlv_page_bell, (), { zlvPage.bell(); });
EM_JS(int, zlv_page_argument_count, (), { return arguments_.length; });
EM_JS(char*, zlv_page_argument, (int i), { return allocateUTF8(arguments_[i]); });
EM_JS(void, zlv_page_finish, (int message_on_screen), { zlvPage.finish(message_on_screen); });

namespace platform {

namespace {

class WebHost final : public Host {
 public:
  int key(bool wait, bool take) override {
    present(false);
    int k = zlv_page_key(take);
    return k >= 0 || !wait ? k : zlv_page_wait_key(take);
  }

  void tone(unsigned frequency, unsigned units) override {
    present(false);
    zlv_page_tone(frequency, units);
  }

  void silence(unsigned units) override { zlv_page_tone(0, units); }
  void bell() override { zlv_page_bell(); }

  void clock(int& seconds_of_day, int& hundredths) override {
    timeval tv;
    gettimeofday(&tv, nullptr);
    std::tm local;
    localtime_r(&tv.tv_sec, &local);
    seconds_of_day = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
    hundredths = static_cast<int>(tv.tv_usec / 10000);
  }

  void finish(bool message_on_screen) override {
    present(true);
    zlv_page_finish(message_on_screen);
  }

 private:
  void present(bool force) {
    const Display& d = *machine().display;
    if (!force && d.generation() == shown_) return;
    shown_ = d.generation();
    const size_t pixels = size_t(d.width()) * d.height();
    rgb_.resize(pixels * 3);
    rgba_.resize(pixels * 4, 255);
    d.rgb(rgb_.data());
    for (size_t i = 0; i < pixels; ++i)
      for (int c = 0; c < 3; ++c) rgba_[i * 4 + c] = rgb_[i * 3 + c];
    zlv_page_show(rgba_.data(), d.width(), d.height());
  }

  uint64_t shown_ = ~uint64_t(0);
  std::vector<uint8_t> rgb_, rgba_;
};

}  // namespace

std::vector<char*> page_arguments() {
  std::vector<char*> args = {const_cast<char*>("tutor")};
  for (int i = 0; i < zlv_page_argument_count(); ++i) args.push_back(zlv_page_argument(i));
  return args;
}

// Without libpng: a headless screenshot is the native program's work.
bool write_png(const std::string&) { return false; }

std::unique_ptr<Host> make_sdl_host() { return std::make_unique<WebHost>(); }

}  // namespace platform
