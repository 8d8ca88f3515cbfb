// make run's script without a display: a headless run, --help and --version
// need none; a window run says why it does not start and is no failure.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "zlv_testing.h"

namespace fs = std::filesystem;

namespace {

TEST(RunScript, WithoutADisplay) {
  const struct {
    const char* args;
    const char* says;
    bool started;  // the tutor ran in the run directory
  } cases[] = {
      {"--help", "Usage: tutor", true},
      {"--version", "tutor ", true},
      {"--headless --keys '<close>'", "", true},
      {"", "no display found", false},
      {"--display ega", "so the\ntutor was not started", false},
  };
  for (const auto& c : cases) {
    const std::string run = zlv_testing::fresh_dir("run-script") + "/run";
    zlv_testing::Ran r = zlv_testing::run("env -u DISPLAY -u WAYLAND_DISPLAY RUN_DIR='" + run + "' bash '" +
                                          ZLV_SOURCE_DIR + "/scripts/run-tutor.sh' '" + ZLV_BIN_DIR + "/..' " + c.args);
    EXPECT_EQ(0, r.status) << c.args << "\n" << r.out;
    EXPECT_NE(std::string::npos, r.out.find(c.says)) << c.args << "\n" << r.out;
    EXPECT_EQ(c.started, fs::exists(run + "/help.hlp")) << c.args;
  }
}

}  // namespace
