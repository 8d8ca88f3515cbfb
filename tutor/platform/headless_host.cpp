// The headless front end: keys from a script, a virtual clock, no audio.
#include <cstdio>
#include <cstdlib>
#include <deque>

#include "machine.h"

namespace platform {

namespace {

struct Named {
  const char* name;
  int code;
};
constexpr Named kKeys[] = {
    {"esc", 27},    {"enter", 13},  {"bs", 8},     {"space", 32}, {"tab", 9},
    {"lt", '<'},    {"up", kExtended + kUp},       {"down", kExtended + kDown},
    {"left", kExtended + kLeft},    {"right", kExtended + kRight},
    {"pgup", kExtended + kPgUp},    {"pgdn", kExtended + kPgDn},
    {"home", kExtended + kHome},    {"end", kExtended + kEnd},
    {"ins", kExtended + kIns},      {"del", kExtended + kDel},
};

bool parse_token(const std::string& t, ScriptItem& item) {
  for (const Named& k : kKeys)
    if (t == k.name) return item = {ScriptItem::Key, k.code, {}}, true;
  if (t.size() >= 2 && t.size() <= 3 && t[0] == 'f') {
    int n = std::atoi(t.c_str() + 1);
    if (n >= 1 && n <= 10 && std::to_string(n) == t.substr(1))
      return item = {ScriptItem::Key, kExtended + kF1 + n - 1, {}}, true;
  }
  size_t colon = t.find(':');
  if (colon == std::string::npos) return false;
  std::string kind = t.substr(0, colon), arg = t.substr(colon + 1);
  if (arg.empty()) return false;
  if (kind == "wait") {
    if (arg.size() > 6 || arg.find_first_not_of("0123456789") != std::string::npos) return false;
    item = {ScriptItem::Wait, std::atoi(arg.c_str()), {}};
    return true;
  }
  if (kind == "shot") return item = {ScriptItem::Shot, 0, arg}, true;
  if (kind == "text") return item = {ScriptItem::Text, 0, arg}, true;
  return false;
}

// A program that polls for keys without ever waiting would spin for ever
// on an empty script; after this many empty polls in a row it waits.
constexpr int kPollsBeforeWait = 1000;

class HeadlessHost final : public Host {
 public:
  HeadlessHost(std::vector<ScriptItem> items, int clock_start)
      : script_(items.begin(), items.end()), seconds_(clock_start) {}

  int key(bool wait, bool take) override {
    if (!wait && script_.size() > 0 && script_.front().kind == ScriptItem::Key) {
      empty_polls_ = 0;
      return front_key(take);
    }
    if (!wait && ++empty_polls_ < kPollsBeforeWait) return -1;
    empty_polls_ = 0;
    while (!script_.empty() && script_.front().kind != ScriptItem::Key) {
      run(script_.front());
      script_.pop_front();
    }
    if (script_.empty()) script_exhausted();
    return front_key(take);
  }

  void push(const std::vector<ScriptItem>& items) { script_.insert(script_.end(), items.begin(), items.end()); }

  void tone(unsigned, unsigned) override {}
  void silence(unsigned) override {}
  void bell() override {}
  void clock(int& seconds_of_day, int& hundredths) override {
    seconds_of_day = static_cast<int>(seconds_ % 86400);
    hundredths = 0;
  }
  void finish(bool) override {}

 private:
  int front_key(bool take) {
    int k = script_.front().value;
    if (take) script_.pop_front();
    return k;
  }

  void run(const ScriptItem& item) {
    bool ok = true;
    switch (item.kind) {
      case ScriptItem::Wait: seconds_ += item.value; break;
      case ScriptItem::Shot: ok = write_png(item.file); break;
      case ScriptItem::Text: ok = write_text_dump(item.file); break;
      case ScriptItem::Key: break;
    }
    if (!ok) std::fprintf(stderr, "tutor: cannot write %s\n", item.file.c_str());
  }

  std::deque<ScriptItem> script_;
  long long seconds_;
  int empty_polls_ = 0;
};

}  // namespace

bool parse_key_script(const std::string& script, std::vector<ScriptItem>& out, std::string& error) {
  out.clear();
  for (size_t i = 0; i < script.size(); ++i) {
    unsigned char c = script[i];
    if (c != '<') {
      if (c < 32 || c > 126) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "key script: character 0x%02X at %zu is not a key", c, i);
        error = buf;
        return false;
      }
      out.push_back({ScriptItem::Key, c, {}});
      continue;
    }
    size_t close = script.find('>', i);
    std::string token = script.substr(i, close == std::string::npos ? std::string::npos : close - i + 1);
    ScriptItem item;
    if (close == std::string::npos || !parse_token(script.substr(i + 1, close - i - 1), item)) {
      error = "key script: bad token " + token;
      return false;
    }
    out.push_back(item);
    i = close;
  }
  return true;
}

namespace {

std::vector<ScriptItem> script_or_exit(const std::string& script) {
  std::vector<ScriptItem> items;
  std::string error;
  if (!parse_key_script(script, items, error)) {
    std::fprintf(stderr, "tutor: %s\n", error.c_str());
    std::exit(2);
  }
  return items;
}

}  // namespace

std::unique_ptr<Host> make_headless_host(const Options& options) {
  return std::make_unique<HeadlessHost>(script_or_exit(options.keys), options.clock_seconds);
}

void push_keys(const std::string& script) {
  std::vector<ScriptItem> items = script_or_exit(script);
  if (auto* h = dynamic_cast<HeadlessHost*>(machine().host.get())) h->push(items);
}

}  // namespace platform
