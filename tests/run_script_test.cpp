// make run's script without a display: a headless run, --help and --version
// need none; a window run says why it does not start and is no failure.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "zlv_testing.h"

namespace fs = std::filesystem;

namespace {

// scripts/run-tutor.sh with ARGS as make passes them, in RUN, with no display.
zlv_testing::Ran run_script(const std::string& run, const std::string& args) {
  return zlv_testing::run("env -u DISPLAY -u WAYLAND_DISPLAY RUN_DIR='" + run + "' bash '" + ZLV_SOURCE_DIR +
                          "/scripts/run-tutor.sh' '" + ZLV_BIN_DIR + "/..' " + args);
}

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
    zlv_testing::Ran r = run_script(run, c.args);
    EXPECT_EQ(0, r.status) << c.args << "\n" << r.out;
    EXPECT_NE(std::string::npos, r.out.find(c.says)) << c.args << "\n" << r.out;
    EXPECT_EQ(c.started, fs::exists(run + "/help.hlp")) << c.args;
  }
}

// The headless run the message suggests works as written and ends well.
TEST(RunScript, SuggestedCommandEndsWell) {
  const std::string run = zlv_testing::fresh_dir("run-script-hint") + "/run";
  const std::string hint = run_script(run, "").out;
  const std::string lead = "make run ARGS=\"";
  const size_t at = hint.find(lead), end = hint.find("\"\n", at);
  ASSERT_NE(std::string::npos, end) << hint;
  const std::string args = hint.substr(at + lead.size(), end - at - lead.size());
  zlv_testing::Ran r = run_script(run, args);
  EXPECT_EQ(0, r.status) << args << "\n" << r.out;
  EXPECT_TRUE(fs::exists(run + "/title.png")) << args;
  EXPECT_NE(std::string::npos, zlv_testing::read_file(run + "/title.txt").find("按任意键继续")) << args;
}

}  // namespace
