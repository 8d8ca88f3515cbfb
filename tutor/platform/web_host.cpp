// The browser front end, over the page's half in web/page.js: the canvas,
// browser keys and Web Audio. A key wait suspends the program (Asyncify)
// until the page's promise settles; nothing polls. Tones play while the
// program goes on.
#include <emscripten.h>

#include <vector>

#include "machine.h"

// Rows first .. first + rows - 1 of a width x height picture, RGBA bytes.
EM_JS(void, zlv_page_show, (const void* rgba, int width, int height, int first, int rows),
      { zlvPage.show(HEAPU8.subarray(rgba, rgba + width * rows * 4), width, height, first, rows); });
EM_JS(int, zlv_page_key, (int take), { return zlvPage.key(take); });
EM_ASYNC_JS(int, zlv_page_wait_key, (int take), { return await zlvPage.waitKey(take); });
EM_JS(void, zlv_page_tone, (unsigned frequency, unsigned ms), { zlvPage.tone(frequency, ms); });
EM_JS(void, zlv_page_bell, (), { zlvPage.bell(); });
EM_JS(int, zlv_page_argument_count, (), { return arguments_.length; });
EM_JS(char*, zlv_page_argument, (int i), { return allocateUTF8(arguments_[i]); });
EM_JS(void, zlv_page_finish, (int message_on_screen), { zlvPage.finish(message_on_screen); });

namespace platform {

namespace {

class WebHost final : public Host {
 public:
  // The rows changed since the last present, as RGBA for putImageData.
  void present() override {
    Display& d = *machine().display;
    std::vector<Display::Rows> runs = d.take_dirty();
    if (!shown_) runs = {{0, d.height() - 1}};
    shown_ = true;
    for (const Display::Rows& rows : runs) {
      const int w = d.width(), n = rows.last - rows.first + 1;
      band_.resize(size_t(w) * n);
      d.argb_rows(rows.first, rows.last, band_.data());
      for (uint32_t& p : band_) p = (p & 0xFF00FF00u) | (p >> 16 & 0xFFu) | (p & 0xFFu) << 16;  // to R, G, B, A
      zlv_page_show(band_.data(), w, d.height(), rows.first, n);
    }
  }

  int key(bool wait, bool take) override {
    int k = zlv_page_key(take);
    return k >= 0 || !wait ? k : zlv_page_wait_key(take);
  }

  void tone(unsigned frequency, unsigned units) override { zlv_page_tone(frequency, units); }
  void silence(unsigned units) override { zlv_page_tone(0, units); }
  void bell() override { zlv_page_bell(); }

  void clock(int& seconds_of_day, int& hundredths) override { local_clock(seconds_of_day, hundredths); }

  void finish(bool message_on_screen) override {
    present();
    zlv_page_finish(message_on_screen);
  }

 private:
  bool shown_ = false;
  std::vector<uint32_t> band_;
};

}  // namespace

std::vector<char*> page_arguments() {
  std::vector<char*> args = {const_cast<char*>("tutor")};
  for (int i = 0; i < zlv_page_argument_count(); ++i) args.push_back(zlv_page_argument(i));
  return args;
}

// Without libpng: a headless screenshot is the native program's work.
bool write_png(const std::string&) { return false; }

std::unique_ptr<Host> make_window_host(const Options&) { return std::make_unique<WebHost>(); }

}  // namespace platform
