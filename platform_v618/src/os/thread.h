// Threads of the operating system with a stack size of the caller's choosing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "os/error.h"

namespace platform_v618::os {

namespace detail {

/// The system's handle on a started thread.
struct NativeThread {
  std::uintptr_t handle = 0;
};

/// The system calls behind `Thread`. Tests swap entries to make starts fail;
/// `restore()` puts the real ones back.
struct ThreadSys {
  /// Runs entry(arg) on a new thread whose stack holds at least `stack_size`
  /// bytes (0: the system's default); 0 or the system's error code.
  int (*start)(NativeThread* out, std::size_t stack_size, void (*entry)(void*), void* arg);
  /// Waits for the thread to end; 0 or the system's error code.
  int (*join)(NativeThread thread);

  static ThreadSys& current();
  static void restore();
};

/// The real calls of this system (thread_posix.cpp, thread_windows.cpp).
ThreadSys native_thread_sys();

}  // namespace detail

/// A running thread of the system; dropping it waits for the thread to end.
class Thread {
 public:
  Thread() = default;
  Thread(Thread&& other) noexcept;
  Thread& operator=(Thread&& other) noexcept;
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;
  ~Thread();

  /// Runs `body` on a new thread with a stack of at least `stack_size` bytes,
  /// or of the system's default size for 0. An exception that escapes `body`
  /// calls std::terminate. Errors: the system's, such as "Resource temporarily
  /// unavailable (os error 11)"; `body` is then dropped without running.
  static Result<Thread> start(std::function<void()> body, std::size_t stack_size = 0);

  /// Waits for the thread to end; does nothing for a thread already joined.
  void join() noexcept;
  bool joinable() const noexcept { return joinable_; }

 private:
  detail::NativeThread native_;
  bool joinable_ = false;
};

}  // namespace platform_v618::os
