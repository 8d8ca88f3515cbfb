// Drawing a full text row of Chinese (40 characters, 80 columns) straight
// into display memory, on a planar and on a two-colour display.
#include <benchmark/benchmark.h>

#include <string>

#include "hanzi.h"
#include "tutor_env.h"

namespace {

std::string chinese_row() {
  std::string row;
  for (int i = 0; i < 40; ++i) {
    row += char(0xB0 + i % 40);  // rows 16 to 55: level-1 characters
    row += char(0xA1 + i);
  }
  return row;
}

void DrawRow(benchmark::State& state, const char* display, bool in_memory) {
  tutor_env::start(display);
  const std::string row = chinese_row();
  int16_t size = Hanzi::CharSize;
  if (!in_memory) Hanzi::CharSize = 0;  // glyphs read from the file one by one
  for (auto _ : state) hanzi.PutString(1, 100, 13, 15, "%s", row.c_str());
  Hanzi::CharSize = size;
  state.SetItemsProcessed(state.iterations() * 40);
}

BENCHMARK_CAPTURE(DrawRow, vga, "vga", true);
BENCHMARK_CAPTURE(DrawRow, cga, "cga", true);
BENCHMARK_CAPTURE(DrawRow, vga_glyphs_from_file, "vga", false);

}  // namespace

BENCHMARK_MAIN();
