#include "os/memory.h"

#include <cstdint>

#ifndef _WIN32
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace platform_v618::os {

void prefer_large_pages(void* data, std::size_t size) noexcept {
#if defined(MADV_HUGEPAGE)
  // Smaller buffers gain little: a huge page is 2 MiB.
  constexpr std::size_t kWorthIt = std::size_t{4} << 20;
  if (data == nullptr || size < kWorthIt) return;
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto begin = (reinterpret_cast<std::uintptr_t>(data) + page - 1) / page * page;
  const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) / page * page;
  // Whole pages inside the buffer only; a refusal leaves ordinary pages.
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  // Windows gives large pages only to processes holding a privilege users lack.
  (void)data;
  (void)size;
#endif
}

}  // namespace platform_v618::os
