// kbinstall's registry access on the simulated Windows: a preload list of
// any values or subkeys, a removal over it, then registry operations on
// paths and names of any bytes. No handle stays open.
#include <fuzzer/FuzzedDataProvider.h>

#include <filesystem>
#include <string>

#include "fuzz_env.h"
#include "kbinstall.h"
#include "myregistry.h"
#include "sim/simcontrol.h"

namespace {

const char* const kPreload = "Keyboard Layout\\Preload";
const char* const kLayouts = "System\\CurrentControlSet\\Control\\Keyboard Layouts";

HKEY Root(FuzzedDataProvider& in) { return in.ConsumeBool() ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const std::string cur = fuzz_env::dir() + "/cur", sys = fuzz_env::dir() + "/sys";
  std::filesystem::create_directories(cur);
  std::filesystem::create_directories(sys);
  sim::Reset(cur, sys);
  const bool nt = in.ConsumeBool();
  sim::SetNtFamily(nt);
  sim::SetUnloadFails(in.ConsumeBool());
  for (int n = in.ConsumeIntegralInRange(0, 110), i = 1; i <= n; i++) {
    const std::string name = in.ConsumeBool() ? std::to_string(i) : in.ConsumeRandomLengthString(8);
    const DWORD type = in.ConsumeIntegralInRange<DWORD>(0, 5);
    const std::string text = in.ConsumeRandomLengthString(12);
    if (nt)
      sim::RegPut(HKEY_CURRENT_USER, kPreload, name, type, text);
    else
      sim::RegPut(HKEY_CURRENT_USER, std::string(kPreload) + "\\" + name, "", type, text);
  }
  for (int n = in.ConsumeIntegralInRange(0, 4); n > 0; n--)
    sim::RegMakeKey(HKEY_LOCAL_MACHINE, std::string(kLayouts) + "\\" + in.ConsumeRandomLengthString(10));

  // A removal of an installed module.
  ImeName = "Zelvan";
  ImeTarget = sys + "\\zlv.ime";
  MbTarget = sys + "\\zlv.mb";
  fuzz_env::put("sys/zlv.ime", "module");
  fuzz_env::put("sys/zlv.mb", "table");
  Uninstall();
  if (sim::OpenHandles() != 0) __builtin_trap();

  {
    TRegistry reg;
    while (in.remaining_bytes() > 0) {
      const std::string a = in.ConsumeRandomLengthString(24), b = in.ConsumeRandomLengthString(12);
      switch (in.ConsumeIntegralInRange(0, 7)) {
        case 0: reg.SelectRoot(Root(in)); break;
        case 1: reg.OpenKey(a); break;
        case 2: reg.RemoveKey(a); break;
        case 3: reg.HasValue(a); break;
        case 4: reg.ReadText(a); break;
        case 5: reg.WriteText(a, b); break;
        case 6: reg.RemoveValue(a); break;
        case 7: reg.MoveValue(a, b); break;
      }
    }
  }
  if (sim::OpenHandles() != 0) __builtin_trap();
  return 0;
}
