// Unbuffered writes of whole lines to file descriptors.
#include "logger/sink.h"

#include "os/fd.h"

namespace platform_v618::logger {

Result<void> write_all(int fd, std::string_view text) {
  return os::write_fd(fd, text);
}

void write_to_stderr(std::string_view text) { (void)write_all(os::kStderrFd, text); }

}  // namespace platform_v618::logger
