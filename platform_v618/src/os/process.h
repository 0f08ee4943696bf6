// The process as a whole: its signal dispositions and its last words.
#pragma once

#include <string_view>

namespace platform_v618::os {

/// Makes a write to a pipe whose reader has gone fail with "Broken pipe (os
/// error 32)" instead of ending the process. Children inherit the setting.
void ignore_broken_pipe() noexcept;

/// Writes `text` to standard error without buffering, as far as the stream
/// takes it; for a process about to end, so a failure is not reported.
void write_stderr_raw(std::string_view text) noexcept;

}  // namespace platform_v618::os
