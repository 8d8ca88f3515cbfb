// The shell's per-key costs in the window: one menu key (a pull-down closed,
// the next opened, their areas put back and saved) and one step of the
// reader, each with what the window does before it waits for the next key
// (the changed rows converted to pixels), and without the screen text a
// headless run notes.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "clearbox.h"
#include "getkey.h"
#include "menu.h"
#include "platform/bgi.h"
#include "platform/host.h"
#include "platform/machine.h"
#include "reader.h"
#include "screen.h"
#include "tutor_env.h"

namespace {

void WhiteScreen(const char* display) {
  tutor_env::start(display);
  tutor_env::present_as_window();
  ClearBox(0, 0, int16_t(graph_screen.ScrWide - 1), int16_t(graph_screen.ScrHigh - 1), 1, 15);
  platform::machine().host->present();
}

// The menu bar after a login, the first pull-down open or not; each key as
// the bar takes it, then presented.
void MenuKey(benchmark::State& state, const char* display, int key, bool open) {
  WhiteScreen(display);
  Menu::Init();
  Menu::image_buf = static_cast<uint8_t*>(std::malloc(bgi::imagesize(0, 0, 160, 180)));
  Menu::id = 0;
  Menu::status = 0;
  if (open) Menu::DoKey(KEY_DOWN);
  for (auto _ : state) {
    Menu::DoKey(key);
    platform::machine().host->present();
  }
  std::free(Menu::image_buf);
  Menu::image_buf = nullptr;
}

BENCHMARK_CAPTURE(MenuKey, right_open_vga, "vga", KEY_RIGHT, true);
BENCHMARK_CAPTURE(MenuKey, right_open_ega, "ega", KEY_RIGHT, true);
BENCHMARK_CAPTURE(MenuKey, right_open_cga, "cga", KEY_RIGHT, true);
BENCHMARK_CAPTURE(MenuKey, right_open_hercules, "hercules", KEY_RIGHT, true);
BENCHMARK_CAPTURE(MenuKey, down_in_pull_down_vga, "vga", KEY_DOWN, true);
BENCHMARK_CAPTURE(MenuKey, right_closed_vga, "vga", KEY_RIGHT, false);

// The reader on section 0 of the bundled help file: twenty lines down and
// twenty up again, 400 steps a showing, each its own key; the counter
// "step" is one of them (opening and closing the window spread over them).
void ReaderStep(benchmark::State& state, const char* display) {
  WhiteScreen(display);
  const std::string help = std::string(ZLV_DATA_DIR) + "/help.hlp";
  constexpr int kSteps = 400;
  std::string keys;
  for (int i = 0; i < kSteps; ++i) keys += (i % 40 < 20 ? "<down>" : "<up>") + std::string("<wait:0>");
  for (auto _ : state) {
    platform::push_keys(keys + "<esc>");
    Reader::Play(0, "简介", help.c_str());
  }
  state.counters["step"] =
      benchmark::Counter(double(state.iterations()) * kSteps, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK_CAPTURE(ReaderStep, vga, "vga");
BENCHMARK_CAPTURE(ReaderStep, ega, "ega");
BENCHMARK_CAPTURE(ReaderStep, cga, "cga");
BENCHMARK_CAPTURE(ReaderStep, hercules, "hercules");

}  // namespace

BENCHMARK_MAIN();
