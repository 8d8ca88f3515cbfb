// Searches of the code table and whole keystrokes of the composer, each
// beside a plain pass over the same bytes. Uses build/data/szl.dat when it
// exists, else a synthetic table of about 7000 characters and 20000 phrases.
//
//   bench_engine [--synthetic] [benchmark options]
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "getkey.h"
#include "tutor_env.h"
#include "platform/bgi.h"
#include "platform/host.h"
#include "screen.h"
#include "szlfile.h"
#include "szlv.h"
#include "zlv_tabl.h"

namespace fs = std::filesystem;

namespace {

std::string synthetic_dir() {
  std::vector<szl::Entry> e;
  unsigned seed = 12345;
  auto rnd = [&](unsigned n) {
    seed = seed * 1103515245 + 12345;
    return (seed >> 8) % n;
  };
  auto ch = [](unsigned k) { return std::string{char(0xB0 + k / 94), char(0xA1 + k % 94)}; };
  auto code = [&](unsigned first, unsigned len) {
    std::string c(1, char('b' + first));
    while (c.size() < len) c += char('a' + rnd(26));
    return c;
  };
  for (unsigned k = 0; k < 7000; k++) e.push_back({code(k % 25, 1 + rnd(4)), ch(k % 6763)});
  for (unsigned k = 0; k < 20000; k++) {
    std::string text;
    for (unsigned n = 2 + rnd(3); n; n--) text += ch(rnd(3755));
    e.push_back({code(k % 25, 4), text});
  }
  fs::path dir = fs::temp_directory_path() / "zlv-bench-engine";
  fs::create_directories(dir);
  std::vector<uint8_t> d = szl::build_dat(e);
  std::ofstream(dir / "szl.dat", std::ios::binary).write(reinterpret_cast<const char*>(d.data()), d.size());
  return dir.string();
}

void start_engine(bool synthetic) {
  std::string dir = ZLV_DATA_DIR;
  if (synthetic || !fs::exists(dir + "/szl.dat")) dir = synthetic_dir();
  std::printf("code table: %s/szl.dat\n", dir.c_str());
  tutor_env::start("vga");
  fs::current_path(dir);
  SetZlvColor(0, 15);
  InitZlv();
}

// The plain pass: every byte of the given sections summed.
uint64_t plain_pass(int from, int to) {
  uint64_t sum = 0;
  for (int s = from; s <= to; s++)
    for (unsigned i = 0; i < table_len[s]; i++) sum += table[s][i];
  return sum;
}

void set_bytes(benchmark::State& state, int from, int to) {
  size_t bytes = 0;
  for (int s = from; s <= to; s++) bytes += table_len[s];
  state.SetBytesProcessed(int64_t(state.iterations() * bytes));
}

void BM_PlainPass_OneSection(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(plain_pass(1, 1));
  set_bytes(state, 1, 1);
}
void BM_PlainPass_SectionsBtoZ(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(plain_pass(1, 25));
  set_bytes(state, 1, 25);
}
void BM_PlainPass_WholeTable(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(plain_pass(0, 25));
  set_bytes(state, 0, 25);
}

void BM_Search(benchmark::State& state, const char* bm, int from, int to) {
  for (auto _ : state) benchmark::DoNotOptimize(fromZLVtoLM(bm, list_buff));
  state.counters["candidates"] = fromZLVtoLM(bm, list_buff);
  set_bytes(state, from, to);
}

// The reverse lookup of a text that is no entry scans sections b..z.
void BM_ReverseLookup_Missing(benchmark::State& state) {
  char code[5];
  for (auto _ : state) {
    fromLMtoZLV("\xA1\xA1\xA1\xA1", 4, code);
    benchmark::DoNotOptimize(code[0]);
  }
  set_bytes(state, 1, 25);
}

// One keystroke each: a code character (search and redraw), then
// Backspace (search and redraw again).
void BM_Keystroke(benchmark::State& state, const char* prefix, char key) {
  char chin[ZLV_COMMIT_SIZE];
  ResetBm();
  for (const char* p = prefix; *p; p++) ZLV(*p, chin);
  for (auto _ : state) {
    ZLV(key, chin);
    ZLV(KEY_BS, chin);
  }
  state.SetItemsProcessed(state.iterations() * 2);
}

}  // namespace

BENCHMARK(BM_PlainPass_OneSection);
BENCHMARK_CAPTURE(BM_Search, exact_b, "b", 1, 1);
BENCHMARK_CAPTURE(BM_Search, one_section_b_slash_slash, "b//", 1, 1);
BENCHMARK(BM_PlainPass_WholeTable);
BENCHMARK_CAPTURE(BM_Search, whole_table_slash_b, "/b", 0, 25);
BENCHMARK_CAPTURE(BM_Search, whole_table_slash_slash_slash_b, "///b", 0, 25);
BENCHMARK(BM_PlainPass_SectionsBtoZ);
BENCHMARK(BM_ReverseLookup_Missing);
BENCHMARK_CAPTURE(BM_Keystroke, one_section_b_then_slash, "b", '/');
BENCHMARK_CAPTURE(BM_Keystroke, whole_table_slash_then_b, "/", 'b');

int main(int argc, char** argv) {
  bool synthetic = false;
  std::vector<char*> rest;
  for (int i = 0; i < argc; i++) {
    if (!std::strcmp(argv[i], "--synthetic")) synthetic = true;
    else rest.push_back(argv[i]);
  }
  int n = int(rest.size());
  benchmark::Initialize(&n, rest.data());
  start_engine(synthetic);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
