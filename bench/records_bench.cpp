// The register at scale: ranking 100,000 learners for the leaderboard (the
// plain selection took 21.7 s), the whole leaderboard of them from the file
// to the reader's window, and the memory the warning sound's sweeps take in
// a run without --sound-log.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/machine.h"
#include "sound.h"
#include "tutor_env.h"
#include "user.h"

namespace {

std::vector<User_unit> Learners(size_t n) {
  std::mt19937 gen(27);
  std::vector<User_unit> units(n);
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(units[i].name, sizeof units[i].name, "%-20zu", i);
    units[i].zhcs = int16_t(gen() % 400);   // many ties, as real scores have
  }
  return units;
}

void BM_RankByZhcs(benchmark::State& state) {
  const std::vector<User_unit> units = Learners(size_t(state.range(0)));
  std::vector<const User_unit*> rank;
  for (auto _ : state) {
    rank.clear();
    for (const User_unit& u : units) rank.push_back(&u);
    RankByZhcs(rank);
    benchmark::DoNotOptimize(rank.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RankByZhcs)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Saved, read, ranked, written to lfb.tmp and shown, in a scratch folder.
void BM_Leaderboard(benchmark::State& state) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("zlv-board-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::filesystem::current_path(dir);
  {
    std::ofstream out("user.tst", std::ios::binary);
    for (const User_unit& u : Learners(size_t(state.range(0)))) {
      char record[31] = {};
      std::memcpy(record, u.name, 21);
      record[27] = char(u.zhcs & 0xFF);
      record[28] = char(u.zhcs >> 8);
      out.write(record, sizeof record);
    }
  }
  tutor_env::start("vga", "<down><enter>");
  user.Init();
  for (auto _ : state) {
    platform::push_keys("<esc>");
    user.List();
  }
  state.counters["board_MB"] = double(std::filesystem::file_size("lfb.tmp")) / 1e6;
  std::filesystem::current_path("/");
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_Leaderboard)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(5);

long RssKib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

// 20,000 sweeps of 49 tones: nothing is kept of them without --sound-log
// (they took the window edition from 3.5 to 18.8 MB).
void BM_WarnSoundSweeps(benchmark::State& state) {
  tutor_env::start("vga");
  platform::machine().keep_sound = false;   // as a window without --sound-log
  Sound::turn = 1;
  const long before = RssKib();
  for (auto _ : state)
    for (int i = 0; i < 20000; ++i) Sound::WarnSound();
  Sound::turn = 0;
  state.counters["rss_growth_KiB"] = double(RssKib() - before);
  state.counters["log_bytes"] = double(platform::sound_log_text().size());
}
BENCHMARK(BM_WarnSoundSweeps)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
