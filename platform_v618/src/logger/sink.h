// Where whole lines of text go: standard error, or a test's capture.
#pragma once

#include <functional>
#include <string_view>

#include "os/error.h"

namespace platform_v618::logger {

/// Receives one whole line per call; may be called from any thread.
using Sink = std::function<void(std::string_view)>;

/// Writes `text` to file descriptor `fd` in one write (continued only after a
/// partial write or an interruption).
Result<void> write_all(int fd, std::string_view text);

/// Writes `text` to standard error; a failure is dropped, there being nowhere
/// left to report it.
void write_to_stderr(std::string_view text);

}  // namespace platform_v618::logger
