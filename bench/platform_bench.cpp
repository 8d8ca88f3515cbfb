// Cost of presenting: display memory to the pixels a front end uploads, a
// whole frame (expose, resize) and the 18 rows of a prompt-bar update, per
// adapter layout.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <utility>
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

// The VGA frame and prompt bar with each converter of planar rows this CPU
// runs (the ones above use the fastest).
const bool kEachConverter = [] {
  for (const std::string& name : platform::row_converters())
    for (auto [what, rows] : {std::pair{"frame_vga", 480}, std::pair{"prompt_bar_vga", 18}})
      benchmark::RegisterBenchmark((std::string(what) + "/" + name).c_str(), [name, rows](benchmark::State& s) {
        platform::use_row_converter(name);
        convert(s, "vga", rows);
        platform::use_row_converter(platform::row_converters().back());
      });
  return true;
}();

// A full-screen bar, as a screen clear does.
void BM_FullScreenBarVga(benchmark::State& state) {
  tutor_env::start("vga");
  bgi::setfillstyle(bgi::SOLID_FILL, 15);
  for (auto _ : state) bgi::bar(0, 0, 639, 479);
}
BENCHMARK(BM_FullScreenBarVga);

}  // namespace

BENCHMARK_MAIN();
