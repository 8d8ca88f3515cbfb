// The window front end: the only file that knows SDL. SDL is loaded when a
// window opens, so a headless run never maps it nor the audio and display
// libraries it pulls in.
#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "machine.h"

namespace platform {

namespace {

// The SDL functions used here, called through pointers taken from the
// library at run time.
#define ZLV_SDL_FUNCTIONS(X)                                                                            \
  X(SDL_InitSubSystem) X(SDL_Quit) X(SDL_GetError) X(SDL_SetHint) X(SDL_CreateWindow)                  \
  X(SDL_DestroyWindow) X(SDL_SetWindowMinimumSize) X(SDL_StopTextInput) X(SDL_CreateRenderer)         \
  X(SDL_DestroyRenderer) X(SDL_GetRendererInfo) X(SDL_GetRendererOutputSize) X(SDL_CreateTexture)     \
  X(SDL_DestroyTexture) X(SDL_LockTexture) X(SDL_UnlockTexture) X(SDL_SetRenderDrawColor)             \
  X(SDL_RenderClear) X(SDL_RenderCopy) X(SDL_RenderPresent) X(SDL_PollEvent) X(SDL_WaitEventTimeout)  \
  X(SDL_GetTicks) X(SDL_Delay) X(SDL_OpenAudioDevice) X(SDL_CloseAudioDevice) X(SDL_PauseAudioDevice) \
  X(SDL_QueueAudio)

struct Sdl {
#define ZLV_SDL_POINTER(f) decltype(&::f) f = nullptr;
  ZLV_SDL_FUNCTIONS(ZLV_SDL_POINTER)
#undef ZLV_SDL_POINTER
};

constexpr const char* kSdlLibrary = "libSDL2-2.0.so.0";

// SDL, loaded on first use; a program without it stops with a message.
const Sdl& sdl() {
  static Sdl lib;
  static bool loaded = false;
  if (loaded) return lib;
  std::string why;
  if (void* so = dlopen(kSdlLibrary, RTLD_NOW | RTLD_LOCAL)) {
#define ZLV_SDL_LOAD(f) \
  if (why.empty() && !(lib.f = reinterpret_cast<decltype(lib.f)>(dlsym(so, #f)))) why = "it has no " #f;
    ZLV_SDL_FUNCTIONS(ZLV_SDL_LOAD)
#undef ZLV_SDL_LOAD
  } else {
    why = dlerror();
  }
  if (!why.empty()) {
    std::fprintf(stderr, "tutor: cannot open a window without the SDL2 library %s: %s (install it, or use --headless)\n",
                 kSdlLibrary, why.c_str());
    std::exit(2);
  }
  loaded = true;
  return lib;
}

// US layout, without and with Shift, by scan code: the host's keyboard
// layout and input method must not change what the learner types.
int printable(SDL_Scancode sc, bool shift, bool caps) {
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) {
    int c = 'a' + (sc - SDL_SCANCODE_A);
    return shift != caps ? c - 'a' + 'A' : c;
  }
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_0) {
    int i = sc - SDL_SCANCODE_1;
    return shift ? "!@#$%^&*()"[i] : "1234567890"[i];
  }
  struct P { SDL_Scancode sc; char plain, shifted; };
  static const P punct[] = {
      {SDL_SCANCODE_MINUS, '-', '_'},      {SDL_SCANCODE_EQUALS, '=', '+'},
      {SDL_SCANCODE_LEFTBRACKET, '[', '{'}, {SDL_SCANCODE_RIGHTBRACKET, ']', '}'},
      {SDL_SCANCODE_BACKSLASH, '\\', '|'}, {SDL_SCANCODE_SEMICOLON, ';', ':'},
      {SDL_SCANCODE_APOSTROPHE, '\'', '"'}, {SDL_SCANCODE_GRAVE, '`', '~'},
      {SDL_SCANCODE_COMMA, ',', '<'},      {SDL_SCANCODE_PERIOD, '.', '>'},
      {SDL_SCANCODE_SLASH, '/', '?'},      {SDL_SCANCODE_SPACE, ' ', ' '},
      {SDL_SCANCODE_KP_PLUS, '+', '+'},    {SDL_SCANCODE_KP_MINUS, '-', '-'},
      {SDL_SCANCODE_KP_MULTIPLY, '*', '*'}, {SDL_SCANCODE_KP_DIVIDE, '/', '/'},
  };
  for (const P& p : punct)
    if (p.sc == sc) return shift ? p.shifted : p.plain;
  return -1;
}

int translate(const SDL_Keysym& k) {
  bool shift = k.mod & KMOD_SHIFT, caps = k.mod & KMOD_CAPS, ctrl = k.mod & KMOD_CTRL;
  bool num = k.mod & KMOD_NUM;
  SDL_Scancode sc = k.scancode;
  if (ctrl && sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return 1 + (sc - SDL_SCANCODE_A);
  if (k.mod & KMOD_ALT) return -1;
  if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F10) return KEY_F1 + (sc - SDL_SCANCODE_F1);
  if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_0) {
    static const int digit[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9', '0'};
    static const int cursor[] = {KEY_END, KEY_DOWN, KEY_PGDN, KEY_LEFT, -1, KEY_RIGHT, KEY_HOME, KEY_UP, KEY_PGUP, KEY_INS};
    int i = sc - SDL_SCANCODE_KP_1;
    if (num) return digit[i];
    return cursor[i];
  }
  switch (sc) {
    case SDL_SCANCODE_ESCAPE: return KEY_ESC;
    case SDL_SCANCODE_RETURN: case SDL_SCANCODE_KP_ENTER: return KEY_ENTER;
    case SDL_SCANCODE_BACKSPACE: return KEY_BS;
    case SDL_SCANCODE_TAB: return KEY_TAB;
    case SDL_SCANCODE_UP: return KEY_UP;
    case SDL_SCANCODE_DOWN: return KEY_DOWN;
    case SDL_SCANCODE_LEFT: return KEY_LEFT;
    case SDL_SCANCODE_RIGHT: return KEY_RIGHT;
    case SDL_SCANCODE_PAGEUP: return KEY_PGUP;
    case SDL_SCANCODE_PAGEDOWN: return KEY_PGDN;
    case SDL_SCANCODE_HOME: return KEY_HOME;
    case SDL_SCANCODE_END: return KEY_END;
    case SDL_SCANCODE_INSERT: return KEY_INS;
    case SDL_SCANCODE_DELETE: return KEY_DEL;
    case SDL_SCANCODE_KP_PERIOD: return num ? int('.') : KEY_DEL;
    default: return printable(sc, shift, caps);
  }
}

constexpr int kRate = 44100;
constexpr int kQuitCheckMs = 200;

int ceil_div(int a, int b) { return (a + b - 1) / b; }

class SdlHost final : public Host {
 public:
  ~SdlHost() override { close(); }

  void present() override { show(false); }

  void poll() override {
    SDL_Event e;
    while (sdl().SDL_PollEvent(&e)) handle(e);
  }

  int key(bool wait, bool take) override {
    poll();
    SDL_Event e;
    // A signal does not wake SDL's wait, so it looks up now and then.
    while (wait && keys_.empty() && !quit_requested()) {
      if (sdl().SDL_WaitEventTimeout(&e, kQuitCheckMs)) handle(e);
    }
    if (keys_.empty()) return -1;
    int k = keys_.front();
    if (take) keys_.pop_front();
    return k;
  }

  void tone(unsigned frequency, unsigned units) override {
    queue_square(frequency, units);
    sdl().SDL_Delay(units);
  }

  void silence(unsigned units) override { sdl().SDL_Delay(units); }

  void bell() override { queue_square(880, 80); }

  void clock(int& seconds_of_day, int& hundredths) override { local_clock(seconds_of_day, hundredths); }

  // A fatal message stays readable: until a key, the window's close, a
  // quit signal or 5 s.
  void finish(bool message_on_screen) override {
    if (message_on_screen) {
      show(true);
      Uint32 deadline = sdl().SDL_GetTicks() + 5000;
      SDL_Event e;
      for (;;) {
        int left = static_cast<int>(deadline - sdl().SDL_GetTicks());
        if (left <= 0 || quit_requested()) break;
        if (!sdl().SDL_WaitEventTimeout(&e, std::min(left, kQuitCheckMs))) continue;
        if (e.type == SDL_KEYDOWN || e.type == SDL_QUIT) break;
        if (e.type == SDL_WINDOWEVENT) show(true);
      }
    }
    close();
  }

 private:
  [[noreturn]] void no_window() {
    std::fprintf(stderr, "tutor: cannot open a window: %s (try --headless)\n", sdl().SDL_GetError());
    std::exit(2);
  }

  void open_window() {
    if (window_) return;
    const Sdl& s = sdl();
    if (s.SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) no_window();
    const Display& d = *machine().display;
    pic_w_ = d.width();
    pic_h_ = d.width() * 3 / 4;   // a 4:3 monitor whatever the mode
    s.SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    // The picture is small: SDL's software renderer draws it for a fraction
    // of the memory and threads of a GPU driver (Mesa's software one, without
    // a GPU), straight into the window's frame buffer. SDL_RENDER_DRIVER
    // chooses another one.
    s.SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    s.SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    window_ = s.SDL_CreateWindow("tutor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, pic_w_, pic_h_,
                                 SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (window_) renderer_ = s.SDL_CreateRenderer(window_, -1, 0);
    if (window_ && !renderer_) {
      // A video driver without a frame buffer of its own (pure Wayland)
      // needs a renderer behind the window's surface: let SDL choose.
      s.SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "1");
      s.SDL_SetHint(SDL_HINT_RENDER_DRIVER, "");
      renderer_ = s.SDL_CreateRenderer(window_, -1, 0);
    }
    SDL_RendererInfo info;
    if (renderer_ && s.SDL_GetRendererInfo(renderer_, &info) == 0) software_ = info.flags & SDL_RENDERER_SOFTWARE;
    // The texture is the 4:3 picture: each display row stands in the texture
    // rows that show it, so the window scales it by whole multiples.
    if (renderer_)
      texture_ = s.SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, pic_w_, pic_h_);
    if (!texture_) no_window();
    s.SDL_StopTextInput();
    s.SDL_SetWindowMinimumSize(window_, pic_w_ / 2, pic_h_ / 2);
  }

  // Converts and uploads the display rows changed since the last call (all
  // of them when `all`) and presents. The software renderer keeps the last
  // frame, so at a whole-number scale only the changed bands are copied.
  void show(bool all) {
    open_window();
    const Sdl& s = sdl();
    Display& d = *machine().display;
    const int w = d.width(), h = d.height();
    std::vector<Display::Rows> runs = d.take_dirty();
    if (all) runs = {{0, h - 1}};
    if (runs.empty()) return;
    std::vector<SDL_Rect> bands;   // the texture rows of each run
    for (const Display::Rows& rows : runs) {
      const int t0 = ceil_div(rows.first * pic_h_, h), t1 = ceil_div((rows.last + 1) * pic_h_, h) - 1;
      const SDL_Rect band{0, t0, w, t1 - t0 + 1};
      void* pixels;
      int pitch;
      if (s.SDL_LockTexture(texture_, &band, &pixels, &pitch) != 0) return;
      auto row = [&](int ty) { return reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + size_t(ty - t0) * pitch); };
      for (int y = rows.first, ty = t0; y <= rows.last; ++y) {
        uint32_t* first = row(ty);
        d.argb_rows(y, y, first);
        for (++ty; ty <= t1 && ty * h / pic_h_ == y; ++ty) std::memcpy(row(ty), first, size_t(w) * 4);
      }
      s.SDL_UnlockTexture(texture_);
      bands.push_back(band);
    }

    int ow, oh;
    s.SDL_GetRendererOutputSize(renderer_, &ow, &oh);
    // Whole multiples of the picture, letterboxed; a window smaller than one
    // picture gets it shrunk to fit.
    double f = std::min(double(ow) / pic_w_, double(oh) / pic_h_);
    if (f >= 1) f = std::floor(f);
    SDL_Rect dst;
    dst.w = static_cast<int>(pic_w_ * f);
    dst.h = static_cast<int>(pic_h_ * f);
    dst.x = (ow - dst.w) / 2;
    dst.y = (oh - dst.h) / 2;
    const int k = dst.w / pic_w_;
    const bool moved = std::memcmp(&dst, &shown_at_, sizeof dst) != 0;
    shown_at_ = dst;
    if (all || moved || !software_ || k < 1 || dst.w != k * pic_w_ || dst.h != k * pic_h_) {
      s.SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
      s.SDL_RenderClear(renderer_);
      s.SDL_RenderCopy(renderer_, texture_, nullptr, &dst);
    } else {
      for (const SDL_Rect& band : bands) {
        const SDL_Rect to{dst.x, dst.y + band.y * k, w * k, band.h * k};
        s.SDL_RenderCopy(renderer_, texture_, &band, &to);
      }
    }
    s.SDL_RenderPresent(renderer_);
  }

  void handle(const SDL_Event& e) {
    switch (e.type) {
      case SDL_QUIT:
        request_quit();
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
          show(true);
        break;
      case SDL_KEYDOWN:
        if (int k = translate(e.key.keysym); k > 0) keys_.push_back(k);
        break;
      default: break;
    }
  }

  // Audio comes up on the first tone; without a device the tutor stays silent.
  bool open_audio() {
    if (audio_ || audio_failed_) return audio_ != 0;
    SDL_AudioSpec want{}, got{};
    want.freq = kRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 512;
    if (sdl().SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) audio_ = sdl().SDL_OpenAudioDevice(nullptr, 0, &want, &got, 0);
    if (!audio_) {
      audio_failed_ = true;
      return false;
    }
    sdl().SDL_PauseAudioDevice(audio_, 0);
    return true;
  }

  void queue_square(unsigned frequency, unsigned ms) {
    if (!open_audio() || frequency == 0) return;
    std::vector<int16_t> samples(size_t(kRate) * ms / 1000);
    double step = double(frequency) / kRate;
    for (int16_t& v : samples) {
      v = phase_ < 0.5 ? 6000 : -6000;
      phase_ += step;
      phase_ -= std::floor(phase_);
    }
    sdl().SDL_QueueAudio(audio_, samples.data(), Uint32(samples.size() * sizeof(int16_t)));
  }

  void close() {
    if (!window_ && !audio_) return;
    const Sdl& s = sdl();
    if (audio_) s.SDL_CloseAudioDevice(audio_);
    if (texture_) s.SDL_DestroyTexture(texture_);
    if (renderer_) s.SDL_DestroyRenderer(renderer_);
    if (window_) s.SDL_DestroyWindow(window_);
    audio_ = 0;
    texture_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
    s.SDL_Quit();
  }

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  bool software_ = false;
  SDL_Rect shown_at_{};                // where the last frame went in the window
  int pic_w_ = 0, pic_h_ = 0;          // the 4:3 picture, the texture's size
  std::deque<int> keys_;
  SDL_AudioDeviceID audio_ = 0;
  bool audio_failed_ = false;
  double phase_ = 0;
};

}  // namespace

std::unique_ptr<Host> make_window_host() { return std::make_unique<SdlHost>(); }

}  // namespace platform
