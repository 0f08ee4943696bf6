// Run-time switches for the imaging fast paths: on/off and how many threads.
#pragma once

namespace platform_v618::imaging::detail {

/// Turns the fast kernels on or off for the whole process; this wins over
/// the TARNEX_NO_SIMD environment variable.
void set_fast_paths(bool enabled);
/// Whether operations take their fast kernels. Unless set_fast_paths was
/// called, true when TARNEX_NO_SIMD is unset or empty at the first call.
bool fast_paths_enabled();

/// Threads the parallel kernels use; 0 means one per logical processor.
void set_thread_count(unsigned count);
/// The effective thread count: the setting, or the processor count; at least 1.
unsigned thread_count();

}  // namespace platform_v618::imaging::detail
