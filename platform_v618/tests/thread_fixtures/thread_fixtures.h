// Helpers for tests of threads with a chosen stack.
#pragma once

#include <cerrno>
#include <cstddef>

#include "os/thread.h"

namespace platform_v618::test {

// Uses about `frames` x 4 KiB of stack; the volatile buffer keeps every frame.
inline int deep(int frames) {
  volatile char frame[4096];
  frame[0] = static_cast<char>(frames);
  if (frames == 0) return frame[0];
  return deep(frames - 1) + frame[0];
}

// A thread start that the system refuses, as when no more threads may be made.
inline int refuse_start(os::detail::NativeThread*, std::size_t, void (*)(void*), void*) { return EAGAIN; }

}  // namespace platform_v618::test
