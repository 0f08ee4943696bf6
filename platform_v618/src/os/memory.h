// Hints about how the system backs memory.
#pragma once

#include <cstddef>

namespace platform_v618::os {

/// Asks the system to back the fresh buffer [data, data + size) with large pages where it
/// can. Touching a new 4 KiB page costs more than filling it, so a photograph-sized buffer
/// is written several times faster on large pages. Only a hint: nothing changes where the
/// system offers none, and the contents are unaffected.
void prefer_large_pages(void* data, std::size_t size) noexcept;

}  // namespace platform_v618::os
