// The tutor as whole processes: headless, start to the title and out (the
// script closes the window there), start to the login and out, and scripts of a thousand and a million
// keys typed on from the title (memory stays flat: the script is read as
// keys are asked for);
// in a window, start to the settled title. Time is the child's CPU;
// peak_KiB its peak memory.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "proc_measure.h"

namespace fs = std::filesystem;

namespace {

const std::string kTutor = std::string(ZLV_BIN_DIR) + "/tutor";

std::string work_dir() {
  static const std::string dir = [] {
    fs::path d = fs::temp_directory_path() / "zlv-bench-startup";
    fs::create_directories(d);
    for (int n : {1000, 1000000}) {
      std::string keys;
      for (int i = 0; i < n; ++i) keys += char('a' + i % 26), keys += i % 100 == 99 ? "\n" : "";
      std::ofstream(d / (std::to_string(n) + ".keys")) << keys;
    }
    return d.string();
  }();
  return dir;
}

proc_measure::Command tutor(std::vector<std::string> args, std::vector<std::string> env = {}) {
  proc_measure::Command c;
  c.argv = {kTutor};
  c.argv.insert(c.argv.end(), args.begin(), args.end());
  c.env = {"PATH=" + std::string(ZLV_DATA_DIR) + ":/usr/bin:/bin"};
  c.env.insert(c.env.end(), env.begin(), env.end());
  c.dir = work_dir();
  return c;
}

void measure(benchmark::State& state, const proc_measure::Command& c, bool settle) {
  long peak = 0;
  int threads = 0;
  for (auto _ : state) {
    proc_measure::Figures f = settle ? proc_measure::run_until_settled(c) : proc_measure::run(c);
    if (!f.ok) {
      state.SkipWithError(f.error.c_str());
      return;
    }
    state.SetIterationTime(f.cpu_ms / 1e3);
    peak = std::max(peak, f.peak_kib);
    threads = std::max(threads, f.threads);
  }
  state.counters["peak_KiB"] = double(peak);
  state.counters["threads"] = threads;
}

void BM_HeadlessTitleAndOut(benchmark::State& state) {
  measure(state, tutor({"--headless", "--keys", "<close>"}), false);
}
// Past the title to the login, whose window is closed (nothing is saved
// before a learner is logged in).
void BM_HeadlessLoginAndOut(benchmark::State& state) {
  measure(state, tutor({"--headless", "--keys", "x<close>"}), false);
}
void BM_HeadlessKeyScript(benchmark::State& state) {
  measure(state, tutor({"--headless", "--keys-file", std::to_string(state.range(0)) + ".keys"}), false);
}
// On a virtual X server: SDL's dummy video driver polls instead of waiting,
// so a window there never settles.
void BM_WindowToSettledTitle(benchmark::State& state) {
  static proc_measure::VirtualX x;
  if (x.display().empty()) {
    state.SkipWithError("needs Xvfb (Debian package xvfb)");
    return;
  }
  measure(state, tutor({}, {"DISPLAY=" + x.display()}), true);
}

BENCHMARK(BM_HeadlessTitleAndOut)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_HeadlessLoginAndOut)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_HeadlessKeyScript)->Arg(1000)->Arg(1000000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_WindowToSettledTitle)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
