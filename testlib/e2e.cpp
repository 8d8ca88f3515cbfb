/*
 * Starts the tutor as a child process in a scratch directory and turns what it leaves behind into
 * values a test can check. Run's constructor empties the directory; tutor() forks, execs the
 * binary, waits, and reads back both output streams, the text dump and the screenshot, the last
 * two through parse_dump and read_png. The golden checks compare such results with stored files,
 * and either rewrite the stored file or leave the actual output beside it. An unreadable picture
 * or dump comes back empty and not as an error, so tests have to look at the contents as well as
 * the status.
 */
#include "e2e.h"

#include <gtest/gtest.h>
#include <png.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "adapters.h"

namespace fs = std::filesystem;

namespace e2e {

namespace {

// A run that hangs is killed after this long (the alarm survives exec).
constexpr unsigned kRunLimitSeconds = 60;

}  // namespace

int Png::colour(int x, int y) const {
  // An empty Png has width and height 0, so it ends here for each x and y and rgb is not touched.
  if (x < 0 || y < 0 || x >= width || y >= height) return -1;
  // Rows are packed without padding, three bytes a pixel: at width 640, pixel (2, 1) starts at
  // byte (1 * 640 + 2) * 3 = 1926.
  const uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
  for (int c = 0; c < 16; ++c)
    if (std::equal(p, p + 3, platform::kPalette[c])) return c;
  return -1;
}

Png read_png(const std::string& path) {
  Png png;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return png;
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> buf(PNG_IMAGE_SIZE(image));
  // The size is set only after the pixels are decoded, so a file that breaks off halfway also
  // gives a Png that is not ok().
  if (png_image_finish_read(&image, nullptr, buf.data(), 0, nullptr)) {
    png.width = int(image.width);
    png.height = int(image.height);
    png.rgb = std::move(buf);
  }
  png_image_free(&image);
  return png;
}

std::vector<Cell> parse_dump(const std::string& dump) {
  std::vector<Cell> cells;
  std::istringstream in(dump);
  std::string line;
  while (std::getline(in, line)) {
    // pixel row, column, colour, background, text: tab-separated; the text
    // may start with blanks, so split by hand
    int field[4] = {};
    // Each number has to fill its field exactly: strtol must stop at the tab, and tab > at refuses
    // an empty field. In "16\t3\t15\t0\tab" `at` moves through 0, 3, 5, 8 and 10, which leaves
    // "ab" as the text.
    size_t at = 0;
    bool ok = true;
    for (int& f : field) {
      size_t tab = line.find('\t', at);
      char* end = nullptr;
      ok = ok && tab != std::string::npos;
      if (ok) f = int(std::strtol(line.c_str() + at, &end, 10));
      ok = ok && end == line.c_str() + tab && tab > at;
      // With no tab found this wraps round to 0, which does no harm: ok is false by then, so no
      // further field is read and the line is skipped.
      at = tab + 1;
    }
    if (!ok) continue;
    Cell c{field[0], field[1], field[2], field[3], line.substr(at)};
    cells.push_back(c);
  }
  return cells;
}

const Cell* Result::find(const std::string& utf8) const {
  // The pointer leads into cells, so it holds only as long as this Result lives and cells is
  // unchanged.
  for (const Cell& c : cells)
    if (c.text.find(utf8) != std::string::npos) return &c;
  return nullptr;
}

namespace {

std::string golden_path(const std::string& name) {
  return std::string(ZLV_SOURCE_DIR) + "/tests/golden/" + name;
}

bool updating_golden() {
  const char* v = std::getenv("UPDATE_GOLDEN");
  // Unset, empty and "0" all mean no.
  return v && *v && std::string(v) != "0";
}

}  // namespace

::testing::AssertionResult matches_golden(const std::string& name, const std::string& actual) {
  const std::string expected_path = golden_path(name), actual_path = expected_path + ".actual";
  if (updating_golden()) {
    zlv_testing::write_file(expected_path, actual);
    fs::remove(actual_path);
    return ::testing::AssertionSuccess();
  }
  // Without the exists check a missing golden file would match empty output, as both read as "".
  if (fs::exists(expected_path) && read_file(expected_path) == actual) {
    fs::remove(actual_path);
    return ::testing::AssertionSuccess();
  }
  zlv_testing::write_file(actual_path, actual);
  return ::testing::AssertionFailure()
         << (fs::exists(expected_path) ? "differs from " : "missing: ") << expected_path
         << "\n  actual written to " << actual_path << "\n  (UPDATE_GOLDEN=1 make test accepts it)";
}

bool write_png(const std::string& path, const Png& png) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = unsigned(png.width);
  image.height = unsigned(png.height);
  image.format = PNG_FORMAT_RGB;
  return png.ok() && png_image_write_to_file(&image, path.c_str(), 0, png.rgb.data(), 0, nullptr);
}

::testing::AssertionResult matches_golden_png(const std::string& name, const Png& actual) {
  const std::string expected_path = golden_path(name);
  // Cuts off four characters, so the name has to end in ".png": menu.png becomes menu.actual.png.
  const std::string actual_path = expected_path.substr(0, expected_path.size() - 4) + ".actual.png";
  // Comes before the update branch, so that an update run without a screenshot fails instead of
  // passing.
  if (!actual.ok()) return ::testing::AssertionFailure() << "no screenshot to compare with " << expected_path;
  if (updating_golden()) {
    write_png(expected_path, actual);
    fs::remove(actual_path);
    return ::testing::AssertionSuccess();
  }
  Png expected = read_png(expected_path);
  // Compares decoded pixels, not file bytes: the same picture compressed differently still
  // matches.
  if (expected.ok() && expected.width == actual.width && expected.height == actual.height &&
      expected.rgb == actual.rgb) {
    fs::remove(actual_path);
    return ::testing::AssertionSuccess();
  }
  write_png(actual_path, actual);
  return ::testing::AssertionFailure()
         << (expected.ok() ? "pixels differ from " : "missing: ") << expected_path
         << "\n  actual written to " << actual_path << "\n  (UPDATE_GOLDEN=1 make test accepts it)";
}

Run::Run() {
  // Tells the Runs of one test apart. It starts again in each process, so leftovers under the same
  // name are removed below.
  static int counter = 0;
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "run";
  // Parameterised tests have slashes in their names, which would make subdirectories.
  for (char& ch : name)
    if (ch == '/') ch = '_';
  dir_ = std::string(ZLV_TEST_TMP) + "/" + name + "-" + std::to_string(++counter);
  fs::remove_all(dir_);
  fs::remove_all(dir_ + ".out");
  fs::create_directories(dir_);
  fs::create_directories(dir_ + ".out");
}

void Run::copy_data(const std::string& name) const {
  fs::copy_file(std::string(ZLV_DATA_DIR) + "/" + name, dir_ + "/" + name,
                fs::copy_options::overwrite_existing);
}

void Run::write(const std::string& name, const std::string& bytes) const {
  zlv_testing::write_file(dir_ + "/" + name, bytes);
}

std::string Run::read(const std::string& name) const { return read_file(dir_ + "/" + name); }

bool Run::exists(const std::string& name) const { return fs::exists(dir_ + "/" + name); }

// The run's own outputs go next to the working directory, not into it, so
// that what the program leaves on disk can be checked as it is.
Result Run::tutor(const std::string& display, const std::string& keys,
                  const std::vector<std::string>& extra) const {
  const std::string out_dir = dir_ + ".out";
  const std::string dump = out_dir + "/screen.txt", shot = out_dir + "/screen.png";
  const std::string out = out_dir + "/stdout", err = out_dir + "/stderr";
  // One Run may start the tutor several times; a run that dies early must not show the screen of
  // the one before.
  fs::remove(dump);
  fs::remove(shot);
  std::vector<std::string> args = {std::string(ZLV_BIN_DIR) + "/tutor", "--headless", "--display", display,
                                   "--keys", keys};
  if (file_size_limit < 0) args.insert(args.end(), {"--dump-text", dump, "--screenshot", shot});
  args.insert(args.end(), extra.begin(), extra.end());

  Result r;
  pid_t pid = fork();
  if (pid == 0) {
    // The child must not return into the test program, so a failed step ends in _exit: 126 for the
    // set-up, 127 for the exec.
    if (chdir(dir_.c_str()) != 0) _exit(126);
    if (path.empty())
      unsetenv("PATH");
    else
      setenv("PATH", path.c_str(), 1);
    if (!freopen(out.c_str(), "wb", stdout) || !freopen(err.c_str(), "wb", stderr)) _exit(126);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    alarm(kRunLimitSeconds);
    // The limit outlives the exec and also covers the redirected stdout and stderr, which are
    // regular files.
    if (file_size_limit >= 0) {
      const rlimit limit{rlim_t(file_size_limit), rlim_t(file_size_limit)};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
    }
    execv(argv[0], argv.data());
    _exit(127);
  }
  int ws = 0;
  // Stays -1 when fork or waitpid fails. A run ended by the alarm gives 128 + 14 = 142 on Linux.
  if (pid > 0 && waitpid(pid, &ws, 0) == pid)
    r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
  r.out = read_file(out);
  r.err = read_file(err);
  r.dump = read_file(dump);
  r.cells = parse_dump(r.dump);
  r.shot = read_png(shot);
  return r;
}

}  // namespace e2e
