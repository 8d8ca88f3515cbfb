// The desktop input methods driven through their engines' own libraries:
// Rime (librime) and fcitx5's table engine (libime's table dictionary and
// context, keyed as the table addon of Debian 12's fcitx5 (5.0.16) keys
// them). Texts are UTF-8.
//
// Key scripts are written as Rime writes key sequences: a printable
// character stands for its key, and {space}, {BackSpace}, {Return},
// {Escape} for those keys. What a program receives from typing one is
// its "outcome": the committed texts, and each key the input method passed
// on as "{key}" (so "{space}", "{1}", "{Escape}").
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ime {

std::vector<std::string> split_keys(const std::string& script);
// The name of a split key ("a", "space", "BackSpace").
std::string key_name(const std::string& key);

// One Rime engine per process, on a shared and a user data folder.
class Rime {
 public:
  // Deploys `schemas` (files NAME.schema.yaml found in the user folder or
  // else the shared one) into the user folder and opens a session on each.
  Rime(const std::string& shared_dir, const std::string& user_dir, const std::vector<std::string>& schemas);
  ~Rime();
  Rime(const Rime&) = delete;
  Rime& operator=(const Rime&) = delete;

  // Through RimeSimulateKeySequence from an empty composition: what was committed.
  std::string simulate(const std::string& schema, const std::string& script);
  // Key by key from an empty composition: the outcome.
  std::string type(const std::string& schema, const std::string& script);
  // One key of a script (for measuring a keystroke).
  void press(const std::string& schema, const std::string& key);
  void clear(const std::string& schema);
  // How long deploying the schema took, and opening the first session on it.
  double deploy_seconds(const std::string& schema) const { return deploy_seconds_.at(schema); }
  double load_seconds(const std::string& schema) const { return load_seconds_.at(schema); }

 private:
  std::string take_commit(unsigned long session);
  std::map<std::string, unsigned long> sessions_;
  std::map<std::string, double> deploy_seconds_, load_seconds_;
};

// fcitx5's table input method NAME from an fcitx5 data folder: the [Table]
// options of DIR/inputmethod/NAME.conf applied as fcitx5 applies them, its
// dictionary (File=, under DIR) loaded with libime, and keys handled as the
// table addon's key handler does for letters, Space, digits, page keys,
// Backspace, Enter and Esc (checked against fcitx5 itself over D-Bus).
class Fcitx5Table {
 public:
  Fcitx5Table(const std::string& data_dir, const std::string& name);
  ~Fcitx5Table();
  Fcitx5Table(const Fcitx5Table&) = delete;
  Fcitx5Table& operator=(const Fcitx5Table&) = delete;

  // Key by key from an empty composition: the outcome.
  std::string type(const std::string& script);
  // One key (its script name) from the current state; true when taken.
  bool press(const std::string& key);
  void clear();
  double load_seconds() const { return load_seconds_; }
  // The dictionary's code of a text, "" when it has none.
  std::string code_of(const std::string& text) const;

 private:
  struct State;
  std::unique_ptr<State> s_;
  double load_seconds_ = 0;
};

// fcitx5 itself, on a D-Bus session bus of its own, with DATA_DIR as the
// user's fcitx5 data folder (so its input methods beside the system's) and
// the input method NAME on: key scripts typed into an input context of its
// D-Bus front end. Keeps its scratch files (home, logs) under SCRATCH.
class Fcitx5Process {
 public:
  // False when fcitx5 or dbus-daemon is not installed.
  static bool available();
  Fcitx5Process(const std::string& data_dir, const std::string& name, const std::string& scratch);
  ~Fcitx5Process();
  Fcitx5Process(const Fcitx5Process&) = delete;
  Fcitx5Process& operator=(const Fcitx5Process&) = delete;

  // Key by key from an empty composition: the outcome.
  std::string type(const std::string& script);

 private:
  void start(const std::string& data_dir, const std::string& name, const std::string& scratch);
  void shutdown();
  struct Bus;
  std::unique_ptr<Bus> bus_;
  int dbus_pid_ = -1, fcitx5_pid_ = -1;
};

}  // namespace ime
