// Cost of one presented frame: display memory to RGB, per adapter layout.
#include <benchmark/benchmark.h>

#include "platform/bgi.h"
#include "platform/host.h"
#include "tutor_env.h"

namespace {

void frame(benchmark::State& state, const char* display) {
  tutor_env::start(display);
  for (int i = 0; i < 16; ++i) {
    bgi::setfillstyle(i % 2 ? bgi::CLOSE_DOT_FILL : bgi::SOLID_FILL, i);
    bgi::bar(i * 40, 0, i * 40 + 39, bgi::getmaxy());
  }
  for (auto _ : state) {
    std::vector<uint8_t> rgb = platform::rgb_frame();
    benchmark::DoNotOptimize(rgb.data());
  }
  state.SetItemsProcessed(state.iterations() * platform::screen_width() * platform::screen_height());
}

void BM_FrameVga(benchmark::State& s) { frame(s, "vga"); }
void BM_FrameCga(benchmark::State& s) { frame(s, "cga"); }
void BM_FrameHercules(benchmark::State& s) { frame(s, "hercules"); }
BENCHMARK(BM_FrameVga);
BENCHMARK(BM_FrameCga);
BENCHMARK(BM_FrameHercules);

// A full-screen bar, as a screen clear does.
void BM_FullScreenBarVga(benchmark::State& state) {
  tutor_env::start("vga");
  bgi::setfillstyle(bgi::SOLID_FILL, 15);
  for (auto _ : state) bgi::bar(0, 0, 639, 479);
}
BENCHMARK(BM_FullScreenBarVga);

}  // namespace

BENCHMARK_MAIN();
