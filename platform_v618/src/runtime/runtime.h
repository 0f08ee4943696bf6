// The program's runtime: a pool of threads for blocking file jobs, awaited one at a time.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <vector>

#include "os/error.h"
#include "os/thread.h"

namespace platform_v618::runtime {

/// The text of a job that ended without delivering its result.
inline constexpr const char* kBackgroundTaskFailed = "background task failed";

/// A handle on a job that runs on the blocking pool.
template <class T>
class JoinHandle {
 public:
  explicit JoinHandle(std::future<T> f) : future_(std::move(f)) {}
  JoinHandle() = default;

  /// Waits for the job: its result, or "background task failed" when the job
  /// threw or could not be started.
  Result<T> join() {
    if (!future_.valid()) return std::unexpected(Error(kBackgroundTaskFailed));
    try {
      if constexpr (std::is_void_v<T>) {
        future_.get();
        return {};
      } else {
        return future_.get();
      }
    } catch (...) {
      return std::unexpected(Error(kBackgroundTaskFailed));
    }
  }

 private:
  std::future<T> future_;
};

/// Threads for blocking jobs, started on demand and kept until shutdown.
class BlockingPool {
 public:
  explicit BlockingPool(std::size_t max_threads);
  ~BlockingPool();
  BlockingPool(const BlockingPool&) = delete;
  BlockingPool& operator=(const BlockingPool&) = delete;

  /// Runs `fn` on a pool thread. The job owns what `fn` captures. When no
  /// thread of the pool runs and none can be started, that is an internal
  /// fault (`fatal_exit`).
  template <class F>
  auto spawn_blocking(F&& fn) -> JoinHandle<std::invoke_result_t<std::decay_t<F>>> {
    using R = std::invoke_result_t<std::decay_t<F>>;
    auto task = std::make_shared<std::packaged_task<R()>>(std::forward<F>(fn));
    auto future = task->get_future();
    if (!submit([task] { (*task)(); })) return JoinHandle<R>();
    return JoinHandle<R>(std::move(future));
  }

  /// Stops the threads after the queued jobs have run.
  void shutdown();

 private:
  bool submit(std::function<void()> job);
  void worker() noexcept;

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  std::vector<os::Thread> threads_;
  std::size_t idle_ = 0;
  std::size_t max_threads_;
  bool stopping_ = false;
};

/// The runtime of one process: built by main, shut down before the report.
class Runtime {
 public:
  /// Builds the runtime; the error text is the reason it could not be built.
  static Result<std::unique_ptr<Runtime>> build();

  BlockingPool& blocking() { return pool_; }
  void shutdown() { pool_.shutdown(); }

 private:
  explicit Runtime(std::size_t max_blocking) : pool_(max_blocking) {}
  BlockingPool pool_;
};

}  // namespace platform_v618::runtime
