// Preloaded into a tutor (LD_PRELOAD): lists the calls it makes on the
// register user.tst (ZLV_KILL_LOG=FILE), or kills it with SIGKILL just before
// the Nth of them (ZLV_KILL_AT=N), so that a test can kill it at every point
// of a save.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

// Wraps the libc file calls so that those touching the register can be counted, logged or cut
// short. Each wrapper reports to point() first, through opened() or on_register(), and then
// forwards to the next definition found by real(). Opening the register marks its descriptor in
// g_register and closing it clears the mark; calls on unmarked descriptors pass through uncounted.
int g_calls = 0;
bool g_register[1024];  // the descriptors open on the register

template <class F>
F real(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

void point(const char* call) {
  // Counting starts at 1, so with ZLV_KILL_AT=3 two calls have been carried out and the third
  // never is. A value of 0 matches no call.
  ++g_calls;
  if (const char* at = std::getenv("ZLV_KILL_AT"); at && std::atoi(at) == g_calls) raise(SIGKILL);
  if (const char* log = std::getenv("ZLV_KILL_LOG")) {
    // Going through real() keeps the logging itself out of the wrappers, and so out of the count.
    // Appending one line per call makes line N of a fresh log the call that ZLV_KILL_AT=N stops.
    int fd = real<int (*)(const char*, int, ...)>("open")(log, O_WRONLY | O_APPEND | O_CREAT, 0644);
    real<ssize_t (*)(int, const void*, size_t)>("write")(fd, call, std::strlen(call));
    real<ssize_t (*)(int, const void*, size_t)>("write")(fd, "\n", 1);
    real<int (*)(int)>("close")(fd);
  }
}

bool is_register(const char* path) {
  // Compares the last path component only: "dir/user.tst" matches, "user.tst.bak" does not.
  const char* base = std::strrchr(path, '/');
  return std::strcmp(base ? base + 1 : path, "user.tst") == 0;
}

bool on_register(int fd, const char* call) {
  // The range check guards the array index; a descriptor of 1024 or more is never tracked.
  if (fd < 0 || fd >= 1024 || !g_register[fd]) return false;
  point(call);
  return true;
}

int opened(const char* name, const char* path, int flags, mode_t mode) {
  const bool reg = is_register(path);
  // Counted before the attempt, so an open that fails still takes a number, though it marks no
  // descriptor.
  if (reg) point(name);
  int fd = real<int (*)(const char*, int, ...)>(name)(path, flags, mode);
  if (reg && fd >= 0 && fd < 1024) g_register[fd] = true;
  return fd;
}

mode_t mode_of(int flags, va_list ap) { return flags & (O_CREAT | O_TMPFILE) ? mode_t(va_arg(ap, int)) : 0; }

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  const mode_t mode = mode_of(flags, ap);
  va_end(ap);
  return opened("open", path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  const mode_t mode = mode_of(flags, ap);
  va_end(ap);
  return opened("open64", path, flags, mode);
}

int close(int fd) {
  // The mark must go because the system reuses descriptor numbers: the next file given this one
  // would otherwise be counted as the register.
  if (on_register(fd, "close")) g_register[fd] = false;
  return real<int (*)(int)>("close")(fd);
}

int fcntl(int fd, int cmd, ...) {
  va_list ap;
  va_start(ap, cmd);
  void* arg = va_arg(ap, void*);
  va_end(ap);
  on_register(fd, "fcntl");
  return real<int (*)(int, int, ...)>("fcntl")(fd, cmd, arg);
}

int fcntl64(int fd, int cmd, ...) {
  va_list ap;
  va_start(ap, cmd);
  void* arg = va_arg(ap, void*);
  va_end(ap);
  on_register(fd, "fcntl64");
  return real<int (*)(int, int, ...)>("fcntl64")(fd, cmd, arg);
}

int fstat(int fd, struct stat* st) {
  on_register(fd, "fstat");
  return real<int (*)(int, struct stat*)>("fstat")(fd, st);
}

ssize_t pread(int fd, void* buf, size_t n, off_t at) {
  on_register(fd, "pread");
  return real<ssize_t (*)(int, void*, size_t, off_t)>("pread")(fd, buf, n, at);
}

ssize_t pread64(int fd, void* buf, size_t n, off_t at) {
  on_register(fd, "pread64");
  return real<ssize_t (*)(int, void*, size_t, off_t)>("pread64")(fd, buf, n, at);
}

ssize_t pwrite(int fd, const void* buf, size_t n, off_t at) {
  on_register(fd, "pwrite");
  return real<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite")(fd, buf, n, at);
}

ssize_t pwrite64(int fd, const void* buf, size_t n, off_t at) {
  on_register(fd, "pwrite64");
  return real<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite64")(fd, buf, n, at);
}

ssize_t write(int fd, const void* buf, size_t n) {
  on_register(fd, "write");
  return real<ssize_t (*)(int, const void*, size_t)>("write")(fd, buf, n);
}

int ftruncate(int fd, off_t length) {
  // A kill here leaves the file at its old length, with earlier writes already made.
  on_register(fd, "ftruncate");
  return real<int (*)(int, off_t)>("ftruncate")(fd, length);
}

}  // extern "C"
