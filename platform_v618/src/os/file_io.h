// Whole-file reads, folder creation and whole-file writes that never leave a partial file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "os/error.h"

namespace platform_v618::os {

/// The whole content of `path`; errors carry the system's text, not the path.
Result<std::vector<std::uint8_t>> read_file(const std::filesystem::path& path);

/// Creates `path` and every missing parent; an existing folder is no error,
/// and the empty path (the current folder) needs nothing.
Result<void> create_dir_all(const std::filesystem::path& path);

/// Replaces `path` with `bytes` as one step: the bytes go to a temporary file
/// in the same folder, which is renamed over the target once complete. A file
/// that is replaced keeps its permission bits; a symbolic link keeps pointing
/// at the replaced file. A failure removes the temporary file and leaves the
/// target as it was.
Result<void> write_file_atomic(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

}  // namespace platform_v618::os
