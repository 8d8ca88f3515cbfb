/*
 * Types key scripts into input method engines and returns the text they commit: Rime through its C
 * API, fcitx5's table handling rebuilt on libime, and a real fcitx5 process on a private D-Bus.
 * split_keys cuts a script into single characters and {names}; the type() methods drop what an
 * earlier script left, feed the keys one by one, and write a key the engine does not take as {key}
 * at the place where a program would have received it. Rime keeps one session per schema in a
 * process-wide engine, while the table driver keeps its composition in State. The process driver
 * needs its bus, then fcitx5, then an input context before a key can be sent.
 */
#include "ime_drivers.h"

#include <fcntl.h>
#include <rime_api.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include <fcitx-utils/key.h>
#include <fcitx-utils/keysym.h>
#include <libime/core/languagemodel.h>
#include <libime/core/userlanguagemodel.h>
#include <libime/table/tablebaseddictionary.h>
#include <libime/table/tablecontext.h>
#include <libime/table/tableoptions.h>

namespace fs = std::filesystem;

extern char** environ;

namespace ime {

namespace {

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

// "a{space}b" gives "a", "{space}" and "b". A brace that is never closed stands for itself, and so
// does the first one of "{}", which makes two keys. Outside braces the cut goes by bytes, so a
// character beyond ASCII would fall apart.
std::vector<std::string> split_keys(const std::string& script) {
  std::vector<std::string> keys;
  for (size_t i = 0; i < script.size(); i++) {
    size_t end = script[i] == '{' ? script.find('}', i) : std::string::npos;
    if (end == std::string::npos || end == i + 1) {
      keys.push_back(script.substr(i, 1));
    } else {
      keys.push_back(script.substr(i, end - i + 1));
      i = end;
    }
  }
  return keys;
}

// Relies on split_keys: a key longer than one byte has a brace at either end.
std::string key_name(const std::string& key) { return key.size() > 1 ? key.substr(1, key.size() - 2) : key; }

// ---- Rime ----

namespace {

RimeApi* rime() { return rime_get_api(); }

// Gives X key symbols. For printable ASCII the symbol is the character code itself, 'a' being
// 0x61; the rest must be in the table, and an unknown name throws so that a misspelt script does
// not pass unnoticed.
int rime_keycode(const std::string& key) {
  static const std::map<std::string, int> named = {
      {"space", 0x20}, {"BackSpace", 0xff08}, {"Return", 0xff0d}, {"Escape", 0xff1b}};
  if (key.size() == 1) return (unsigned char)key[0];
  auto it = named.find(key_name(key));
  if (it == named.end()) throw std::invalid_argument("no key " + key);
  return it->second;
}

}  // namespace

Rime::Rime(const std::string& shared_dir, const std::string& user_dir, const std::vector<std::string>& schemas) {
  // librime's state is global to the process. The flag is never lowered, so a second engine is
  // refused even after the first was destroyed or failed to start.
  static bool set_up = false;
  if (set_up) throw std::logic_error("one Rime engine per process");
  set_up = true;
  // Declares the struct zeroed and fills in its data_size, from which librime tells which fields
  // the caller knows.
  RIME_STRUCT(RimeTraits, traits);
  traits.shared_data_dir = shared_dir.c_str();
  traits.user_data_dir = user_dir.c_str();
  traits.distribution_name = "Zelvan tests";
  traits.distribution_code_name = "zelvan-tests";
  traits.distribution_version = "1";
  traits.app_name = "rime.zelvan-tests";
  traits.min_log_level = 3;  // fatal only: deployment notes every file it misses
  rime()->setup(&traits);
  // Makes deploying possible before the engine itself starts: the schemas have to be built by the
  // time initialize() runs and sessions select them.
  rime()->deployer_initialize(&traits);
  for (const std::string& id : schemas) {
    fs::path file = fs::path(user_dir) / (id + ".schema.yaml");
    // A schema file in the user directory wins over the shared one of the same name.
    if (!fs::exists(file)) file = fs::path(shared_dir) / (id + ".schema.yaml");
    auto t0 = std::chrono::steady_clock::now();
    if (!rime()->deploy_schema(file.c_str())) throw std::runtime_error("Rime cannot deploy " + file.string());
    deploy_seconds_[id] = seconds_since(t0);
  }
  rime()->initialize(&traits);
  for (const std::string& id : schemas) {
    auto t0 = std::chrono::steady_clock::now();
    // Each schema keeps a session of its own for the engine's life, so their compositions do not
    // mix. The time noted covers both creating the session and selecting the schema.
    RimeSessionId s = rime()->create_session();
    if (!s || !rime()->select_schema(s, id.c_str())) throw std::runtime_error("Rime has no schema " + id);
    load_seconds_[id] = seconds_since(t0);
    sessions_[id] = s;
  }
}

Rime::~Rime() {
  // Sessions go before finalize(), which takes down the service they belong to.
  for (auto& [id, s] : sessions_) rime()->destroy_session(s);
  rime()->finalize();
}

// Fetching a commit also empties it in the session, so each piece of text is returned once; ""
// means nothing was committed. The text is copied because free_commit releases librime's own.
std::string Rime::take_commit(unsigned long session) {
  RIME_STRUCT(RimeCommit, commit);
  std::string text;
  if (rime()->get_commit(session, &commit)) {
    if (commit.text) text = commit.text;
    rime()->free_commit(&commit);
  }
  return text;
}

// Clearing the composition is not enough: text committed but not yet fetched would turn up at the
// head of the next script's output.
void Rime::clear(const std::string& schema) {
  RimeSessionId s = sessions_.at(schema);
  rime()->clear_composition(s);
  take_commit(s);
}

// librime parses the whole script itself. The commits are fetched once at the end and, unlike in
// type(), a key the engine refuses leaves no mark.
std::string Rime::simulate(const std::string& schema, const std::string& script) {
  clear(schema);
  RimeSessionId s = sessions_.at(schema);
  rime()->simulate_key_sequence(s, script.c_str());
  return take_commit(s);
}

std::string Rime::type(const std::string& schema, const std::string& script) {
  clear(schema);
  RimeSessionId s = sessions_.at(schema);
  std::string out;
  for (const std::string& key : split_keys(script)) {
    bool taken = rime()->process_key(s, rime_keycode(key), 0);
    // Fetched before the mark is written, since a refused key may still commit what was composed,
    // and that text comes before the key.
    out += take_commit(s);
    if (!taken) out += "{" + key_name(key) + "}";
  }
  return out;
}

// Does not clear first, so presses build on one another; what they commit is thrown away.
void Rime::press(const std::string& schema, const std::string& key) {
  RimeSessionId s = sessions_.at(schema);
  rime()->process_key(s, rime_keycode(key), 0);
  take_commit(s);
}

// ---- fcitx5's table engine ----

namespace {

using Ini = std::map<std::string, std::map<std::string, std::string>>;

// A header's name is kept whole, so [Table/PrevPage] is one section and not a nested one. Blanks
// are not trimmed, a repeated key keeps its last value, and only the first = splits: "A=B=C" gives
// A the value "B=C". A header with no keys under it leaves no entry.
Ini read_ini(const fs::path& file) {
  std::ifstream in(file);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  Ini ini;
  std::string line, section;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[' && line.back() == ']') {
      section = line.substr(1, line.size() - 2);
    } else if (size_t eq = line.find('='); eq != std::string::npos) {
      ini[section][line.substr(0, eq)] = line.substr(eq + 1);
    }
  }
  return ini;
}

}  // namespace

// Plays the part of fcitx5's table addon for one composition: key() feeds ctx, appends what is
// committed to out, and keeps the candidate page in step. ctx is built on dict and model, so it is
// declared after them and thereby destroyed first.
struct Fcitx5Table::State {
  Ini ini;
  libime::TableBasedDictionary dict;
  std::unique_ptr<libime::UserLanguageModel> model;
  std::unique_ptr<libime::TableContext> ctx;
  // The engine's own settings (fcitx5's TableConfig), with its defaults.
  int page_size = 5;
  // With commit_after_select a segment goes to out as soon as it is selected; without it the
  // segments gather in ctx until commit_buffer.
  bool commit_after_select = true, commit_invalid_segment = false;
  fcitx::KeyList prev_page{fcitx::Key(FcitxKey_Up)}, next_page{fcitx::Key(FcitxKey_Down)}, selection;
  // The candidate list on the input panel: rebuilt on the first page after
  // each change of the composition, turned by the page keys.
  bool has_list = false, used_next = false;
  size_t page = 0;
  std::string out;

  std::string get(const std::string& section, const std::string& key, const std::string& fallback = "") const {
    auto s = ini.find(section);
    if (s == ini.end()) return fallback;
    auto k = s->second.find(key);
    return k == s->second.end() ? fallback : k->second;
  }
  bool flag(const std::string& key, bool fallback) const {
    std::string v = get("Table", key);
    // Only the exact word True is true: "true" or "1" turns a setting off. An empty value counts
    // as absent, here and in number().
    return v.empty() ? fallback : v == "True";
  }
  int number(const std::string& key, int fallback) const {
    std::string v = get("Table", key);
    return v.empty() ? fallback : std::stoi(v);
  }
  // Reads the entries 0, 1, 2 and on up to the first gap: 0, 1 and 3 give two keys. A section that
  // has entries but no 0 gives an empty list, not the fallback.
  fcitx::KeyList keys(const std::string& section, fcitx::KeyList fallback) const {
    auto s = ini.find(section);
    if (s == ini.end()) return fallback;
    fcitx::KeyList list;
    for (int i = 0; s->second.count(std::to_string(i)); i++) list.emplace_back(s->second.at(std::to_string(i)));
    return list;
  }

  size_t total() const { return ctx->candidates().size(); }
  // The last page may be short: 12 candidates at 5 a page leave 12 - 2 * 5 = 2 on page 2, counted
  // from 0. page must not pass the end of the list, or the unsigned subtraction wraps.
  size_t on_page() const { return std::min<size_t>(page_size, total() - page * page_size); }
  // Under commit_after_select a fully selected context counts as empty, because its text is
  // already in out even though ctx still holds it.
  bool context_empty() const { return commit_after_select ? ctx->empty() || ctx->selected() : ctx->empty(); }

  // Has to follow a change of ctx, as a page kept from the old list could lie past the end of the
  // new one.
  void update_ui() {
    has_list = !ctx->userInput().empty() && total() > 0;
    page = 0;
    used_next = false;
  }
  void reset() {
    ctx->clear();
    has_list = false;
    page = 0;
  }
  // Covers the segments from `from` up to but not including `to`, leaving out those marked invalid
  // unless commit_invalid_segment is set.
  std::string segments(size_t from, size_t to) const {
    std::string s;
    for (size_t i = from; i < to; i++) {
      auto [word, valid] = ctx->selectedSegment(i);
      if (valid || commit_invalid_segment) s += word;
    }
    return s;
  }
  // `from` is the number of segments before the change, so only new ones go out: with 2 before and
  // 3 now, segment 2 alone is added and nothing is committed twice.
  void commit_after(size_t from) {
    if (commit_after_select) out += segments(from, ctx->selectedSize());
  }
  // Ends the composition. Under commit_after_select the selected segments are in out already and
  // must not be added again. The code still being typed is read before clear() drops it.
  void commit_buffer(bool with_code) {
    std::string s = commit_after_select ? "" : segments(0, ctx->selectedSize());
    if (with_code) s += ctx->currentCode();
    out += s;
    ctx->clear();
  }
  void select(size_t idx) {
    size_t from = ctx->selectedSize();
    ctx->select(idx);
    commit_after(from);
    // Once the selections cover the whole input the composition is over and the context is
    // emptied; otherwise the rest of the code stays for the next choice.
    if (ctx->selected()) commit_buffer(true);
    update_ui();
  }
  // Takes the first candidate of the page shown, not of the whole list: on page 1 at 5 a page that
  // is index 5. False tells the caller there was no list to choose from.
  bool auto_select_candidate() {
    if (!has_list || total() == 0) return false;
    select(page * page_size);
    return true;
  }

  // The table addon's key handler, for the keys of the scripts: true when
  // the key is taken, false when it reaches the program.
  bool key(const fcitx::Key& k) {
    // 0 for a key that stands for no character; such a key is not offered to ctx as input.
    const uint32_t chr = fcitx::Key::keySymToUnicode(k.sym());
    if (has_list) {
      int idx = k.keyListIndex(selection);
      // A selection key is taken even when the page has no candidate in that place: the fifth key
      // on a page of three does nothing, and the program does not see it.
      if (idx >= 0) {
        if (size_t(idx) < on_page()) select(page * page_size + idx);
        return true;
      }
      if (k.checkKeyList(prev_page)) {
        if (page > 0) {
          page--;
          return true;
        }
        // on the first page a printable key goes on as a key of its own
        if (used_next || !chr) return true;
      } else if (k.checkKeyList(next_page)) {
        // From here until update_ui runs again, the previous-page key is taken on the first page
        // even when printable. On the last page the next-page key is taken and does nothing.
        if ((page + 1) * page_size < total()) page++, used_next = true;
        return true;
      }
    }
    if (k.check(FcitxKey_Escape)) {
      // Read before reset() empties the context. With nothing composed, Escape goes on as a key
      // the table does not use.
      bool taken = !context_empty();
      reset();
      if (taken) return true;
    }
    const std::string str = chr ? fcitx::Key::keySymToUTF8(k.sym()) : "";
    if (chr && ctx->isValidInput(chr)) {
      // Typing may itself select a segment, as tables with AutoSelect do, so the count is taken
      // first and whatever was selected is committed at once.
      size_t from = ctx->selectedSize();
      ctx->type(str);
      commit_after(from);
      // a letter with no candidates of its own starts no code
      bool no_start = ctx->candidates().empty() &&
                      (commit_after_select ? ctx->currentCode() == str : ctx->userInput() == str);
      if (!no_start) {
        update_ui();
        return true;
      }
      ctx->backspace();  // not the start of a code: the key goes on
      // Without a list the fall-through to the end cannot pick an outdated candidate; it commits
      // what is left in the context instead.
      has_list = false;
    } else if (!context_empty()) {
      if (k.sym() == FcitxKey_Return) {
        // Return puts out the code as typed. If the input was fully selected there was no code
        // left for it, so the key goes on to the program too; this has to be asked before
        // commit_buffer clears the context.
        bool taken = !ctx->selected();
        commit_buffer(true);
        update_ui();
        if (taken) return true;
      } else if (k.check(FcitxKey_BackSpace)) {
        if (commit_after_select && ctx->selected()) {
          commit_buffer(false);
          update_ui();
          return false;
        }
        ctx->backspace();
        update_ui();
        return true;
      } else if (!ctx->selected() && k.check(FcitxKey_space)) {
        // Space is taken even when there is no candidate; the code then stays as it is.
        auto_select_candidate();
        update_ui();
        return true;
      }
    }
    // a key the table does not use: whatever is composed is committed first
    if (commit_after_select && context_empty() && (k.check(FcitxKey_BackSpace) || k.sym() == FcitxKey_Return))
      commit_buffer(false);
    // A key with a character puts out the page's first candidate or, failing that, the raw code. A
    // key without one leaves the composition standing.
    if (chr && !auto_select_candidate()) commit_buffer(true);
    update_ui();
    return false;
  }
};

// Builds things in the order they depend on one another: the configuration names the dictionary,
// the dictionary gets its options, and the context comes last, on top of dictionary and model.
Fcitx5Table::Fcitx5Table(const std::string& data_dir, const std::string& name) : s_(std::make_unique<State>()) {
  State& s = *s_;
  s.ini = read_ini(fs::path(data_dir) / "inputmethod" / (name + ".conf"));
  std::string file = s.get("Table", "File");
  fs::path dict = fs::path(file).is_absolute() ? fs::path(file) : fs::path(data_dir) / file;
  auto t0 = std::chrono::steady_clock::now();
  s.dict.load(dict.c_str());
  load_seconds_ = seconds_since(t0);

  // As fcitx5 hands its [Table] settings to libime.
  libime::TableOptions o;
  std::string order = s.get("Table", "OrderPolicy", "Freq");
  o.setOrderPolicy(order == "No" ? libime::OrderPolicy::No
                   : order == "Fast" ? libime::OrderPolicy::Fast
                                     : libime::OrderPolicy::Freq);
  o.setNoSortInputLength(s.number("NoSortInputLength", 0));
  o.setAutoSelect(s.flag("AutoSelect", false));
  o.setAutoSelectLength(s.number("AutoSelectLength", 0));
  o.setNoMatchAutoSelectLength(s.number("NoMatchAutoSelectLength", 0));
  std::string matching = s.get("Table", "MatchingKey");
  o.setMatchingKey(matching.empty() ? 0 : fcitx::Key::keySymToUnicode(fcitx::Key(matching).sym()));
  o.setExactMatch(s.flag("ExactMatch", false));
  o.setLearning(s.flag("Learning", true));
  o.setAutoPhraseLength(s.number("AutoPhraseLength", -1));
  o.setSaveAutoPhraseAfter(s.number("SaveAutoPhraseAfter", -1));
  o.setLanguageCode(s.get("InputMethod", "LangCode"));
  s.dict.setTableOptions(o);

  std::shared_ptr<const libime::StaticLanguageModelFile> lm;
  if (s.flag("UseSystemLanguageModel", true)) {
    // A missing language model does not stop the table from loading: lm stays null and the user
    // model has no system model beneath it.
    try {
      lm = libime::DefaultLanguageModelResolver::instance().languageModelFileForLanguage(o.languageCode());
    } catch (...) {
    }
  }
  s.model = std::make_unique<libime::UserLanguageModel>(lm);
  s.model->setUseOnlyUnigram(!s.flag("UseContextRelatedOrder", true));
  s.ctx = std::make_unique<libime::TableContext>(s.dict, *s.model);

  s.page_size = s.number("PageSize", 5);
  s.commit_after_select = s.flag("CommitAfterSelect", true);
  s.commit_invalid_segment = s.flag("CommitInvalidSegment", false);
  // The present value is the fallback, so a table without this section keeps the Up key.
  s.prev_page = s.keys("Table/PrevPage", s.prev_page);
  s.next_page = s.keys("Table/NextPage", s.next_page);
  fcitx::KeyList digits;
  // A key's place in the list is the candidate's place on the page: "1" is index 0 and "0" is
  // index 9.
  for (const char* d : {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"}) digits.emplace_back(d);
  s.selection = s.keys("Table/Selection", digits);
}

Fcitx5Table::~Fcitx5Table() = default;

std::string Fcitx5Table::code_of(const std::string& text) const { return s_->dict.reverseLookup(text); }

void Fcitx5Table::clear() {
  s_->reset();
  s_->out.clear();
}

bool Fcitx5Table::press(const std::string& key) {
  // One byte is taken as a character, anything longer as a key name in braces. What the key
  // commits stays in s_->out until the next clear() or type().
  fcitx::Key k = key.size() == 1 ? fcitx::Key(fcitx::Key::keySymFromUnicode((unsigned char)key[0]))
                                 : fcitx::Key(key_name(key));
  if (k.sym() == FcitxKey_None) throw std::invalid_argument("no key " + key);
  return s_->key(k);
}

std::string Fcitx5Table::type(const std::string& script) {
  clear();
  for (const std::string& key : split_keys(script)) {
    // press() has added any commit to out by now, so the mark follows the text that was committed
    // ahead of the key.
    if (!press(key)) s_->out += "{" + key_name(key) + "}";
  }
  std::string out = s_->out;
  s_->out.clear();
  return out;
}

// ---- fcitx5 itself ----

namespace {

bool on_path(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  for (size_t at = 0, end; at <= dirs.size(); at = end + 1) {
    end = dirs.find(':', at);
    // The last entry has no colon after it. For "/usr/bin:/bin", 13 characters, `at` goes from 0
    // to 9 and then to 14, which ends the loop.
    if (end == std::string::npos) end = dirs.size();
    if (access((dirs.substr(at, end - at) + "/" + program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

// Starts `argv` with `env`, its output to `log` (or standard output to
// `out_fd`); the process id.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& log,
            int out_fd = -1) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  // File actions run in order: stderr must be on the log before it is copied to stdout below.
  // O_APPEND lets both processes write to one log without overwriting each other.
  posix_spawn_file_actions_addopen(&fa, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (out_fd >= 0) posix_spawn_file_actions_adddup2(&fa, out_fd, 1);
  else posix_spawn_file_actions_adddup2(&fa, 2, 1);
  std::vector<char*> a, e;
  for (const std::string& x : argv) a.push_back(const_cast<char*>(x.c_str()));
  for (const std::string& x : env) e.push_back(const_cast<char*>(x.c_str()));
  a.push_back(nullptr);
  e.push_back(nullptr);
  pid_t pid;
  // Returns the error number itself instead of setting errno.
  int err = posix_spawnp(&pid, a[0], &fa, nullptr, a.data(), e.data());
  posix_spawn_file_actions_destroy(&fa);
  if (err) throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(err));
  return pid;
}

// Ends a process this driver started, by its id, within a few seconds.
void stop(pid_t pid) {
  // A pid that was never set must not reach kill(), where -1 means every process we may signal.
  // The process should have been asked to end before this call: it gets 60 * 50 ms = 3 seconds,
  // then SIGKILL, and is reaped either way.
  if (pid <= 0) return;
  for (int i = 0; i < 60; i++, std::this_thread::sleep_for(std::chrono::milliseconds(50)))
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

std::string env_of(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(name) + "=" + v : "";
}

}  // namespace

// The connection and what came in over it. on_commit runs only while sd-bus dispatches messages,
// so commits does not grow until drain() is called, even if signals have already arrived.
struct Fcitx5Process::Bus {
  sd_bus* bus = nullptr;
  std::string ic, commits, log;
  ~Bus() {
    if (bus) sd_bus_flush_close_unref(bus);
  }
  // Does not return: it throws, with at most the last 2000 bytes of the shared log to show what
  // the processes said.
  void fail(const std::string& what, const sd_bus_error& e) const {
    std::ifstream in(log);
    std::string tail((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (tail.size() > 2000) tail = tail.substr(tail.size() - 2000);
    throw std::runtime_error("fcitx5: " + what + ": " + (e.message ? e.message : "failed") + "\n" + tail);
  }
  // A call; its reply, or null with `e` set.
  template <class... A>
  sd_bus_message* call(sd_bus_error& e, const char* dest, const char* path, const char* iface, const char* method,
                       const char* sig, A... args) {
    sd_bus_message* reply = nullptr;
    // The arguments pass through C varargs, so each must have exactly the type its letter in sig
    // asks for: "t" needs a 64-bit value, hence the uint64_t(0) given to SetCapability.
    if (sd_bus_call_method(bus, dest, path, iface, method, &e, &reply, sig, args...) < 0) return nullptr;
    return reply;
  }
  template <class... A>
  void must(const char* path, const char* iface, const char* method, const char* sig, A... args) {
    sd_bus_error e = SD_BUS_ERROR_NULL;
    sd_bus_message* r = call(e, "org.fcitx.Fcitx5", path, iface, method, sig, args...);
    if (!r) fail(method, e);
    sd_bus_message_unref(r);
    sd_bus_error_free(&e);
  }
  void drain() {
    // Each call handles one step without blocking; 0 means nothing is waiting, and an error ends
    // the loop as well.
    while (sd_bus_process(bus, nullptr) > 0) {
    }
  }
  static int on_commit(sd_bus_message* m, void* self, sd_bus_error*) {
    const char* text = nullptr;
    if (sd_bus_message_read(m, "s", &text) >= 0 && text) static_cast<Bus*>(self)->commits += text;
    return 0;
  }
};

// The programs alone do not suffice: without the table addon there is no engine, and without
// dbusfrontend no input context to type into.
bool Fcitx5Process::available() {
  return on_path("fcitx5") && on_path("dbus-daemon") && fs::exists("/usr/share/fcitx5/addon/table.conf") &&
         fs::exists("/usr/share/fcitx5/addon/dbusfrontend.conf");
}

Fcitx5Process::Fcitx5Process(const std::string& data_dir, const std::string& name, const std::string& scratch)
    : bus_(std::make_unique<Bus>()) {
  try {
    start(data_dir, name, scratch);
  } catch (...) {
    shutdown();
    throw;
  }
}

void Fcitx5Process::start(const std::string& data_dir, const std::string& name, const std::string& scratch) {
  const fs::path home = fs::absolute(scratch) / "home";
  // Settings of an earlier run must not carry over. remove_all deletes the link to data_dir made
  // below, not the directory it leads to.
  fs::remove_all(home);
  fs::create_directories(home / ".local/share");
  fs::create_directories(home / ".config/fcitx5");
  fs::create_directories(home / "run");
  fs::permissions(home / "run", fs::perms::owner_all);
  fs::create_directory_symlink(fs::absolute(data_dir), home / ".local/share/fcitx5");
  // The temporary stream closes at the end of this statement, so the profile is complete on disk
  // before fcitx5 starts and reads it.
  std::ofstream(home / ".config/fcitx5/profile")
      << "[Groups/0]\nName=Default\nDefault Layout=us\nDefaultIM=" << name
      << "\n\n[Groups/0/Items/0]\nName=keyboard-us\nLayout=\n\n[Groups/0/Items/1]\nName=" << name
      << "\nLayout=\n\n[GroupOrder]\n0=Default\n";
  bus_->log = (fs::absolute(scratch) / "fcitx5.log").string();

  // A bus of its own: dbus-daemon prints its address on a pipe.
  int fds[2];
  // Both ends close on exec; the copy that spawn() makes onto descriptor 1 does not carry the
  // flag, so the daemon holds the pipe only as its stdout.
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  std::vector<std::string> env = {"HOME=" + home.string(), env_of("PATH"), "LANG=C.UTF-8"};
  dbus_pid_ = spawn({"dbus-daemon", "--session", "--nofork", "--print-address=1",
                     "--address=unix:path=" + (home / "bus").string()},
                    env, bus_->log, fds[1]);
  // While our own write end is open, the loop below would never see the end of the pipe if the
  // daemon died without printing an address.
  close(fds[1]);
  std::string address;
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') address += c;
  close(fds[0]);
  if (address.empty()) bus_->fail("dbus-daemon printed no address", SD_BUS_ERROR_NULL);

  env.insert(env.end(), {"XDG_DATA_HOME=" + (home / ".local/share").string(),
                         "XDG_CONFIG_HOME=" + (home / ".config").string(),
                         "XDG_CACHE_HOME=" + (home / ".cache").string(), "XDG_RUNTIME_DIR=" + (home / "run").string(),
                         "DBUS_SESSION_BUS_ADDRESS=" + address});
  // no display: the front ends of X and Wayland stay out
  fcitx5_pid_ = spawn({"fcitx5", "--disable=xcb,xim,wayland,waylandim,classicui,kimpanel,notificationitem"}, env,
                      bus_->log);

  if (sd_bus_new(&bus_->bus) < 0 || sd_bus_set_address(bus_->bus, address.c_str()) < 0 ||
      sd_bus_set_bus_client(bus_->bus, 1) < 0 || sd_bus_start(bus_->bus) < 0)
    bus_->fail("cannot connect to its bus", SD_BUS_ERROR_NULL);
  // Its front end answers once its addons are loaded.
  sd_bus_error e = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  // Sleeps at most 200 * 50 ms = 10 seconds in all. An input context is requested only once fcitx5
  // owns its name on the bus. Each round frees the last error first, so the one left at the end
  // can go into the message.
  for (int i = 0; i < 200 && !reply; i++) {
    sd_bus_error_free(&e);
    int owned = 0;
    if (sd_bus_message* r = bus_->call(e, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                       "NameHasOwner", "s", "org.fcitx.Fcitx5")) {
      sd_bus_message_read(r, "b", &owned);
      sd_bus_message_unref(r);
    }
    if (owned)
      reply = bus_->call(e, "org.fcitx.Fcitx5", "/org/freedesktop/portal/inputmethod", "org.fcitx.Fcitx.InputMethod1",
                         "CreateInputContext", "a(ss)", 1, "program", "zelvan-tests");
    if (!reply) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (!reply) bus_->fail("no input context", e);
  const char* ic = nullptr;
  sd_bus_message_read(reply, "o", &ic);
  // ic points into the reply, so it is copied before the reply is released.
  bus_->ic = ic ? ic : "";
  sd_bus_message_unref(reply);
  sd_bus_error_free(&e);
  const char* ic_iface = "org.fcitx.Fcitx.InputContext1";
  // Registered before the first key, so no commit is missed. sd-bus keeps the bare pointer, which
  // stays good because the Bus lives on the heap for as long as its connection.
  if (sd_bus_match_signal(bus_->bus, nullptr, nullptr, bus_->ic.c_str(), ic_iface, "CommitString", Bus::on_commit,
                          bus_.get()) < 0)
    bus_->fail("cannot watch its commits", SD_BUS_ERROR_NULL);
  bus_->must(bus_->ic.c_str(), ic_iface, "SetCapability", "t", uint64_t(0));
  bus_->must(bus_->ic.c_str(), ic_iface, "FocusIn", "");
  bus_->must("/controller", "org.fcitx.Fcitx.Controller1", "SetCurrentIM", "s", name.c_str());
}

Fcitx5Process::~Fcitx5Process() { shutdown(); }

// Also runs after a start() that stopped halfway, so each step first checks what exists. fcitx5 is
// asked to exit over the bus, and the bus daemon goes last because that request travels through
// it. Setting the ids to -1 makes a second call do nothing.
void Fcitx5Process::shutdown() {
  if (bus_->bus && fcitx5_pid_ > 0) {
    sd_bus_error e = SD_BUS_ERROR_NULL;
    if (sd_bus_message* r = bus_->call(e, "org.fcitx.Fcitx5", "/controller", "org.fcitx.Fcitx.Controller1", "Exit", ""))
      sd_bus_message_unref(r);
    sd_bus_error_free(&e);
  }
  stop(fcitx5_pid_);
  if (dbus_pid_ > 0) kill(dbus_pid_, SIGTERM);
  stop(dbus_pid_);
  fcitx5_pid_ = dbus_pid_ = -1;
}

std::string Fcitx5Process::type(const std::string& script) {
  const char* ic_iface = "org.fcitx.Fcitx.InputContext1";
  bus_->must(bus_->ic.c_str(), ic_iface, "Reset", "");
  // Signals still waiting from before, or caused by the reset, are fetched and thrown away so that
  // they do not count towards the first key.
  bus_->drain();
  bus_->commits.clear();
  std::string out;
  for (const std::string& key : split_keys(script)) {
    uint32_t sym = uint32_t(rime_keycode(key));  // X key symbols both
    sd_bus_error e = SD_BUS_ERROR_NULL;
    sd_bus_message* r = bus_->call(e, "org.fcitx.Fcitx5", bus_->ic.c_str(), ic_iface, "ProcessKeyEvent", "uuubu", sym,
                                   0u, 0u, 0, 0u);
    if (!r) bus_->fail("ProcessKeyEvent", e);
    int taken = 0;
    sd_bus_message_read(r, "b", &taken);
    sd_bus_message_unref(r);
    // The release, marked by the 1, follows each press; whether it is taken does not matter. Its
    // reply does: D-Bus keeps one sender's messages in order, so by now the signals sent ahead of
    // that reply are queued and drain() finds them.
    bus_->must(bus_->ic.c_str(), ic_iface, "ProcessKeyEvent", "uuubu", sym, 0u, 0u, 1, 0u);
    bus_->drain();
    out += bus_->commits;
    bus_->commits.clear();
    if (!taken) out += "{" + key_name(key) + "}";
  }
  return out;
}

}  // namespace ime
