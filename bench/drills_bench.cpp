// One keystroke of the single-character drill and of the comprehensive test
// on the bundled table and articles, with all it sets off: the composer's
// search and prompt bar, the judging, the drawing, and the conversion of the
// changed rows that a window does before it waits for the next key
// ("presented"; "not_presented" is a headless run: no conversion, but the
// screen text noted for a dump). The counter "keystroke"
// is the CPU time of one; bench_engine gives the composer's own keystroke
// beside it.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "clearbox.h"
#include "hanzi.h"
#include "platform/host.h"
#include "practice.h"
#include "screen.h"
#include "szlv.h"
#include "testzlv.h"
#include "tutor_env.h"
#include "typing.h"

namespace {

// The VGA screen after a login, the bundled table loaded; run as a window
// or headless.
void start(bool presented) {
  tutor_env::start("vga");
  if (presented) tutor_env::present_as_window();
  ClearBox(0, 0, 639, 479, 1, 15);
  SetZlvColor(0, 15);
  InitZlv();
  ResetBm();
}

void per_keystroke(benchmark::State& state, long keys) {
  state.counters["keystroke"] =
      benchmark::Counter(double(keys), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// A page of 35 random characters, each typed with its code; the page is
// drawn outside the timing.
void BM_CharacterDrill_Keystroke(benchmark::State& state, bool presented) {
  start(presented);
  const typing::Codes& codes = typing::bundled();
  Prac_dz d{};
  d.Init();
  long keys = 0;
  for (auto _ : state) {
    state.PauseTiming();
    d.SetPage();
    std::string script;
    for (int i = 0; i < d.wide; i += 2) script += codes.keys(std::string(d.buf + i, 2));
    keys += long(script.size());
    platform::push_keys(script);
    state.ResumeTiming();
    d.GetPage();
  }
  per_keystroke(state, keys);
}

// The pages of an article of testtext.txt typed without an error; each
// page is drawn outside the timing.
void BM_ComprehensiveTest_Keystroke(benchmark::State& state, bool presented) {
  start(presented);
  std::filesystem::current_path(ZLV_DATA_DIR);
  const typing::Codes& codes = typing::bundled();
  Zlvtest t;
  t.Init(3);
  t.InitTest();
  t.LoadText();
  int page = 0;
  long keys = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Zlvtest::text_point = page;
    t.ClearPage();
    hanzi.SetColor(uint8_t(Zlvtest::CharColor1));
    hanzi.SetBkColor(uint8_t(Zlvtest::CharBkColor));
    bool ended = t.SetTextPage();
    const int next = Zlvtest::text_point;
    std::string script;
    for (int i = page; i < next; i++) {
      const uint8_t c = uint8_t(Zlvtest::text_buff[i]);
      if (c >= 0xA0) {
        std::string k = codes.keys(std::string(Zlvtest::text_buff + i++, 2));
        script += k;
        keys += long(k.size());
      } else if (c == '\r') {
        i++;
      } else if (c != ' ') {
        script += c == '<' ? std::string("<lt>") : std::string(1, char(c));
        keys++;
      }
    }
    platform::push_keys(script);
    Zlvtest::text_point = page;
    hanzi.SetColor(uint8_t(Zlvtest::CharColor2));
    state.ResumeTiming();
    t.GetTextPage();
    page = ended ? 0 : next;
  }
  per_keystroke(state, keys);
}

BENCHMARK_CAPTURE(BM_CharacterDrill_Keystroke, presented, true);
BENCHMARK_CAPTURE(BM_CharacterDrill_Keystroke, not_presented, false);
BENCHMARK_CAPTURE(BM_ComprehensiveTest_Keystroke, presented, true);
BENCHMARK_CAPTURE(BM_ComprehensiveTest_Keystroke, not_presented, false);

}  // namespace

BENCHMARK_MAIN();
