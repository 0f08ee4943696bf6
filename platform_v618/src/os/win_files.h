// File queries shared by the Windows implementations (Windows only).
#pragma once

#include <filesystem>

#include "os/error.h"

namespace platform_v618::os::detail {

/// The attributes (FILE_ATTRIBUTE_*) of what `path` names, links followed. A
/// link's own attributes say nothing of its target, and a dangling one has them
/// all the same; opening the path follows it.
Result<unsigned long> followed_attributes(const std::filesystem::path& path);

}  // namespace platform_v618::os::detail
