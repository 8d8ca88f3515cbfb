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
// Last, so that Xlib's macros (None, Bool, Status...) stay out of the
// headers above; its KeyCode is not ours.
#define KeyCode X11KeyCode
#include <SDL_syswm.h>
#undef KeyCode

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
  X(SDL_GetTicks) X(SDL_OpenAudioDevice) X(SDL_CloseAudioDevice) X(SDL_PauseAudioDevice)              \
  X(SDL_QueueAudio) X(SDL_ClearQueuedAudio) X(SDL_GetCurrentVideoDriver) X(SDL_GetDisplayUsableBounds) \
  X(SDL_GetWindowBordersSize) X(SDL_SetWindowSize)                                                   \
  X(SDL_SetWindowPosition) X(SDL_ShowWindow) X(SDL_SetWindowFullscreen)                              \
  X(SDL_GetWindowWMInfo) X(SDL_EventState)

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

// The code keys, letters and "/", as the keyboard layout marks them (the
// key's symbol), so that the learner types the letters printed on the keys
// as in any input method; a key at a letter's US place whose symbol is no
// code key (a Cyrillic layout) stays that letter. 0 for any other key.
int code_key(const SDL_Keysym& k) {
  if ((k.sym >= SDLK_a && k.sym <= SDLK_z) || k.sym == SDLK_SLASH) return int(k.sym);
  if (k.scancode >= SDL_SCANCODE_A && k.scancode <= SDL_SCANCODE_Z) return 'a' + (k.scancode - SDL_SCANCODE_A);
  return 0;
}

// Every other printable key by its place on a US keyboard, without and with
// Shift.
int printable(SDL_Scancode sc, bool shift) {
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
  const int code = code_key(k);
  if (ctrl && code >= 'a') return 1 + (code - 'a');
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
    default: break;
  }
  if (code >= 'a') return shift != caps ? code - 'a' + 'A' : code;
  if (code == '/') return shift ? '?' : '/';
  return printable(sc, shift);
}

constexpr int kRate = 44100;
constexpr int kQuitCheckMs = 200;
constexpr const char* kTitle = "Zelvan Typing Tutor";
constexpr const char* kClass = "zelvan-tutor";   // the desktop entry's StartupWMClass

int ceil_div(int a, int b) { return (a + b - 1) / b; }

// SDL falls back to drawing nowhere when it finds no display; those drivers
// serve only one who asks for them.
bool unasked_offscreen(const char* driver) {
  if (!driver || (std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0)) return false;
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  if (!asked) return true;
  const std::string list = std::string(",") + asked + ",";
  return list.find(std::string(",") + driver + ",") == std::string::npos;
}

// The X connection of the window, watched so that a window destroyed by
// another client (xkill, a window manager gone wrong) or a connection the
// server closed ends the program as closing the window does. Xlib's own
// handlers would end it at once with status 1.
namespace x11 {

using ErrorHandler = int (*)(::Display*, XErrorEvent*);
using IOErrorHandler = int (*)(::Display*);
using IOErrorExitHandler = void (*)(::Display*, void*);

::Window g_window = 0;
bool g_lost = false;
bool g_recoverable = false;   // the IO error exit handler is ours
ErrorHandler g_previous = nullptr;

int on_error(::Display* d, XErrorEvent* e) {
  if (g_lost || (g_window && e->resourceid == g_window)) {
    g_lost = true;   // a lost window's requests fail: no news
    return 0;
  }
  return g_previous ? g_previous(d, e) : 0;
}
// Without our exit handler Xlib ends the process once this returns: then
// the run ends here, as a close does.
int on_io_error(::Display*) {
  g_lost = true;
  if (!g_recoverable) request_quit();
  return 0;
}
// Returning leaves the connection marked broken: later calls on it return at once.
void on_io_exit(::Display*, void*) { g_lost = true; }

// Called once the window exists, on SDL's X connection.
void watch(::Display* display, ::Window window) {
  void* lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
  if (!lib) return;
  auto set_error = reinterpret_cast<ErrorHandler (*)(ErrorHandler)>(dlsym(lib, "XSetErrorHandler"));
  auto set_io = reinterpret_cast<IOErrorHandler (*)(IOErrorHandler)>(dlsym(lib, "XSetIOErrorHandler"));
  // libX11 1.7 and later.
  auto set_io_exit =
      reinterpret_cast<void (*)(::Display*, IOErrorExitHandler, void*)>(dlsym(lib, "XSetIOErrorExitHandler"));
  g_window = window;
  if (set_error) g_previous = set_error(on_error);
  if (set_io) set_io(on_io_error);
  if (set_io_exit) set_io_exit(display, on_io_exit, nullptr);
  g_recoverable = set_io_exit != nullptr;
  dlclose(lib);
}

bool destroyed(const SDL_SysWMmsg* msg) {
  return msg && msg->subsystem == SDL_SYSWM_X11 && msg->msg.x11.event.type == DestroyNotify &&
         msg->msg.x11.event.xdestroywindow.window == g_window;
}

}  // namespace x11

class SdlHost final : public Host {
 public:
  explicit SdlHost(const Options& o) : fullscreen_(o.fullscreen), scale_(o.scale) {}
  ~SdlHost() override { close(); }

  void present() override {
    if (!x11::g_lost) show(false);
  }

  // Between key waits: what the window has to say.
  void poll() override {
    SDL_Event e;
    if (!x11::g_lost)
      while (sdl().SDL_PollEvent(&e)) handle(e);
  }

  // Keys typed before the window went are still the program's; then the
  // loss ends the run as a close does.
  int key(bool wait, bool take) override {
    new_sound_ = true;
    poll();
    SDL_Event e;
    // A signal does not wake SDL's wait, so it looks up now and then.
    while (wait && keys_.empty() && !quit_requested() && !x11::g_lost) {
      if (sdl().SDL_WaitEventTimeout(&e, kQuitCheckMs)) handle(e);
    }
    if (keys_.empty()) {
      if (x11::g_lost) lost();
      return -1;
    }
    int k = keys_.front();
    if (take) keys_.pop_front();
    return k;
  }

  // The tones of one sound, those that come without a key read between
  // them, are queued one after the other and play while the program goes
  // on; a new sound cuts what is left of the last.
  void tone(unsigned frequency, unsigned units) override { queue_square(frequency, units); }
  void silence(unsigned units) override { queue_square(0, units); }
  void bell() override { queue_square(880, 80); }

  void clock(int& seconds_of_day, int& hundredths) override { local_clock(seconds_of_day, hundredths); }

  // A fatal message stays readable: until a key, the window's close, a
  // quit signal or 5 s.
  void finish(bool message_on_screen) override {
    if (message_on_screen && !x11::g_lost) {
      show(true);
      Uint32 deadline = sdl().SDL_GetTicks() + 5000;
      SDL_Event e;
      for (;;) {
        int left = static_cast<int>(deadline - sdl().SDL_GetTicks());
        if (left <= 0 || x11::g_lost || quit_requested()) break;
        if (!sdl().SDL_WaitEventTimeout(&e, std::min(left, kQuitCheckMs))) continue;
        if (e.type == SDL_KEYDOWN || e.type == SDL_QUIT) break;
        if (e.type == SDL_WINDOWEVENT) show(true);
        if (e.type == SDL_SYSWMEVENT && x11::destroyed(e.syswm.msg)) x11::g_lost = true;
      }
    }
    close();
  }

 private:
  [[noreturn]] static void no_window(const char* why) {
    std::fprintf(stderr, "tutor: cannot open a window: %s; try --headless\n", why);
    std::exit(2);
  }

  void open_window() {
    if (window_) return;
    const Sdl& s = sdl();
    // The class names the desktop entry, for the dock's icon and grouping.
    setenv("SDL_VIDEO_X11_WMCLASS", kClass, 0);
    setenv("SDL_VIDEO_WAYLAND_WMCLASS", kClass, 0);
    if (s.SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) no_window(s.SDL_GetError());
    if (unasked_offscreen(s.SDL_GetCurrentVideoDriver()))
      no_window("no display found (set DISPLAY or WAYLAND_DISPLAY)");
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
    SDL_Rect usable{0, 0, pic_w_, pic_h_};
    s.SDL_GetDisplayUsableBounds(0, &usable);
    int k = fitting_scale(usable, 0, 0);
    window_ = s.SDL_CreateWindow(kTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, k * pic_w_, k * pic_h_,
                                 SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN |
                                     (fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0));
    if (!window_) no_window(s.SDL_GetError());
    SDL_SysWMinfo wm;
    SDL_VERSION(&wm.version);
    if (s.SDL_GetWindowWMInfo(window_, &wm) && wm.subsystem == SDL_SYSWM_X11) {
      s.SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
      x11::watch(wm.info.x11.display, wm.info.x11.window);
    }
    renderer_ = s.SDL_CreateRenderer(window_, -1, 0);
    if (!renderer_) {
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
    if (!texture_) no_window(s.SDL_GetError());
    s.SDL_StopTextInput();
    s.SDL_SetWindowMinimumSize(window_, pic_w_ / 2, pic_h_ / 2);
    s.SDL_ShowWindow(window_);
    // The frame the window manager adds counts too; it is known once shown.
    int top = 0, left = 0, bottom = 0, right = 0;
    if (!fullscreen_ && s.SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right) == 0) {
      const int fits = fitting_scale(usable, left + right, top + bottom);
      if (fits < k) {
        s.SDL_SetWindowSize(window_, fits * pic_w_, fits * pic_h_);
        s.SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
      }
    }
  }

  // --scale, else the largest whole multiple of the picture that fits the
  // usable area with the window's frame; at least 1.
  int fitting_scale(const SDL_Rect& usable, int frame_w, int frame_h) const {
    if (scale_ > 0) return scale_;
    return std::max(1, std::min((usable.w - frame_w) / pic_w_, (usable.h - frame_h) / pic_h_));
  }

  void toggle_fullscreen() {
    fullscreen_ = !fullscreen_;
    sdl().SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    show(true);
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
        if (e.key.keysym.scancode == SDL_SCANCODE_F11 && !e.key.repeat) toggle_fullscreen();
        else if (int k = translate(e.key.keysym); k > 0) keys_.push_back(k);
        break;
      case SDL_SYSWMEVENT:
        if (x11::destroyed(e.syswm.msg)) x11::g_lost = true;
        break;
      default: break;
    }
  }

  // The window is gone: the run ends as when it is closed, once.
  void lost() {
    if (said_lost_) return;
    said_lost_ = true;
    std::fputs("tutor: the window was destroyed or its display went away\n", stderr);
    request_quit();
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

  // Silence for frequency 0.
  void queue_square(unsigned frequency, unsigned ms) {
    if (!open_audio()) return;
    if (new_sound_) {
      sdl().SDL_ClearQueuedAudio(audio_);
      new_sound_ = false;
    }
    std::vector<int16_t> samples(size_t(kRate) * ms / 1000);
    double step = double(frequency) / kRate;
    for (int16_t& v : samples) {
      v = frequency == 0 ? 0 : phase_ < 0.5 ? 6000 : -6000;
      phase_ += step;
      phase_ -= std::floor(phase_);
    }
    sdl().SDL_QueueAudio(audio_, samples.data(), Uint32(samples.size() * sizeof(int16_t)));
  }

  void close() {
    if (!window_ && !audio_) return;
    const Sdl& s = sdl();
    if (audio_) s.SDL_CloseAudioDevice(audio_);
    audio_ = 0;
    // Nothing more goes to a display that is gone: the process ends next.
    if (x11::g_lost) return;
    if (texture_) s.SDL_DestroyTexture(texture_);
    if (renderer_) s.SDL_DestroyRenderer(renderer_);
    if (window_) s.SDL_DestroyWindow(window_);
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
  bool fullscreen_;
  const int scale_;
  std::deque<int> keys_;
  bool said_lost_ = false;
  SDL_AudioDeviceID audio_ = 0;
  bool audio_failed_ = false;
  bool new_sound_ = true;              // a key was read since the last tone
  double phase_ = 0;
};

}  // namespace

std::unique_ptr<Host> make_window_host(const Options& options) { return std::make_unique<SdlHost>(options); }

}  // namespace platform
