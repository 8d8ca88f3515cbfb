// Windows, filled boxes, register repair, keys and the warning sound.
#include "window.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <sstream>
#include <string>

#include "clearbox.h"
#include "getkey.h"
#include "hanzi.h"
#include "platform/bgi.h"
#include "platform/dos.h"
#include "platform/host.h"
#include "screen.h"
#include "sound.h"
#include "tutor_env.h"

namespace {

struct Probe {
  int x, y, colour;
};

// A white screen, so that the black and grey frame lines show.
void white_screen(const char* display) {
  tutor_env::start(display);
  ClearBox(0, 0, int16_t(graph_screen.ScrWide - 1), int16_t(graph_screen.ScrHigh - 1), 1, 15);
}

// A window 200 x 50 opened on a white screen.
Window open_window(const char* display, int16_t x, int16_t y, const char* title) {
  white_screen(display);
  Window w;
  w.Init(x, y, 200, 50, title);
  w.Open();
  return w;
}

void expect_probes(std::initializer_list<Probe> probes, const char* what) {
  for (const Probe& p : probes)
    EXPECT_EQ(p.colour, platform::pixel(p.x, p.y)) << what << " at (" << p.x << "," << p.y << ")";
}

// The window of the examples: client area at (100, 100), 200 x 50.
TEST(WindowTest, TitledFrameAndTitleBar) {
  open_window("vga", 100, 100, "AB");
  expect_probes({
      {100, 81, 1},  {299, 98, 1},  {150, 90, 1},             // title bar, rows 81 to 98
      {100, 99, 0},  {299, 99, 0},                            // black line under it
      {99, 80, 0},   {300, 150, 0}, {99, 120, 0},             // inner black rectangle
      {98, 79, 7},   {301, 151, 7}, {97, 78, 7}, {302, 152, 7},  // two grey ones
      {96, 77, 0},   {303, 153, 0}, {96, 153, 0}, {303, 77, 0},  // outermost black
      {95, 76, 15},  {304, 154, 15}, {150, 125, 15},          // outside, and the client area untouched
  }, "open");
  // Centred: column ((100 + (200 - 16) / 2) / 8) + 1 = 25, white on blue.
  EXPECT_EQ("81\t25\t15\t1\tAB\n", platform::text_dump());
}

TEST(WindowTest, UntitledFrameHugsTheClientArea) {
  open_window("vga", 100, 100, "");
  expect_probes({{100, 99, 0}, {99, 99, 0}, {300, 150, 0}, {98, 98, 7}, {97, 97, 7},
                 {96, 96, 0}, {303, 153, 0}, {96, 95, 15}, {96, 77, 15}, {150, 90, 15}},
                "untitled");
  EXPECT_EQ("", platform::text_dump());
}

// Two-colour displays: the title bar is black with the title in white ink.
TEST(WindowTest, TitleBarOnCga) {
  open_window("cga", 100, 40, "AB");
  EXPECT_EQ(0, platform::pixel(100, 21));
  EXPECT_EQ(0, platform::pixel(299, 38));
  EXPECT_EQ("21\t25\t1\t0\tAB\n", platform::text_dump());
}

TEST(WindowTest, CloseLeavesFrameAndContentAndWhitensTheBar) {
  Window w = open_window("vga", 100, 100, "AB");
  w.Clear(1, 14);
  w.Close();
  expect_probes({{100, 81, 15}, {299, 98, 15}, {100, 99, 0}, {96, 77, 0}, {98, 79, 7},
                 {150, 125, 14}, {299, 149, 14}},
                "closed");
  EXPECT_EQ("81\t25\t0\t15\tAB\n", platform::text_dump());
}

TEST(WindowTest, TextOffsetsSnapToTheColumnGrid) {
  struct Case {
    int16_t dx;
    int column;
  } cases[] = {{0, 21}, {5, 21}, {7, 21}, {8, 22}, {15, 22}, {16, 23}};
  for (const Case& k : cases) {
    white_screen("vga");
    Window w;
    w.Init(160, 100, 200, 50, "");
    w.Text(k.dx, 10, 0, 15, "T");
    EXPECT_EQ("110\t" + std::to_string(k.column) + "\t0\t15\tT\n", platform::text_dump()) << k.dx;
  }
}

// A title or a line is shown as it is: a "%" in it is no conversion.
TEST(WindowTest, PercentSignsInTextsShowAsThemselves) {
  Window w = open_window("vga", 100, 100, "%s%s%n");
  w.Text(8, 8, 0, 15, "100%d%s");
  EXPECT_EQ("81\t23\t15\t1\t%s%s%n\n108\t14\t0\t15\t100%d%s\n", platform::text_dump());
  w.Close();
  EXPECT_NE(std::string::npos, platform::text_dump().find("81\t23\t0\t15\t%s%s%n\n"));
}

// The colour glyph routines leave the map mask on plane 3; ClearBox must
// put it back or its bar would only reach one plane.
TEST(WindowTest, ClearBoxRepairsTheMapMaskAfterGlyphs) {
  for (const char* display : {"ega", "vga"}) {
    tutor_env::start(display);
    hanzi._WriteEnglish(1, 0, 0, 15, 'A');
    ClearBox(0, 0, 63, 19, 1, 14);
    for (int x = 0; x < 64; ++x)
      for (int y = 0; y < 20; ++y) ASSERT_EQ(14, platform::pixel(x, y)) << display;
    // ClearBox covers its corners.
    EXPECT_EQ(0, platform::pixel(64, 20));
  }
}

TEST(WindowTest, ClearBoxUsesThePattern) {
  white_screen("vga");
  ClearBox(10, 10, 49, 49, 11, 1);  // close dots: some pixels of each colour
  int blue = 0, background = 0;
  for (int x = 10; x < 50; ++x)
    for (int y = 10; y < 50; ++y) (platform::pixel(x, y) == 1 ? blue : background)++;
  EXPECT_GT(blue, 0);
  EXPECT_GT(background, 0);
}

TEST(KeyTest, ExtendedKeysCome256PlusTheirScanCode) {
  tutor_env::start("vga", "<f1><up>a<esc><enter><bs><pgdn><left>");
  const int want[] = {315, 328, 'a', 27, 13, 8, 337, 331};
  for (int code : want) EXPECT_EQ(code, GetKey());
  static_assert(KEY_F1 == 315 && KEY_UP == 328 && KEY_PGUP == 329 && KEY_RIGHT == 333 && KEY_DOWN == 336);
}

TEST(SoundTest, WarnSoundIsSilentWhenOff) {
  tutor_env::start("vga");
  Sound::turn = 0;
  Sound::WarnSound();
  EXPECT_EQ("", platform::sound_log_text());
}

TEST(SoundTest, WarnSoundSweepsUpIn49Tones) {
  tutor_env::start("vga");
  Sound::turn = 1;
  Sound::WarnSound();
  Sound::turn = 0;
  std::istringstream log(platform::sound_log_text());
  std::string word;
  int n = 0, freq = 0, units = 0, last = 0;
  while (log >> word >> freq >> units) {
    ++n;
    EXPECT_EQ("tone", word);
    EXPECT_EQ(9, units);
    EXPECT_GT(freq, last);
    last = freq;
  }
  EXPECT_EQ(49, n);
  EXPECT_EQ(0, platform::sound_log_text().rfind("tone 100 9\n", 0));
}

TEST(SoundTest, GenSoundStopsTheSpeakerAfterwards) {
  tutor_env::start("vga");
  Sound::GenSound(440, 3);
  EXPECT_EQ("tone 440 3\n", platform::sound_log_text());
  // With the gate closed again, waiting makes no tone.
  dos::sound_wait(5);
  EXPECT_EQ("tone 440 3\n", platform::sound_log_text());
}

}  // namespace
