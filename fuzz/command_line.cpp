// The tutor's command line: the bytes as its arguments, one a line.
#include <string>
#include <vector>

#include "command_line.h"
#include "fuzz_env.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args = {"tutor"};
  std::string arg;
  for (size_t i = 0; i < size; ++i)
    if (data[i] == '\n') {
      args.push_back(arg);
      arg.clear();
    } else {
      arg += char(data[i]);
    }
  // Pushed even when empty: no input gives one empty argument, and "a\n" gives "a" and "".
  args.push_back(arg);
  std::vector<char*> argv;
  // Pointers are taken only once args is complete, since growing it could move the strings.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  platform::Options options;
  command_line::parse(int(args.size()), argv.data(), options);
  return 0;
}
