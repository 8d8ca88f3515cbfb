// Reading a tool's input file whole, within a size limit: a directory, a
// device that never ends or a runaway file gives a message naming the file,
// not an exception, a hang or gigabytes of memory.
#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace tool_input {

constexpr size_t kMiB = 1 << 20;

// The bytes of `path` into `out`; false with `error` set to "cannot read
// PATH: reason" when it cannot be read or holds more than `limit` bytes.
inline bool read(const std::string& path, size_t limit, std::string& out, std::string& error) {
  out.clear();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  const char* why = nullptr;
  if (fd < 0) {
    why = std::strerror(errno);
  } else {
    char buf[1 << 16];
    for (;;) {
      ssize_t n = ::read(fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) why = std::strerror(errno);
      if (n <= 0) break;
      if (out.size() + size_t(n) > limit) {
        error = "cannot read " + path + ": larger than " + std::to_string(limit) + " bytes";
        ::close(fd);
        return false;
      }
      out.append(buf, size_t(n));
    }
    ::close(fd);
  }
  if (why) error = "cannot read " + path + ": " + why;
  return !why;
}

}  // namespace tool_input
