// Descriptor-level I/O: the standard streams, the log file, terminal detection.
#pragma once

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string_view>

#include "os/error.h"

namespace platform_v618::os {

inline constexpr int kStdinFd = 0;
inline constexpr int kStdoutFd = 1;
inline constexpr int kStderrFd = 2;

/// Writes all of `text` to `fd`, continuing after partial writes and interruptions.
/// On Windows the standard streams are binary: "\n" goes out alone.
Result<void> write_fd(int fd, std::string_view text);

/// Reads up to `buffer.size()` bytes; 0 at the end of input.
Result<std::size_t> read_fd(int fd, std::span<char> buffer);

/// The descriptor of a C stream.
int fd_of(std::FILE* stream);

/// True when `fd` is a terminal (a console on Windows).
bool is_terminal(int fd);

/// Opens `path` for appending, creating it when missing.
Result<int> open_for_append(const std::filesystem::path& path);

void close_fd(int fd);

/// A new descriptor for what `fd` refers to (dup).
Result<int> duplicate_fd(int fd);

/// Makes `target` refer to what `source` refers to (dup2); tests redirect the
/// standard streams with it.
Result<void> redirect_fd(int source, int target);

}  // namespace platform_v618::os
