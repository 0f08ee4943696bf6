// Threads with a chosen stack size: the part every system shares.
#include "os/thread.h"

#include <memory>
#include <utility>

namespace platform_v618::os {

namespace detail {

ThreadSys& ThreadSys::current() {
  static ThreadSys sys = native_thread_sys();
  return sys;
}

void ThreadSys::restore() { current() = native_thread_sys(); }

}  // namespace detail

namespace {

// The system calls the thread here; nothing may escape into its frames.
void run_body(void* arg) noexcept {
  const std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(arg));
  (*body)();
}

}  // namespace

Thread::Thread(Thread&& other) noexcept
    : native_(other.native_), joinable_(std::exchange(other.joinable_, false)) {}

Thread& Thread::operator=(Thread&& other) noexcept {
  if (this != &other) {
    join();
    native_ = other.native_;
    joinable_ = std::exchange(other.joinable_, false);
  }
  return *this;
}

Thread::~Thread() { join(); }

Result<Thread> Thread::start(std::function<void()> body, std::size_t stack_size) {
  auto owned = std::make_unique<std::function<void()>>(std::move(body));
  Thread thread;
  const int err = detail::ThreadSys::current().start(&thread.native_, stack_size, &run_body, owned.get());
  if (err != 0) return std::unexpected(os_error(err));
  owned.release();  // the new thread owns it now
  thread.joinable_ = true;
  return thread;
}

void Thread::join() noexcept {
  if (!joinable_) return;
  joinable_ = false;
  (void)detail::ThreadSys::current().join(native_);
}

}  // namespace platform_v618::os
