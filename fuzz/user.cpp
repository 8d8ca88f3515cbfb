// The user register user.tst: the login lists and picks its first learner
// (or registers one when there is none), the record is shown, saved and
// ranked on the leaderboard, which is written and read back.
#include "fuzz_env.h"
#include "user.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_env::put("user.tst", data, size);
  fuzz_env::start(size >= 31 ? "<down><enter>x<esc>" : "<enter>x<esc>");
  if (!user.Init()) __builtin_trap();
  user.zhcs = int16_t(user.zhcs + 1);
  user.Show();
  user.List();
  return 0;
}
