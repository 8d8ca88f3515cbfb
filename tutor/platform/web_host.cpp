// The browser front end, over the page's half in web/page.js: the canvas,
// browser keys and Web Audio. A key wait suspends the program (Asyncify)
// until the page's promise settles; nothing polls. Tones play while the
// program goes on.
#include <emscripten.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "machine.h"

// Rows first .. first + rows - 1 of a width x height picture, RGBA bytes, of
// a display of display_rows rows.
EM_JS(void, zlv_page_show, (const void* rgba, int width, int height, int first, int rows, int display_rows), {
  zlvPage.show(HEAPU8.subarray(rgba, rgba + width * rows * 4), width, height, first, rows, display_rows);
});
EM_JS(int, zlv_page_key, (int take), { return zlvPage.key(take); });
EM_ASYNC_JS(int, zlv_page_wait_key, (int take), { return await zlvPage.waitKey(take); });
EM_JS(void, zlv_page_tone, (unsigned frequency, unsigned ms), { zlvPage.tone(frequency, ms); });
EM_JS(void, zlv_page_bell, (), { zlvPage.bell(); });
EM_JS(int, zlv_page_argument_count, (), { return arguments_.length; });
EM_JS(char*, zlv_page_argument, (int i), { return allocateUTF8(arguments_[i]); });
EM_JS(void, zlv_page_finish, (int message_on_screen), { zlvPage.finish(message_on_screen); });
EM_JS(void, zlv_page_recorded, (const char* json, int length), { zlvPage.recorded(UTF8ToString(json, length)); });
// The page runs the work (zlv_page_update_work) inside its store's step.
EM_ASYNC_JS(void, zlv_page_update_file, (const char* name), {
  await zlvFiles.update(UTF8ToString(name), () => _zlv_page_update_work());
});

namespace {
const std::function<void()>* g_update_work = nullptr;
}

// Called by the page while the program waits in zlv_page_update_file; the
// work never waits itself.
extern "C" EMSCRIPTEN_KEEPALIVE void zlv_page_update_work() {
  if (g_update_work) (*g_update_work)();
}

namespace platform {

namespace {

class WebHost final : public Host {
 public:
  // The rows changed since the last present, as RGBA for putImageData, in
  // the 4:3 picture the window shows too: each display row stands in the
  // picture rows that show it, so that the page scales it by whole device
  // pixels.
  void present() override {
    Display& d = *machine().display;
    std::vector<Display::Rows> runs = d.take_dirty();
    if (!shown_) runs = {{0, d.height() - 1}};
    shown_ = true;
    const int w = d.width(), h = d.height(), pic_h = w * 3 / 4;
    for (const Display::Rows& rows : runs) {
      const int t0 = ceil_div(rows.first * pic_h, h), t1 = ceil_div((rows.last + 1) * pic_h, h) - 1;
      band_.resize(size_t(w) * (t1 - t0 + 1));
      for (int y = rows.first, t = t0; y <= rows.last; ++y) {
        uint32_t* first = &band_[size_t(t - t0) * w];
        d.argb_rows(y, y, first);
        for (uint32_t* p = first; p < first + w; ++p)
          *p = (*p & 0xFF00FF00u) | (*p >> 16 & 0xFFu) | (*p & 0xFFu) << 16;  // to R, G, B, A
        for (++t; t <= t1 && t * h / pic_h == y; ++t) std::copy(first, first + w, &band_[size_t(t - t0) * w]);
      }
      zlv_page_show(band_.data(), w, pic_h, t0, t1 - t0 + 1, h);
    }
  }

  // The page may be closed while the program waits: what must not be lost
  // is kept first.
  int key(bool wait, bool take) override {
    int k = zlv_page_key(take);
    if (k >= 0 || !wait) return k;
    keep();
    return zlv_page_wait_key(take);
  }

  void tone(unsigned frequency, unsigned units) override { zlv_page_tone(frequency, units); }
  void silence(unsigned units) override { tone(0, units); }
  void bell() override { zlv_page_bell(); }

  void clock(int& seconds_of_day, int& hundredths) override { local_clock(seconds_of_day, hundredths); }

  void update_file(const char* name, const std::function<void()>& work) override {
    g_update_work = &work;
    zlv_page_update_file(name);
    g_update_work = nullptr;
  }

  void finish(bool message_on_screen) override {
    present();
    zlv_page_finish(message_on_screen);
  }

 private:
  static int ceil_div(int a, int b) { return (a + b - 1) / b; }

  bool shown_ = false;
  std::vector<uint32_t> band_;
};

}  // namespace

std::vector<char*> page_arguments() {
  std::vector<char*> args = {const_cast<char*>("tutor")};
  for (int i = 0; i < zlv_page_argument_count(); ++i) args.push_back(zlv_page_argument(i));
  return args;
}

void page_recorded(const std::string& json) { zlv_page_recorded(json.data(), int(json.size())); }

// Without libpng: a headless screenshot is the native program's work.
bool write_png(const std::string&) { return false; }

std::unique_ptr<Host> make_window_host(const Options&) { return std::make_unique<WebHost>(); }

}  // namespace platform
