// Running one call on a thread of its own, for a stack larger than the caller's.
#pragma once

#include <cstddef>
#include <exception>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "os/thread.h"
#include "runtime/fault.h"

namespace platform_v618::runtime {

/// Runs `fn` on a new thread whose stack holds at least `stack_size` bytes,
/// waits for it and gives back its result. An exception that escapes `fn` is
/// raised again here, on the calling thread. A thread that cannot be started
/// is an internal fault (`fatal_exit`).
template <class F>
std::invoke_result_t<F&> run_with_stack(std::size_t stack_size, F&& fn) {
  using R = std::invoke_result_t<F&>;
  std::exception_ptr fault;
  std::conditional_t<std::is_void_v<R>, bool, std::optional<R>> result{};
  auto body = [&]() noexcept {
    try {
      if constexpr (std::is_void_v<R>) {
        fn();
      } else {
        result.emplace(fn());
      }
    } catch (...) {
      fault = std::current_exception();
    }
  };
  auto thread = os::Thread::start(body, stack_size);
  if (!thread) fatal_exit("failed to start a thread: " + thread.error().message);
  thread->join();
  if (fault) std::rethrow_exception(fault);
  if constexpr (!std::is_void_v<R>) return std::move(*result);
}

}  // namespace platform_v618::runtime
