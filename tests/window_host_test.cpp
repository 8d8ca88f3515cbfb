// The window front end on SDL's dummy video driver, read back from the
// software renderer: the window shows the display's pixels, after whole
// frames and after updates of a few rows, at every scale.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/bgi.h"
#include "platform/dos.h"
#include "platform/host.h"
#include "platform/machine.h"
#include "sound.h"
#include "szlv.h"
#include "testzlv.h"
#include "tutor_env.h"
#include "zlv_testing.h"

namespace {

class WindowHost : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    unsetenv("SDL_RENDER_DRIVER");
  }
  void TearDown() override {
    platform::Options o;
    o.headless = true;
    platform::configure(o);   // closes the window
  }

  static void open(const char* display, bool fullscreen = false) {
    platform::Options o;
    o.display = display;
    o.fullscreen = fullscreen;
    platform::configure(o);
    int d = bgi::DETECT, m = 0;
    bgi::initgraph(&d, &m, "bgi");
  }

  static SDL_Window* window() {
    for (Uint32 id = 1; id < 256; ++id)
      if (SDL_Window* w = SDL_GetWindowFromID(id)) return w;
    return nullptr;
  }

  // The program looks for a key: the front end presents what changed.
  static void present() { dos::bioskey(1); }

  // Presents, then checks every window pixel against the display pixel the
  // 4:3 picture puts there: display row y * height / picture height,
  // whole-number scale, centred in black.
  static void shown_matches() {
    present();
    SDL_Renderer* r = SDL_GetRenderer(window());
    ASSERT_NE(r, nullptr);
    int ow, oh;
    SDL_GetRendererOutputSize(r, &ow, &oh);
    std::vector<uint32_t> seen(size_t(ow) * oh);
    ASSERT_EQ(SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_RGB888, seen.data(), ow * 4), 0);
    const int w = platform::screen_width(), h = platform::screen_height(), ph = w * 3 / 4;
    const int k = std::min(ow / w, oh / ph), x0 = (ow - w * k) / 2, y0 = (oh - ph * k) / 2;
    const std::vector<uint8_t> rgb = platform::rgb_frame();
    int wrong = 0;
    for (int y = 0; y < oh; ++y)
      for (int x = 0; x < ow; ++x) {
        uint32_t want = 0;
        int px = (x - x0) / k, py = (y - y0) / k;
        if (x >= x0 && y >= y0 && px < w && py < ph) {
          const uint8_t* p = &rgb[(size_t(py * h / ph) * w + px) * 3];
          want = uint32_t(p[0]) << 16 | p[1] << 8 | p[2];
        }
        if ((seen[size_t(y) * ow + x] & 0xFFFFFF) != want && ++wrong <= 3)
          ADD_FAILURE() << "window pixel (" << x << "," << y << ") " << std::hex << seen[size_t(y) * ow + x]
                        << ", display shows " << want;
      }
    EXPECT_EQ(wrong, 0);
  }
};

TEST_F(WindowHost, ShowsTheDisplayAfterWholeAndPartialUpdates) {
  for (const char* display : {"vga", "ega", "cga", "hercules"}) {
    SCOPED_TRACE(display);
    open(display);
    for (int i = 0; i < 16; ++i) {
      bgi::setfillstyle(i % 2 ? bgi::CLOSE_DOT_FILL : bgi::SOLID_FILL, i);
      bgi::bar(i * 40, 0, i * 40 + 39, bgi::getmaxy());
    }
    shown_matches();
    // A band of a few rows, as a prompt-bar update makes, then single bytes
    // of display memory far apart.
    bgi::setfillstyle(bgi::SOLID_FILL, 14);
    bgi::bar(100, 150, 400, 167);
    shown_matches();
    const unsigned segment = platform::segment_of(platform::machine().display->adapter().layout);
    dos::pokeb(segment, 3, 0x0F);
    dos::pokeb(segment, 0x2000 + 81, 0xF0);
    shown_matches();
    // Twice the size: a whole frame, then a band again at scale 2.
    SDL_SetWindowSize(window(), platform::screen_width() * 2 + 10, platform::screen_width() * 3 / 2 + 6);
    present();
    shown_matches();
    bgi::setfillstyle(bgi::SOLID_FILL, 1);
    bgi::bar(0, 20, 639, 21);
    shown_matches();
  }
}

// The window title names the program; F11 and --fullscreen switch to the
// whole screen, the picture still a whole multiple, centred on black.
TEST_F(WindowHost, FullScreenByOptionAndByF11) {
  for (bool from_the_start : {false, true}) {
    SCOPED_TRACE(from_the_start);
    open("vga", from_the_start);
    present();
    EXPECT_STREQ(SDL_GetWindowTitle(window()), "Zelvan Typing Tutor");
    const bool full = SDL_GetWindowFlags(window()) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    EXPECT_EQ(from_the_start, full);
    for (int press = 0; press < 2; ++press) {
      SDL_Event e{};
      e.type = SDL_KEYDOWN;
      e.key.keysym.scancode = SDL_SCANCODE_F11;
      e.key.keysym.sym = SDLK_F11;
      SDL_PushEvent(&e);
      present();
      EXPECT_EQ(!full == (press == 0), bool(SDL_GetWindowFlags(window()) & SDL_WINDOW_FULLSCREEN_DESKTOP));
      shown_matches();
    }
    EXPECT_EQ(dos::bioskey(1), 0) << "F11 is no key of the program's";
  }
}

// Thirty correct answers with sound on: each plays its sweep while the next
// keys are taken at once, the sound log lists every tone, and what still
// plays at the end is the last sweep alone.
TEST_F(WindowHost, SweepsDoNotHoldUpTheKeys) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  const std::string dir = zlv_testing::fresh_dir("sweeps");
  const std::string digits = "123456789012345678901234567890";
  zlv_testing::write_file(dir + "/testtext.txt", "$1\r\n#0\r\n" + digits + "^\r\n");
  const std::filesystem::path was = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  tutor_env::start_window("vga");
  SetZlvColor(0, 15);
  InitZlv();
  present();
  for (char key : digits + "\x1b" + "n") {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = key == '\x1b' ? SDL_SCANCODE_ESCAPE
                            : key == 'n'   ? SDL_SCANCODE_N
                            : key == '0'   ? SDL_SCANCODE_0
                                           : SDL_Scancode(SDL_SCANCODE_1 + (key - '1'));
    e.key.keysym.sym = key;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  Sound::turn = 1;
  const Uint64 start = SDL_GetPerformanceCounter();
  Zlvtest().TestZlv();
  const double seconds = double(SDL_GetPerformanceCounter() - start) / double(SDL_GetPerformanceFrequency());
  Sound::turn = 0;
  std::filesystem::current_path(was);
  EXPECT_LT(seconds, 0.2) << "30 sweeps of 0.44 s each would take 13 s";
  // The log: the same sweep of 49 tones, from 100 Hz, thirty times.
  const std::string log = platform::sound_log_text();
  size_t end = 0;
  for (int line = 0; line < 49 && end != std::string::npos; ++line) end = log.find('\n', end) + 1;
  const std::string sweep = log.substr(0, end);
  EXPECT_EQ(0u, sweep.rfind("tone 100 9\ntone 200 9\n", 0)) << sweep;
  std::string all;
  for (int i = 0; i < 30; ++i) all += sweep;
  EXPECT_TRUE(log == all) << log.size() << " bytes of log, want " << all.size();
  // The front end's device is the first one opened after the legacy one.
  const Uint32 queued = SDL_GetQueuedAudioSize(2), one_sweep = 49 * (44100 * 9 / 1000) * 2;
  EXPECT_GT(queued, 0u);
  EXPECT_LE(queued, one_sweep);
}

// SDL is loaded only for a window: a headless run does without it, a window
// without it says what is missing.
TEST(WindowWithoutSdl, HeadlessRunsAndTheWindowSaysWhatIsMissing) {
  const std::string dir = zlv_testing::fresh_dir("no-sdl");
  zlv_testing::write_file(dir + "/libSDL2-2.0.so.0", "not a library");
  const std::string run = "cd " + dir + " && LD_LIBRARY_PATH=" + dir + " PATH=" ZLV_DATA_DIR " " ZLV_BIN_DIR "/tutor";
  EXPECT_EQ(zlv_testing::run(run + " --headless --keys '<close>'").status, 0);
  zlv_testing::Ran r = zlv_testing::run(run);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.out.find("tutor: cannot open a window without the SDL2 library libSDL2-2.0.so.0"), std::string::npos)
      << r.out;
}

// Without a display SDL would fall back to drawing nowhere: the tutor says
// so at once and ends with status 2. (Named in SDL_VIDEODRIVER, as above,
// the dummy driver serves.)
TEST(WindowWithoutDisplay, SaysSoAndEnds) {
  const std::string dir = zlv_testing::fresh_dir("no-display");
  const std::string tutor = "cd " + dir + " && timeout 10 env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER" +
                            " PATH=" ZLV_DATA_DIR " " ZLV_BIN_DIR "/tutor";
  zlv_testing::Ran r = zlv_testing::run(tutor);
  EXPECT_EQ(r.status, 2) << r.out;
  EXPECT_NE(r.out.find("tutor: cannot open a window: no display found"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("; try --headless\n"), std::string::npos) << r.out;
}

}  // namespace
