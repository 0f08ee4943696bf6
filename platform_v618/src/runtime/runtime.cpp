// Blocking pool: threads start when a job finds none idle and stay until shutdown.
#include "runtime/runtime.h"

#include <string>

#include "runtime/fault.h"

namespace platform_v618::runtime {

BlockingPool::BlockingPool(std::size_t max_threads) : max_threads_(max_threads ? max_threads : 1) {}

BlockingPool::~BlockingPool() { shutdown(); }

bool BlockingPool::submit(std::function<void()> job) {
  std::unique_lock lock(mutex_);
  if (stopping_) return false;
  queue_.push_back(std::move(job));
  if (idle_ == 0 && threads_.size() < max_threads_) {
    threads_.reserve(threads_.size() + 1);
    auto started = os::Thread::start([this] { worker(); });
    if (started) {
      threads_.push_back(std::move(*started));
    } else if (threads_.empty()) {
      // Nothing would ever run the job.
      lock.unlock();
      fatal_exit("failed to start a thread for blocking jobs: " + started.error().message);
    }
    // Otherwise a running thread takes the job when it is free.
  }
  wake_.notify_one();
  return true;
}

void BlockingPool::worker() noexcept {
  try {
    std::unique_lock lock(mutex_);
    for (;;) {
      ++idle_;
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      --idle_;
      if (queue_.empty()) return;  // stopping, nothing left
      auto job = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      // A job's own exception goes to its handle; what escapes here is the pool's.
      job();
      lock.lock();
    }
  } catch (...) {
    fatal_exit(std::current_exception());
  }
}

void BlockingPool::shutdown() {
  std::vector<os::Thread> threads;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    threads.swap(threads_);
  }
  wake_.notify_all();
  for (auto& t : threads) t.join();
}

Result<std::unique_ptr<Runtime>> Runtime::build() {
  try {
    return std::unique_ptr<Runtime>(new Runtime(512));
  } catch (const std::exception& e) {
    return std::unexpected(Error(e.what()));
  }
}

}  // namespace platform_v618::runtime
