// The tutor in a real window on a virtual X server (Xvfb, started here):
// the window's class, title and size, letters as the keyboard layout marks
// them, and a window destroyed or a connection killed behind SDL's back.
// Keys go to the window as X key events; what the window shows is read back
// and compared with the headless program's screenshot of the same keys.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "shell_e2e.h"
// Last: Xlib's macros (None, Bool...) would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace {

using namespace std::chrono_literals;
using shell::Nav;
using shell::Record;

constexpr int kDesktopW = 1280, kDesktopH = 1024;

// A child process; killed at the end if it still runs, and when the test
// program dies.
struct Child {
  // In the child, after fork: its output (both streams) to `out`, away from
  // the test's; gone with the test program.
  static void detach(const std::string& out) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (!freopen(out.c_str(), "wb", stdout) || dup2(fileno(stdout), 2) < 0) _exit(126);
  }
  pid_t pid = -1;
  ~Child() {
    if (pid > 0 && !wait_for(0ms)) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  int status = -1;
  // True once it has ended, with `status` its exit status.
  bool wait_for(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
      int ws;
      if (pid > 0 && waitpid(pid, &ws, WNOHANG) == pid) {
        status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
        pid = -1;
        return true;
      }
      if (pid <= 0) return true;
      if (std::chrono::steady_clock::now() >= end) return false;
      std::this_thread::sleep_for(10ms);
    }
  }
};

class XServer {
 public:
  // Xvfb on a display number of its own choosing; kept from resetting when
  // its last client goes, so that a keyboard layout set here stays.
  // Servers started at once can pick the same display number, and one
  // gives up: it is started again.
  XServer() {
    for (int attempt = 0; attempt < 3 && !display_; ++attempt) launch();
    // A request on a window that is gone is no reason to end the test.
    if (display_) XSetErrorHandler([](::Display*, XErrorEvent*) { return 0; });
  }
  ~XServer() {
    if (display_) XCloseDisplay(display_);
  }
  ::Display* display() const { return display_; }
  const std::string& name() const { return name_; }
  std::string log() const { return e2e::read_file(log_) + " (display " + name_ + ")"; }

 private:
  void launch() {
    if (xvfb_.pid > 0) kill(xvfb_.pid, SIGKILL), xvfb_.wait_for(5s);
    int fds[2];
    if (pipe(fds) != 0) return;
    xvfb_.pid = fork();
    if (xvfb_.pid == 0) {
      close(fds[0]);
      Child::detach(log_);
      const std::string fd = std::to_string(fds[1]), screen = std::to_string(kDesktopW) + "x" + std::to_string(kDesktopH) + "x24";
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp", "-noreset",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    char buf[32] = {};
    ssize_t n = read(fds[0], buf, sizeof buf - 1);
    close(fds[0]);
    if (n <= 0) return;
    name_ = ":" + std::string(buf, size_t(n));
    while (!name_.empty() && (name_.back() == '\n' || name_.back() == ' ')) name_.pop_back();
    display_ = XOpenDisplay(name_.c_str());
  }

 public:
  // The top-level window whose WM_CLASS class is `cls`, 0 until there is one.
  Window find(const char* cls) {
    Window root = DefaultRootWindow(display_), parent, *children = nullptr;
    unsigned n = 0;
    Window found = 0;
    if (!XQueryTree(display_, root, &root, &parent, &children, &n)) return 0;
    for (unsigned i = 0; i < n && !found; ++i) {
      XClassHint hint{};
      if (XGetClassHint(display_, children[i], &hint)) {
        if (hint.res_class && std::string(hint.res_class) == cls) found = children[i];
        XFree(hint.res_name);
        XFree(hint.res_class);
      }
    }
    XFree(children);
    return found;
  }

  // A key pressed and let go over `w`, by its key code.
  void key(Window w, unsigned keycode, unsigned state = 0) {
    XKeyEvent e{};
    e.display = display_;
    e.window = w;
    e.root = DefaultRootWindow(display_);
    e.same_screen = True;
    e.keycode = keycode;
    e.state = state;
    e.time = ++time_;
    e.type = KeyPress;
    XSendEvent(display_, w, True, KeyPressMask, reinterpret_cast<XEvent*>(&e));
    e.type = KeyRelease;
    XSendEvent(display_, w, True, KeyReleaseMask, reinterpret_cast<XEvent*>(&e));
    XSync(display_, False);
  }

  // The keys of a key script (as --keys takes it: characters, <esc>,
  // <enter>, the arrows), typed on a US layout.
  void type(Window w, const std::string& script) {
    static const struct {
      const char* token;
      KeySym sym;
    } named[] = {{"esc", XK_Escape}, {"enter", XK_Return}, {"up", XK_Up},     {"down", XK_Down},
                 {"left", XK_Left},  {"right", XK_Right},  {"space", XK_space}};
    for (size_t i = 0; i < script.size(); ++i) {
      KeySym sym = NoSymbol;
      if (script[i] == '<') {
        const size_t end = script.find('>', i);
        const std::string token = script.substr(i + 1, end - i - 1);
        for (const auto& n : named)
          if (token == n.token) sym = n.sym;
        ASSERT_NE(sym, NoSymbol) << "no X key for <" << token << ">";
        i = end;
      } else {
        sym = XStringToKeysym(std::string(1, script[i]).c_str());
      }
      key(w, XKeysymToKeycode(display_, sym));
    }
  }

  // The window's picture as 0xRRGGBB pixels.
  std::vector<uint32_t> pixels(Window w, int& width, int& height) {
    XWindowAttributes a;
    width = height = 0;
    std::vector<uint32_t> out;
    if (!XGetWindowAttributes(display_, w, &a) || a.map_state != IsViewable) return out;
    XImage* image = XGetImage(display_, w, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
    if (!image) return out;
    width = a.width;
    height = a.height;
    out.resize(size_t(width) * height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) out[size_t(y) * width + x] = uint32_t(XGetPixel(image, x, y)) & 0xFFFFFF;
    XDestroyImage(image);
    return out;
  }

  // Where the window does not show `want` (a screenshot of the display) as
  // the 4:3 picture at a whole scale, centred; "" where it does.
  std::string difference(Window w, const e2e::Png& want) {
    if (!want.ok()) return "no screenshot to compare with";
    const int pw = want.width, ph = want.width * 3 / 4;
    int width, height;
    const std::vector<uint32_t> seen = pixels(w, width, height);
    const int k = std::min(width / pw, height / ph);
    if (width == 0) return "the window shows nothing";
    if (k < 1) return "the window is smaller than the picture";
    const int x0 = (width - k * pw) / 2, y0 = (height - k * ph) / 2;
    for (int y = 0; y < want.height; ++y) {
      const int row = (y * ph + want.height - 1) / want.height;   // the first picture row of display row y
      for (int x = 0; x < want.width; ++x) {
        const uint8_t* p = &want.rgb[(size_t(y) * want.width + x) * 3];
        if (seen[size_t(y0 + k * row) * width + x0 + k * x] != (uint32_t(p[0]) << 16 | p[1] << 8 | p[2]))
          return "display pixel (" + std::to_string(x) + "," + std::to_string(y) + ") differs at scale " +
                 std::to_string(k);
      }
    }
    return "";
  }

  // Waits until the window shows `want`; false after the limit.
  bool shows(Window w, const e2e::Png& want, std::string& why) {
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (!(why = difference(w, want)).empty() && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(50ms);
    return why.empty();
  }

 private:
  Child xvfb_;
  const std::string log_ = zlv_testing::fresh_dir("xvfb") + "/log";
  std::string name_;
  ::Display* display_ = nullptr;
  Time time_ = 0;
};

class WindowE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(x_.display(), nullptr) << "Xvfb did not start (package xvfb, scripts/install-deps.sh test): " << x_.log();
  }

  // The tutor in a window on the X server, in the run's directory.
  void start(const std::vector<std::string>& extra = {}, const std::string& display = "vga") {
    // libdbus, which SDL starts for an X window, leaves a buffer behind at
    // exit that LeakSanitizer reports in a sanitizer build; it is not ours.
    const std::string suppressions = run_.dir() + ".out/lsan.supp";
    zlv_testing::write_file(suppressions, "leak:libdbus-1.so\n");
    tutor_.pid = fork();
    if (tutor_.pid == 0) {
      if (chdir(run_.dir().c_str()) != 0) _exit(126);
      setenv("PATH", ZLV_DATA_DIR, 1);
      setenv("DISPLAY", x_.name().c_str(), 1);
      setenv("SDL_AUDIODRIVER", "dummy", 1);
      unsetenv("SDL_VIDEODRIVER");
      unsetenv("WAYLAND_DISPLAY");
      setenv("LSAN_OPTIONS", ("suppressions=" + suppressions).c_str(), 1);
      Child::detach(output());
      std::vector<std::string> args = {std::string(ZLV_BIN_DIR) + "/tutor"};
      args.insert(args.end(), extra.begin(), extra.end());
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (!(window_ = x_.find("zelvan-tutor")) && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(20ms);
    ASSERT_NE(window_, 0u) << "no window of class zelvan-tutor\n" << err();
    // Keys sent before the window takes them would be lost: the title
    // screen shown, it does.
    see("", display);
  }

  // The headless program's screen after `keys`.
  e2e::Png headless(const std::string& keys, const std::string& display = "vga") {
    e2e::Run run;
    if (run_.exists("user.tst")) run.write("user.tst", run_.read("user.tst"));
    run.tutor(display, keys + shell::Shot(run, "want"));
    return shell::ShotPng(run, "want");
  }

  // Waits until the window shows what the headless program shows after `keys`.
  void see(const std::string& keys, const std::string& display = "vga") {
    std::string why;
    EXPECT_TRUE(x_.shows(window_, headless(keys, display), why)) << why;
  }

  // What the tutor in the window wrote, both streams.
  std::string output() const { return run_.dir() + ".out/output"; }
  std::string err() const { return e2e::read_file(output()); }

  XServer x_;
  e2e::Run run_;
  Child tutor_;
  Window window_ = 0;
};

// Title and class (the desktop entry's StartupWMClass); the window is the
// largest whole multiple of the 4:3 picture that fits the desktop, or the
// one --scale names.
TEST_F(WindowE2E, ClassTitleAndSize) {
  const struct {
    std::vector<std::string> args;
    const char* display;
    int width, height;
  } cases[] = {
      {{}, "vga", 1280, 960},                                 // 640x480, twice
      {{"--display", "hercules"}, "hercules", 720, 540},      // 720 wide: twice would not fit
      {{"--display", "cga", "--scale", "1"}, "cga", 640, 480},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    start(c.args, c.display);
    if (HasFatalFailure()) return;
    char* title = nullptr;
    ASSERT_TRUE(XFetchName(x_.display(), window_, &title));
    EXPECT_STREQ(title, "Zelvan Typing Tutor");
    XFree(title);
    XWindowAttributes a;
    XGetWindowAttributes(x_.display(), window_, &a);
    EXPECT_EQ(a.width, c.width);
    EXPECT_EQ(a.height, c.height);
    XKillClient(x_.display(), window_);
    XSync(x_.display(), False);
    ASSERT_TRUE(tutor_.wait_for(10s));
    EXPECT_EQ(tutor_.status, 0) << "before the login the run ends as a close ends it\n" << err();
  }
}

// A German layout: the key in the US Y place is marked Z and types z; the
// key in the US "/" place is marked "-" and stays "/", as punctuation is read
// by its place.
TEST_F(WindowE2E, LettersFollowTheKeyboardLayout) {
  ASSERT_EQ(0, std::system(("setxkbmap -display " + x_.name() + " de").c_str()));
  start();
  if (HasFatalFailure()) return;
  const unsigned x = XKeysymToKeycode(x_.display(), XK_x), z = XKeysymToKeycode(x_.display(), XK_z),
                 minus = XKeysymToKeycode(x_.display(), XK_minus);
  const unsigned us_y = 29, us_slash = 61;   // evdev key codes of the US Y and "/" places
  ASSERT_EQ(z, us_y) << "the layout is not German";
  ASSERT_EQ(minus, us_slash);
  for (unsigned k : {x, z, minus}) x_.key(window_, k);
  see("xz/");
}

// After the login any end of the window saves the record as leaving through
// the menu does (here the scores just reset), and the status is 0.
TEST_F(WindowE2E, AWindowGoneBehindSdlsBackSavesTheRecord) {
  for (bool kill_client : {false, true}) {
    SCOPED_TRACE(kill_client ? "connection killed" : "window destroyed");
    run_.write("user.tst", Record("A", 1, 2, 3, 4, 5) + Record("B", 6));
    start();
    if (HasFatalFailure()) return;
    Nav nav;
    const std::string keys = shell::Keys({"x<down><enter>", nav.Go(15), nav.Go(13)});
    x_.type(window_, keys);
    see(keys);
    if (kill_client) XKillClient(x_.display(), window_);
    else XDestroyWindow(x_.display(), window_);
    XSync(x_.display(), False);
    ASSERT_TRUE(tutor_.wait_for(10s));
    EXPECT_EQ(tutor_.status, 0) << err();
    EXPECT_EQ(Record("A") + Record("B", 6), run_.read("user.tst"));
  }
}

}  // namespace
