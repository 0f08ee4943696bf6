// Descriptor I/O on POSIX.
#include "os/fd.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace platform_v618::os {

// Retries on EINTR, and after a partial write continues from the first unwritten byte. Any other
// failure reports errno's text.
Result<void> write_fd(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_os_error());
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

// Only EINTR is retried. A result of 0 passes straight through as the end of input.
Result<std::size_t> read_fd(int fd, std::span<char> buffer) {
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return std::unexpected(last_os_error());
  }
}

int fd_of(std::FILE* stream) { return ::fileno(stream); }

// isatty returns 1 for a terminal and 0 otherwise, with errno set.
bool is_terminal(int fd) { return ::isatty(fd) == 1; }

Result<int> open_for_append(const std::filesystem::path& path) {
  // O_APPEND puts every write at the current end. O_CLOEXEC keeps the descriptor from programs
  // started with exec. 0666 is reduced by the umask when the file is created.
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return std::unexpected(last_os_error());
  return fd;
}

Result<int> open_for_read(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(last_os_error());
  return fd;
}

Result<Pipe> make_pipe() {
  int fds[2];
  // pipe2 sets close-on-exec on both ends in the same call that creates them.
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(last_os_error());
  return Pipe{fds[0], fds[1]};
}

// The result of close is ignored.
void close_fd(int fd) { ::close(fd); }

Result<int> duplicate_fd(int fd) {
  const int copy = ::dup(fd);
  if (copy < 0) return std::unexpected(last_os_error());
  return copy;
}

Result<void> redirect_fd(int source, int target) {
  // On success dup2 returns target, and it first closes whatever target referred to.
  if (::dup2(source, target) < 0) return std::unexpected(last_os_error());
  return {};
}

namespace detail {

// Terminals interpret the colour sequences as they are: no console to switch.
const ConsoleSys& real_console_sys() {
  // open_output always gives null, so enable_virtual_terminal returns kNoConsole without calling
  // the other three, and terminal_shows_colours returns true.
  static const ConsoleSys sys{
      [] { return static_cast<void*>(nullptr); },
      [](void*, std::uint32_t*) { return false; },
      [](void*, std::uint32_t) { return false; },
      [](void*) {},
  };
  return sys;
}

}  // namespace detail

}  // namespace platform_v618::os
