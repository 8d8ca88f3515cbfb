// The window front end on SDL's dummy video driver, read back from the
// software renderer: the window shows the display's pixels, after whole
// frames and after updates of a few rows, at every scale.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "platform/bgi.h"
#include "platform/dos.h"
#include "platform/host.h"
#include "platform/machine.h"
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

  static void open(const char* display) {
    platform::Options o;
    o.display = display;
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

}  // namespace
