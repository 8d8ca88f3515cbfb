// Cost of presenting: display memory to the pixels a front end uploads, a
// whole frame (expose, resize) and the 18 rows of a prompt-bar update, per
// adapter layout.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "platform/bgi.h"
#include "platform/host.h"
#include "platform/machine.h"
#include "tutor_env.h"

namespace {

void convert(benchmark::State& state, const char* display, int rows) {
  tutor_env::start(display);
  for (int i = 0; i < 16; ++i) {
    bgi::setfillstyle(i % 2 ? bgi::CLOSE_DOT_FILL : bgi::SOLID_FILL, i);
    bgi::bar(i * 40, 0, i * 40 + 39, bgi::getmaxy());
  }
  const platform::Display& d = *platform::machine().display;
  rows = std::min(rows, d.height());
  std::vector<uint32_t> pixels(size_t(d.width()) * rows);
  for (auto _ : state) {
    d.argb_rows(d.height() - rows, d.height() - 1, pixels.data());
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetItemsProcessed(state.iterations() * d.width() * rows);
}

BENCHMARK_CAPTURE(convert, frame_vga, "vga", 480);
BENCHMARK_CAPTURE(convert, frame_cga, "cga", 200);
BENCHMARK_CAPTURE(convert, frame_hercules, "hercules", 348);
BENCHMARK_CAPTURE(convert, prompt_bar_vga, "vga", 18);

// A full-screen bar, as a screen clear does.
void BM_FullScreenBarVga(benchmark::State& state) {
  tutor_env::start("vga");
  bgi::setfillstyle(bgi::SOLID_FILL, 15);
  for (auto _ : state) bgi::bar(0, 0, 639, 479);
}
BENCHMARK(BM_FullScreenBarVga);

}  // namespace

BENCHMARK_MAIN();
