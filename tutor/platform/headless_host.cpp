// The headless front end: keys from a script, a virtual clock, no audio.
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "machine.h"

namespace platform {

namespace {

// One key-script item: a key, or an action the script performs.
struct ScriptItem {
  enum Kind { Key, Wait, Shot, Text, Close, Signal } kind;
  int value;          // key code, seconds or signal number
  std::string file;
};

bool parse_token(const std::string& t, ScriptItem& item) {
  for (const NamedKey& k : kNamedKeys)
    if (t == k.token) return item = {ScriptItem::Key, k.code, {}}, true;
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

}  // namespace

// The key script, read one item at a time as the program asks for keys: the
// --keys text or the --keys-file, then what push_keys adds. Nothing is read
// ahead, so a script of any length costs the memory of one item.
class KeyScript {
 public:
  void add_text(const std::string& text) { sources_.push_back({text, 0, nullptr, 0, {}, 0, {}}); }
  // False with `error` when the file cannot be opened.
  bool add_file(const std::string& path, std::string& error) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f) sources_.push_back({{}, 0, File(f), 0, path, 0, {}});
    else error = "cannot read key file " + path + ": " + std::strerror(errno);
    return f != nullptr;
  }

  // The next item, nullptr at the end. The script has been checked before
  // the run; should it go bad now, the run ends as with a bad command line.
  const ScriptItem* front() {
    while (!ahead_ && !sources_.empty()) {
      ScriptItem item;
      std::string error;
      int got = read(sources_.front(), item, error);
      if (got > 0) ahead_ = std::move(item);
      else if (got == 0) sources_.pop_front();
      else bad(error, got == kUnreadable ? 1 : 2);
    }
    return ahead_ ? &*ahead_ : nullptr;
  }
  void pop() { ahead_.reset(); }

  // Reads to the end: 0, or 2 for a bad item and 1 for a file that cannot
  // be read, with the message in `error`.
  int check(std::string& error) {
    for (Source& src : sources_) {
      ScriptItem item;
      int got;
      while ((got = read(src, item, error)) > 0) {
      }
      if (got < 0) return got == kUnreadable ? 1 : 2;
    }
    return 0;
  }

  [[noreturn]] static void bad(const std::string& error, int status) {
    std::fprintf(stderr, "tutor: %s\n", error.c_str());
    std::exit(status);
  }

 private:
  struct CloseFile {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  using File = std::unique_ptr<std::FILE, CloseFile>;
  struct Source {
    std::string text;
    size_t pos;
    File file;      // when set, the text comes from here, line breaks left out
    size_t at;      // characters read
    std::string path;
    size_t bytes;   // of the file, line breaks too
    std::string problem;  // why the file cannot be read on
  };

  // A file that ends nowhere (a device, a runaway writer) stops here.
  static constexpr size_t kFileLimit = size_t(64) << 20;
  // get() and read() for a file that cannot be read on.
  static constexpr int kUnreadable = -2;

  static int get(Source& s) {
    int c;
    if (s.file) {
      do {
        c = std::getc(s.file.get());
        if (c != EOF && ++s.bytes > kFileLimit) s.problem = "larger than " + std::to_string(kFileLimit) + " bytes";
      } while ((c == '\n' || c == '\r') && s.problem.empty());
      if (c == EOF && std::ferror(s.file.get())) s.problem = std::strerror(errno);
      if (!s.problem.empty()) return kUnreadable;
    } else {
      c = s.pos < s.text.size() ? static_cast<unsigned char>(s.text[s.pos++]) : EOF;
    }
    if (c != EOF) ++s.at;
    return c;
  }

  // 1: an item; 0: the source has ended; -1: a bad item, kUnreadable: a
  // file that cannot be read on, either named in `error`.
  static int read(Source& s, ScriptItem& item, std::string& error) {
    const std::string where = s.file ? "key file " + s.path + ": " : "key script: ";
    int c = get(s);
    const bool token = c == '<';
    std::string body;
    if (token)
      while ((c = get(s)) >= 0 && c != '>') body += char(c);
    if (c == kUnreadable) {
      error = "cannot read key file " + s.path + ": " + s.problem;
      return kUnreadable;
    }
    if (!token) {
      if (c == EOF) return 0;
      if (c < 32 || c > 126) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "character 0x%02X at %zu is not a key", c, s.at - 1);
        error = where + buf;
        return -1;
      }
      item = {ScriptItem::Key, c, {}};
      return 1;
    }
    if (c == EOF || !parse_token(body, item)) {
      error = where + "bad token <" + body + (c == EOF ? "" : ">");
      return -1;
    }
    return 1;
  }

  std::deque<Source> sources_;
  std::optional<ScriptItem> ahead_;
};

namespace {

// A program that polls for keys without ever waiting would spin for ever
// on an empty script; after this many empty polls in a row it waits.
constexpr int kPollsBeforeWait = 1000;

class HeadlessHost final : public Host {
 public:
  explicit HeadlessHost(const Options& o) : seconds_(o.clock_seconds) {
    std::string error;
    if (!o.keys.empty()) script_.add_text(o.keys);
    if (!o.keys_file.empty() && !script_.add_file(o.keys_file, error)) KeyScript::bad(error, 1);
  }

  KeyScript& script() { return script_; }

  void present() override {}

  int key(bool wait, bool take) override {
    const ScriptItem* item = script_.front();
    if (!wait && item && item->kind == ScriptItem::Key) {
      empty_polls_ = 0;
      return front_key(take);
    }
    if (!wait && ++empty_polls_ < kPollsBeforeWait) return -1;
    empty_polls_ = 0;
    for (; item && item->kind != ScriptItem::Key; item = script_.front()) {
      run(*item);
      script_.pop();
      if (wait && quit_requested()) return -1;
    }
    if (!item) script_exhausted();
    return front_key(take);
  }

  void tone(unsigned, unsigned) override {}
  void silence(unsigned) override {}
  void bell() override {}
  void clock(int& seconds_of_day, int& hundredths) override {
    seconds_of_day = static_cast<int>(seconds_ % 86400);
    hundredths = 0;
  }
  // The virtual calendar starts on Monday 2024-01-01; passing midnight
  // turns the day.
  void date(int& year, int& month, int& day) override {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    long long left = seconds_ / 86400;
    for (year = 2024;; ++year) {
      const int n = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0) ? 366 : 365;
      if (left < n) break;
      left -= n;
    }
    for (month = 1;; ++month) {
      const int n = kDays[month - 1] + (month == 2 && year % 4 == 0 && (year % 100 != 0 || year % 400 == 0));
      if (left < n) break;
      left -= n;
    }
    day = int(left) + 1;
  }
  void finish(bool) override {}

 private:
  int front_key(bool take) {
    int k = script_.front()->value;
    if (take) script_.pop();
    return k;
  }

  // A screenshot or dump that cannot be written ends the run.
  void run(const ScriptItem& item) {
    switch (item.kind) {
      case ScriptItem::Wait: seconds_ += item.value; return;
      case ScriptItem::Shot: output_written("screenshot", item.file, write_png(item.file)); break;
      case ScriptItem::Text: output_written("text dump", item.file, write_text_dump(item.file)); break;
      case ScriptItem::Close: request_quit(); return;
      case ScriptItem::Signal: std::raise(item.value); return;
      case ScriptItem::Key: return;
    }
    if (machine().output_lost) {
      end_of_run(false);
      std::exit(1);
    }
  }

  KeyScript script_;
  long long seconds_;
  int empty_polls_ = 0;
};

}  // namespace

int check_key_script(const std::string& keys, const std::string& keys_file, std::string& error) {
  KeyScript s;
  s.add_text(keys);
  // A pipe, FIFO or terminal can be read only once, as the run asks for
  // keys: its problems are found then.
  struct stat st;
  const bool stream = ::stat(keys_file.c_str(), &st) == 0 &&
                      (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode) || S_ISSOCK(st.st_mode));
  if (!keys_file.empty() && !stream && !s.add_file(keys_file, error)) return 1;
  return s.check(error);
}

std::unique_ptr<Host> make_headless_host(const Options& options, KeyScript*& script) {
  auto host = std::make_unique<HeadlessHost>(options);
  script = &host->script();
  return host;
}

void push_keys(const std::string& keys) {
  std::string error;
  if (int status = check_key_script(keys, "", error)) KeyScript::bad(error, status);
  if (KeyScript* s = machine().script) s->add_text(keys);
}

}  // namespace platform
