// One key in the window on VGA, from the key to the presented frame: the
// composer's keystroke (code table search, prompt bar) and the present, which
// converts and uploads only the rows that changed. SDL's dummy video driver
// unless SDL_VIDEODRIVER says otherwise (scripts/measure-peers.sh runs it on
// a virtual X server). Uses build/data/szl.dat.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "getkey.h"
#include "hanzi.h"
#include "platform/dos.h"
#include "szlv.h"
#include "tutor_env.h"

namespace {

// The program looks for a key: the window shows what changed.
void present() { dos::bioskey(1); }

void BM_WindowKey_PromptBar(benchmark::State& state) {
  char chin[ZLV_COMMIT_SIZE];
  ResetBm();
  ZLV('b', chin);
  present();
  for (auto _ : state) {
    ZLV('/', chin);
    present();
    ZLV(KEY_BS, chin);
    present();
  }
  state.SetItemsProcessed(state.iterations() * 2);
}

// The front end's part alone: a prompt-bar text drawn, then presented.
void BM_WindowPresent_PromptBarText(benchmark::State& state) {
  const char* text[2] = {"1.ab   2.cd   3.ef   4.gh   5.ij   6.kl   7.mn   8.op",
                         "1.qr   2.st   3.uv   4.wx   5.yz   6.ab   7.cd   8.ef"};
  int i = 0;
  for (auto _ : state) {
    hanzi.PutString(19, uint16_t(prompt_line), 0, 15, "%s", text[i ^= 1]);
    present();
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_WindowKey_PromptBar);
BENCHMARK(BM_WindowPresent_PromptBarText);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  tutor_env::start_window("vga");
  std::filesystem::current_path(ZLV_DATA_DIR);
  SetZlvColor(0, 15);
  InitZlv();
  present();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
