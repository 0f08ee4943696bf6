// Single file-system operations on paths, with the system's error texts.
#pragma once

#include <filesystem>
#include <string_view>

#include "os/error.h"

namespace platform_v618::os {

/// True when something, a dangling link included, stands at `path`.
bool entry_exists(const std::filesystem::path& path);

/// Whether `path` (following links) is a folder; an error when its metadata cannot be read.
Result<bool> is_directory(const std::filesystem::path& path);

/// Moves `from` to `to`, replacing a file there; false when `from` does not exist.
Result<bool> rename_if_exists(const std::filesystem::path& from, const std::filesystem::path& to);

Result<void> remove_file(const std::filesystem::path& path);

/// Removes the empty folder at `path`.
Result<void> remove_dir(const std::filesystem::path& path);

/// A new, empty folder in the system's temporary folder, named `prefix` and a
/// unique suffix.
Result<std::filesystem::path> make_temp_dir(std::string_view prefix);

}  // namespace platform_v618::os
