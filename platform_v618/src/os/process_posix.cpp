// Signal dispositions and unbuffered standard-error writes on POSIX.
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "os/process.h"

namespace platform_v618::os {

void ignore_broken_pipe() noexcept {
  struct sigaction action {};
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  // Fails only for an invalid signal number.
  (void)sigaction(SIGPIPE, &action, nullptr);
}

void write_stderr_raw(std::string_view text) noexcept {
  while (!text.empty()) {
    const ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace platform_v618::os
