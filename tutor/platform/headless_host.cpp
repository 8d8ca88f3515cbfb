// The headless front end: keys from a script, a virtual clock, no audio.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>

#include "machine.h"

namespace platform {

// The keys and actions still to come.
struct KeyScript {
  std::deque<ScriptItem> items;
};

namespace {

struct Named {
  const char* name;
  int code;
};
constexpr Named kKeys[] = {
    {"esc", KEY_ESC},   {"enter", KEY_ENTER}, {"bs", KEY_BS},     {"space", ' '},  {"tab", KEY_TAB},
    {"lt", '<'},        {"up", KEY_UP},       {"down", KEY_DOWN}, {"left", KEY_LEFT},
    {"right", KEY_RIGHT}, {"pgup", KEY_PGUP}, {"pgdn", KEY_PGDN}, {"home", KEY_HOME},
    {"end", KEY_END},   {"ins", KEY_INS},     {"del", KEY_DEL},
};

bool parse_token(const std::string& t, ScriptItem& item) {
  for (const Named& k : kKeys)
    if (t == k.name) return item = {ScriptItem::Key, k.code, {}}, true;
  if (t == "close") return item = {ScriptItem::Close, 0, {}}, true;
  if (t.size() >= 2 && t.size() <= 3 && t[0] == 'f') {
    int n = std::atoi(t.c_str() + 1);
    if (n >= 1 && n <= 10 && std::to_string(n) == t.substr(1))
      return item = {ScriptItem::Key, KEY_F1 + n - 1, {}}, true;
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
  if (kind == "signal" && (arg == "term" || arg == "hup"))
    return item = {ScriptItem::Signal, arg == "term" ? SIGTERM : SIGHUP, {}}, true;
  if (kind == "shot") return item = {ScriptItem::Shot, 0, arg}, true;
  if (kind == "text") return item = {ScriptItem::Text, 0, arg}, true;
  return false;
}

// A program that polls for keys without ever waiting would spin for ever
// on an empty script; after this many empty polls in a row it waits.
constexpr int kPollsBeforeWait = 1000;

class HeadlessHost final : public Host {
 public:
  HeadlessHost(const std::vector<ScriptItem>& items, int clock_start) : seconds_(clock_start) {
    script_.items.assign(items.begin(), items.end());
  }

  KeyScript& script() { return script_; }

  int key(bool wait, bool take) override {
    std::deque<ScriptItem>& items = script_.items;
    if (!wait && !items.empty() && items.front().kind == ScriptItem::Key) {
      empty_polls_ = 0;
      return front_key(take);
    }
    if (!wait && ++empty_polls_ < kPollsBeforeWait) return -1;
    empty_polls_ = 0;
    while (!items.empty() && items.front().kind != ScriptItem::Key) {
      run(items.front());
      items.pop_front();
      if (wait && quit_requested()) return -1;
    }
    if (items.empty()) script_exhausted();
    return front_key(take);
  }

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
    int k = script_.items.front().value;
    if (take) script_.items.pop_front();
    return k;
  }

  void run(const ScriptItem& item) {
    bool ok = true;
    switch (item.kind) {
      case ScriptItem::Wait: seconds_ += item.value; break;
      case ScriptItem::Shot: ok = write_png(item.file); break;
      case ScriptItem::Text: ok = write_text_dump(item.file); break;
      case ScriptItem::Close: request_quit(); break;
      case ScriptItem::Signal: std::raise(item.value); break;
      case ScriptItem::Key: break;
    }
    if (!ok) std::fprintf(stderr, "tutor: cannot write %s\n", item.file.c_str());
  }

  KeyScript script_;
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

std::unique_ptr<Host> make_headless_host(const Options& options, KeyScript*& script) {
  auto host = std::make_unique<HeadlessHost>(script_or_exit(options.keys), options.clock_seconds);
  script = &host->script();
  return host;
}

void push_keys(const std::string& script) {
  std::vector<ScriptItem> items = script_or_exit(script);
  if (KeyScript* s = machine().script) s->items.insert(s->items.end(), items.begin(), items.end());
}

}  // namespace platform
