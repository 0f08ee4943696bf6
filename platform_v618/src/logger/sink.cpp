// Unbuffered writes of whole lines to file descriptors.
#include "logger/sink.h"

#include <cerrno>

#include <unistd.h>

namespace platform_v618::logger {

Result<void> write_all(int fd, std::string_view text) {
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

void write_to_stderr(std::string_view text) { (void)write_all(STDERR_FILENO, text); }

}  // namespace platform_v618::logger
