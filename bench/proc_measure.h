// Whole-process figures of a command, for the start-up benchmarks and the
// side-by-side measurement with other typing tutors.
#pragma once
#include <string>
#include <vector>

namespace proc_measure {

struct Figures {
  bool ok = false;       // false: could not start, or timed out (error says why)
  std::string error;
  int status = -1;       // exit status; 128 + signal when killed
  double cpu_ms = 0;     // user + system CPU of all its threads
  long peak_kib = 0;     // peak resident memory (VmHWM)
  int threads = 0;       // threads at the end
};

struct Command {
  std::vector<std::string> argv;
  std::vector<std::string> env;   // NAME=VALUE set for it
  std::string dir;                // working directory ("" = ours)
  // Run on a terminal of its own; these bytes are typed once it has
  // settled (terminal programs drop keys typed before they are ready).
  bool tty = false;
  std::string keys;
};

// Runs the command to its end. Peak memory is read at its exit, so it
// counts the program alone, not the process it was started from. The
// timeout holds for a command on a terminal.
Figures run(const Command& c, int timeout_ms = 20000);

// Starts the command, waits until it has settled (used no more than a
// trace of CPU for `quiet_ms`), takes the figures and kills it: start-up of
// a program that then waits for the user, such as a window.
Figures run_until_settled(const Command& c, int quiet_ms = 400, int timeout_ms = 20000);

// A virtual X server (Xvfb) for window measurements, stopped when the
// object goes. display() is "" when Xvfb is not installed or did not start.
class VirtualX {
 public:
  VirtualX();
  ~VirtualX();
  VirtualX(const VirtualX&) = delete;
  VirtualX& operator=(const VirtualX&) = delete;
  const std::string& display() const { return display_; }

 private:
  int pid_ = -1;
  std::string display_;
};

}  // namespace proc_measure
