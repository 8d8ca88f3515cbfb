// The key script: as --keys text and as a --keys-file (where line breaks
// are left out), checked before a run; a sound one typed into a headless
// machine to its end.
#include <string>

#include "fuzz_env.h"
#include "platform/dos.h"
#include "platform/machine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string without_breaks, error;
  for (char c : text)
    if (c != '\n' && c != '\r') without_breaks += c;
  const int as_text = platform::check_key_script(text, "", error);
  const int as_file = platform::check_key_script("", fuzz_env::put("keys.txt", text), error);
  if (as_file != platform::check_key_script(without_breaks, "", error)) __builtin_trap();
  // Actions that write files where the script says, or end the run, stay unrun.
  for (const char* action : {"<shot:", "<text:", "<signal:", "<close>"})
    if (text.find(action) != std::string::npos) return 0;
  if (as_text != 0) return 0;
  // Typed up to the first F10, the one added at the end or one of the script's own.
  fuzz_env::start(text + "<f10>");
  for (int k = dos::getch(), last = -1; !(last == 0 && k == 68); last = k, k = dos::getch()) {
  }
  return 0;
}
