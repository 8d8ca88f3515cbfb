// A keystroke of the desktop input methods with the Zelvan dictionaries
// (build/input, written by szlc export) beside the same engine with a
// dictionary Debian ships: Rime with rime-data-cangjie5 and rime-data-stroke
// (on librime-data's defaults), fcitx5's table engine with fcitx5-table-other's
// cns11643 and libime-data's cangjie. Each engine types the same characters,
// each by its own dictionary's code and Space; "key" is the time per key.
// Deploy and load times are printed first.
//
//   bench_input [benchmark options]
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "gb2312.h"
#include "ime_drivers.h"
#include "szlfile.h"

namespace fs = std::filesystem;

namespace {

const fs::path kRimeShared = "/usr/share/rime-data";
const fs::path kFcitx5Shared = "/usr/share/fcitx5";
constexpr size_t kCharacters = 2000;

// The characters of the Zelvan table in its order, each with its code (the
// first in sections b..z, as F1 shows it) and the keys that commit it.
struct Ours {
  std::vector<std::string> chars;          // UTF-8
  std::map<std::string, std::string> keys;  // char -> keys
};

Ours our_characters() {
  std::vector<szl::Entry> entries;
  std::string error;
  if (!szl::read_dat(ZLV_DATA_DIR "/szl.dat", entries, error)) throw std::runtime_error(error);
  std::map<std::string, int> per_code;
  for (const auto& e : entries) per_code[e.code]++;
  Ours o;
  std::map<std::string, int> rank;  // candidates seen so far under a code
  for (const auto& e : entries) {
    int r = rank[e.code]++;
    if (e.code[0] == 'a' || e.text.size() != 2 || r > 9) continue;
    std::string u;
    gb2312::to_utf8(e.text, u);
    if (o.keys.count(u)) continue;
    bool alone4 = e.code.size() == 4 && per_code[e.code] == 1;
    o.keys[u] = e.code + (alone4 ? "" : r == 0 ? "{space}" : std::string(1, char('0' + (r + 1) % 10)));
    o.chars.push_back(u);
  }
  return o;
}

// First code of each text of a Rime dictionary.
std::map<std::string, std::string> rime_codes(const fs::path& dict) {
  std::ifstream in(dict);
  std::map<std::string, std::string> codes;
  std::string line;
  bool body = false;
  while (std::getline(in, line)) {
    if (!body) {
      body = line == "...";
      continue;
    }
    if (line.empty() || line[0] == '#') continue;
    size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    std::string code = line.substr(tab + 1);
    code = code.substr(0, code.find('\t'));
    codes.emplace(line.substr(0, tab), code);
  }
  return codes;
}

// Up to kCharacters of ours that `code_of` knows: the keys of each in both.
struct Typing {
  std::vector<std::string> ours, theirs;
};

Typing typing(const Ours& o, const std::function<std::string(const std::string&)>& code_of) {
  Typing t;
  for (const std::string& c : o.chars) {
    std::string code = code_of(c);
    if (code.empty()) continue;
    t.ours.push_back(o.keys.at(c));
    t.theirs.push_back(code + "{space}");
    if (t.ours.size() == kCharacters) break;
  }
  return t;
}

// Types one character an iteration; "key" counts the keys.
void run(benchmark::State& state, const std::vector<std::string>& items,
         const std::function<void(const std::string&)>& press, const std::function<void()>& clear) {
  std::vector<std::vector<std::string>> split;
  for (const std::string& s : items) split.push_back(ime::split_keys(s));
  size_t i = 0, keys = 0;
  for (auto _ : state) {
    for (const std::string& k : split[i]) press(k);
    clear();
    keys += split[i].size();
    i = (i + 1) % split.size();
  }
  state.counters["key"] = benchmark::Counter(double(keys), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["chars"] = double(split.size());
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const Ours ours = our_characters();

  // Rime: the Zelvan schema in a scratch user folder, over Debian's shared one.
  char tmpl[] = "/tmp/zlv-bench-input-XXXXXX";
  const fs::path user = mkdtemp(tmpl);
  for (const char* f : {"zelvan.schema.yaml", "zelvan.dict.yaml"})
    fs::copy_file(fs::path(ZLV_INPUT_DIR) / "rime" / f, user / f);
  std::vector<std::string> schemas = {"zelvan"};
  bool defaults = fs::exists(kRimeShared / "default.yaml");
  for (const char* id : {"cangjie5", "stroke"})
    if (defaults && fs::exists(kRimeShared / (std::string(id) + ".schema.yaml"))) schemas.push_back(id);
  if (!defaults) std::printf("Rime: no %s (librime-data): Zelvan alone\n", (kRimeShared / "default.yaml").c_str());
  auto rime = std::make_unique<ime::Rime>(kRimeShared, user, schemas);
  for (const std::string& id : schemas)
    std::printf("Rime %-9s deploy %6.3f s, first session %6.1f ms\n", id.c_str(), rime->deploy_seconds(id),
                rime->load_seconds(id) * 1e3);
  std::vector<Typing> rime_typing;
  for (const std::string& id : schemas) {
    if (id == "zelvan") continue;
    auto codes = rime_codes(kRimeShared / (id + ".dict.yaml"));
    rime_typing.push_back(typing(ours, [&](const std::string& c) {
      auto it = codes.find(c);
      return it == codes.end() ? std::string() : it->second;
    }));
  }
  for (size_t n = 0, s = 1; s < schemas.size(); s++, n++) {
    const std::string id = schemas[s];
    const Typing& t = rime_typing[n];
    benchmark::RegisterBenchmark(("rime_key/zelvan_beside_" + id).c_str(), [&rime, &t](benchmark::State& st) {
      run(st, t.ours, [&](const std::string& k) { rime->press("zelvan", k); }, [&] { rime->clear("zelvan"); });
    });
    benchmark::RegisterBenchmark(("rime_key/" + id).c_str(), [&rime, &t, id](benchmark::State& st) {
      run(st, t.theirs, [&](const std::string& k) { rime->press(id, k); }, [&] { rime->clear(id); });
    });
  }

  // fcitx5: the Zelvan table and Debian's, each loaded as the table engine loads it.
  std::map<std::string, std::unique_ptr<ime::Fcitx5Table>> tables;
  tables["zelvan"] = std::make_unique<ime::Fcitx5Table>(ZLV_INPUT_DIR "/fcitx5", "zelvan");
  for (const char* name : {"cns11643", "cangjie"})
    if (fs::exists(kFcitx5Shared / "inputmethod" / (std::string(name) + ".conf")))
      tables[name] = std::make_unique<ime::Fcitx5Table>(kFcitx5Shared, name);
  for (auto& [name, table] : tables) std::printf("fcitx5 %-9s load %6.1f ms\n", name.c_str(), table->load_seconds() * 1e3);
  std::vector<std::unique_ptr<Typing>> fcitx5_typing;
  for (auto& [name, table] : tables) {
    if (name == "zelvan") continue;
    ime::Fcitx5Table* theirs = table.get();
    ime::Fcitx5Table* mine = tables["zelvan"].get();
    const Typing& t = *fcitx5_typing.emplace_back(
        std::make_unique<Typing>(typing(ours, [&](const std::string& c) { return theirs->code_of(c); })));
    benchmark::RegisterBenchmark(("fcitx5_key/zelvan_beside_" + name).c_str(), [mine, &t](benchmark::State& st) {
      run(st, t.ours, [&](const std::string& k) { mine->press(k); }, [&] { mine->clear(); });
    });
    benchmark::RegisterBenchmark(("fcitx5_key/" + name).c_str(), [theirs, &t](benchmark::State& st) {
      run(st, t.theirs, [&](const std::string& k) { theirs->press(k); }, [&] { theirs->clear(); });
    });
  }
  for (const char* name : {"zelvan", "cns11643"}) {
    if (!tables.count(name)) continue;
    fs::path dir = std::string(name) == "zelvan" ? fs::path(ZLV_INPUT_DIR "/fcitx5") : kFcitx5Shared;
    benchmark::RegisterBenchmark((std::string("fcitx5_load/") + name).c_str(), [dir, name](benchmark::State& st) {
      for (auto _ : st) ime::Fcitx5Table t(dir, name);
    })->Unit(benchmark::kMillisecond);
  }

  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  rime.reset();
  fs::remove_all(user);
  return 0;
}
