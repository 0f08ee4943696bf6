// File queries shared by the Windows implementations (Windows only).
#pragma once

#include <filesystem>
#include <string>

#include "os/error.h"

namespace platform_v618::os::detail {

/// The attributes (FILE_ATTRIBUTE_*) of what `path` names, links followed. A
/// link's own attributes say nothing of its target, and a dangling one has them
/// all the same; opening the path follows it.
Result<unsigned long> followed_attributes(const std::filesystem::path& path);

/// The form of `path` that every Win32 call with a path receives: as given,
/// or "\\?\" and its full form once it is long (`call_form`, os/long_path.h).
/// Only the calls see it; messages, logs and listings keep the path as given.
std::wstring win32_path(const std::filesystem::path& path);

/// `path` from the root, as the system resolves it, in the form `win32_path`
/// gives; the path as given if the system cannot resolve it. For the calls
/// that need full paths (Wine's ReplaceFileW).
std::wstring win32_full_path(const std::filesystem::path& path);

}  // namespace platform_v618::os::detail
