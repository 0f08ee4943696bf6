// Helpers for tests of threads with a chosen stack.
#pragma once

#include <cerrno>
#include <cstddef>
#include <string>

#include "os/error.h"
#include "os/thread.h"

namespace platform_v618::test {

// Uses about `frames` x 4 KiB of stack; the volatile buffer keeps every frame.
inline int deep(int frames) {
  volatile char frame[4096];
  frame[0] = static_cast<char>(frames);
  if (frames == 0) return frame[0];
  return deep(frames - 1) + frame[0];
}

// The code a system gives when no more threads may be made.
#if defined(_WIN32)
inline constexpr int kNoMoreThreads = 8;  // ERROR_NOT_ENOUGH_MEMORY
#else
inline constexpr int kNoMoreThreads = EAGAIN;
#endif

// A thread start that the system refuses, as when no more threads may be made.
inline int refuse_start(os::detail::NativeThread*, std::size_t, void (*)(void*), void*) { return kNoMoreThreads; }

// The error text of that refusal.
inline std::string no_more_threads_text() {
#if defined(_WIN32)
  return os_error(kNoMoreThreads).message;
#else
  return "Resource temporarily unavailable (os error 11)";
#endif
}

}  // namespace platform_v618::test
