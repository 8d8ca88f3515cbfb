// kbinstall's settings file setup.log on the simulated Windows: read, then
// an install and a removal as its names and the arguments lead. The
// installer's file names are taken apart whatever they hold.
#include <filesystem>
#include <string>

#include "fuzz_env.h"
#include "kbinstall.h"
#include "sim/simcontrol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  BareFileName(text);
  // Names that lead out of the scratch directory could reach any file of
  // this machine: only names inside it are run.
  if (text.find_first_of("/\\:") != std::string::npos) return 0;
  const std::string cur = fuzz_env::dir() + "/cur", sys = fuzz_env::dir() + "/sys";
  std::filesystem::remove_all(cur);
  std::filesystem::remove_all(sys);
  std::filesystem::create_directories(cur);
  std::filesystem::create_directories(sys);
  fuzz_env::put("cur/setup.log", text);
  fuzz_env::put("cur/zlv.ime", "module");
  fuzz_env::put("cur/zlv.mb", "table");
  sim::Reset(cur, sys);
  sim::QueueAnswer(size % 2 ? IDYES : IDNO);
  char program[] = "kbinstall.exe", inst[] = "/inst", uninst[] = "/uninst";
  char* with_inst[] = {program, inst, nullptr};
  char* with_uninst[] = {program, uninst, nullptr};
  char* bare[] = {program, nullptr};
  kbinstall_main(size % 3 ? 1 : 2, size % 3 ? bare : with_inst);
  kbinstall_main(2, with_inst);
  kbinstall_main(2, with_uninst);
  if (sim::OpenHandles() != 0) __builtin_trap();
  return 0;
}
