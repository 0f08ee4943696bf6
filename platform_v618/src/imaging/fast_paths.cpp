// Run-time switches for the imaging fast paths (declared in detail/fast_paths.h;
// kept out of detail/ because the build compiles src/<module>/*.cpp only).
#include "imaging/detail/fast_paths.h"

#include <atomic>

#include "os/system.h"

namespace platform_v618::imaging::detail {
namespace {

// -1: not decided yet (read the environment on first use), 0: off, 1: on.
std::atomic<int> fast_state{-1};
std::atomic<unsigned> thread_setting{0};

}  // namespace

void set_fast_paths(bool enabled) { fast_state.store(enabled ? 1 : 0, std::memory_order_relaxed); }

bool fast_paths_enabled() {
  int state = fast_state.load(std::memory_order_relaxed);
  if (state < 0) {
    const auto no_simd = os::env_var("TARNEX_NO_SIMD");
    const int from_env = (no_simd && !no_simd->empty()) ? 0 : 1;
    // An explicit set_fast_paths racing with the first use keeps its value.
    if (fast_state.compare_exchange_strong(state, from_env, std::memory_order_relaxed)) state = from_env;
  }
  return state == 1;
}

void set_thread_count(unsigned count) { thread_setting.store(count, std::memory_order_relaxed); }

unsigned thread_count() {
  const unsigned setting = thread_setting.load(std::memory_order_relaxed);
  if (setting != 0) return setting;
  const unsigned processors = os::processor_count();
  return processors != 0 ? processors : 1;
}

}  // namespace platform_v618::imaging::detail
