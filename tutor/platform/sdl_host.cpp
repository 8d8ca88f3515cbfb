// The window front end: the only file that knows SDL.
#include <SDL.h>

#include <sys/time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <vector>

#include "machine.h"

namespace platform {

namespace {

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

class SdlHost final : public Host {
 public:
  ~SdlHost() override { close(); }

  int key(bool wait, bool take) override {
    present(false);
    SDL_Event e;
    while (SDL_PollEvent(&e)) handle(e);
    // A signal does not wake SDL's wait, so it looks up now and then.
    while (wait && keys_.empty() && !quit_requested()) {
      if (SDL_WaitEventTimeout(&e, kQuitCheckMs)) handle(e);
    }
    if (keys_.empty()) return -1;
    int k = keys_.front();
    if (take) keys_.pop_front();
    return k;
  }

  void tone(unsigned frequency, unsigned units) override {
    present(false);
    queue_square(frequency, units);
    SDL_Delay(units);
  }

  void silence(unsigned units) override { SDL_Delay(units); }

  void bell() override { queue_square(880, 80); }

  void clock(int& seconds_of_day, int& hundredths) override {
    timeval tv;
    gettimeofday(&tv, nullptr);
    std::tm local;
    localtime_r(&tv.tv_sec, &local);
    seconds_of_day = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
    hundredths = static_cast<int>(tv.tv_usec / 10000);
  }

  // A fatal message stays readable: until a key, the window's close or 5 s.
  void finish(bool message_on_screen) override {
    if (message_on_screen) {
      present(true);
      Uint32 deadline = SDL_GetTicks() + 5000;
      SDL_Event e;
      for (;;) {
        int left = static_cast<int>(deadline - SDL_GetTicks());
        if (left <= 0 || !SDL_WaitEventTimeout(&e, left)) break;
        if (e.type == SDL_KEYDOWN || e.type == SDL_QUIT) break;
        if (e.type == SDL_WINDOWEVENT) present(true);
      }
    }
    close();
  }

 private:
  void open_window() {
    if (window_) return;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      std::fprintf(stderr, "tutor: cannot open a window: %s (try --headless)\n", SDL_GetError());
      std::exit(2);
    }
    const Display& d = *machine().display;
    base_w_ = d.width();
    base_h_ = d.width() * 3 / 4;   // a 4:3 monitor whatever the mode
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    window_ = SDL_CreateWindow("tutor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, base_w_, base_h_,
                               SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (window_) renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (renderer_)
      texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING,
                                   d.width(), d.height());
    if (!texture_) {
      std::fprintf(stderr, "tutor: cannot open a window: %s (try --headless)\n", SDL_GetError());
      std::exit(2);
    }
    SDL_StopTextInput();
    SDL_SetWindowMinimumSize(window_, base_w_ / 2, base_h_ / 2);
  }

  void present(bool force) {
    open_window();
    const Display& d = *machine().display;
    if (!force && d.generation() == shown_) return;
    shown_ = d.generation();
    frame_.resize(size_t(d.width()) * d.height() * 3);
    d.rgb(frame_.data());
    SDL_UpdateTexture(texture_, nullptr, frame_.data(), d.width() * 3);
    int ow, oh;
    SDL_GetRendererOutputSize(renderer_, &ow, &oh);
    // Whole multiples of the 4:3 picture, letterboxed; a window smaller
    // than one picture gets it shrunk to fit.
    double s = std::min(double(ow) / base_w_, double(oh) / base_h_);
    if (s >= 1) s = std::floor(s);
    SDL_Rect dst;
    dst.w = static_cast<int>(base_w_ * s);
    dst.h = static_cast<int>(base_h_ * s);
    dst.x = (ow - dst.w) / 2;
    dst.y = (oh - dst.h) / 2;
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, &dst);
    SDL_RenderPresent(renderer_);
  }

  void handle(const SDL_Event& e) {
    switch (e.type) {
      case SDL_QUIT:
        request_quit();
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
          present(true);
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
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0)
      audio_ = SDL_OpenAudioDevice(nullptr, 0, &want, &got, 0);
    if (!audio_) {
      audio_failed_ = true;
      return false;
    }
    SDL_PauseAudioDevice(audio_, 0);
    return true;
  }

  void queue_square(unsigned frequency, unsigned ms) {
    if (!open_audio() || frequency == 0) return;
    std::vector<int16_t> samples(size_t(kRate) * ms / 1000);
    double step = double(frequency) / kRate;
    for (int16_t& s : samples) {
      s = phase_ < 0.5 ? 6000 : -6000;
      phase_ += step;
      phase_ -= std::floor(phase_);
    }
    SDL_QueueAudio(audio_, samples.data(), Uint32(samples.size() * sizeof(int16_t)));
  }

  void close() {
    if (audio_) SDL_CloseAudioDevice(audio_);
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    audio_ = 0;
    texture_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
    SDL_Quit();
  }

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  int base_w_ = 0, base_h_ = 0;
  uint64_t shown_ = ~uint64_t(0);
  std::vector<uint8_t> frame_;
  std::deque<int> keys_;
  SDL_AudioDeviceID audio_ = 0;
  bool audio_failed_ = false;
  double phase_ = 0;
};

}  // namespace

std::unique_ptr<Host> make_sdl_host() { return std::make_unique<SdlHost>(); }

}  // namespace platform
