/*
 * Tests for BlockingPool, reached through a built Runtime or constructed directly with a thread
 * count. A job's join gives its value, or the error "background task failed" when the job throws
 * or the pool has been shut down. Thread starts are made to fail through ThreadSys. With no worker
 * at all the process ends with an internal-fault line, while a job sent while a worker exists is
 * queued for it.
 */
#include "runtime/runtime.h"

#include <cerrno>
#include <future>
#include <stdexcept>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "../thread_fixtures/thread_fixtures.h"
#include "os/thread.h"

using platform_v618::runtime::BlockingPool;
using platform_v618::runtime::Runtime;

TEST(BlockingPool, DeliversResultsInOrderOfJoin) {
  auto runtime = Runtime::build();
  ASSERT_TRUE(runtime);
  auto& pool = (*runtime)->blocking();
  // Fifty jobs are joined one at a time, and each result must match its own i; after them, a void
  // job gives a success value too.
  for (int i = 0; i < 50; ++i) {
    auto r = pool.spawn_blocking([i] { return std::to_string(i * i); }).join();
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, std::to_string(i * i));
  }
  auto v = pool.spawn_blocking([] {}).join();
  EXPECT_TRUE(v);
}

TEST(BlockingPool, JobThatDiesGivesBackgroundTaskFailed) {
  BlockingPool pool(2);
  auto r = pool.spawn_blocking([]() -> int { throw std::runtime_error("boom"); }).join();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "background task failed");
  // The pool goes on after a failed job.
  auto ok = pool.spawn_blocking([] { return 7; }).join();
  ASSERT_TRUE(ok);
  EXPECT_EQ(*ok, 7);
}

TEST(BlockingPool, NoJobAfterShutdown) {
  BlockingPool pool(1);
  pool.shutdown();
  auto r = pool.spawn_blocking([] { return 1; }).join();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "background task failed");
}

namespace {

using platform_v618::os::detail::ThreadSys;
using platform_v618::test::no_more_threads_text;
using platform_v618::test::refuse_start;

}  // namespace

TEST(BlockingPool, NoThreadAtAllIsAnInternalFault) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        BlockingPool pool(4);
        ThreadSys::current().start = &refuse_start;
        (void)pool.spawn_blocking([] { return 1; }).join();
      },
      ::testing::ExitedWithCode(101),
      ::testing::EndsWith("Internal fault: failed to start a thread for blocking jobs: " + no_more_threads_text() + "\n"));
}

TEST(BlockingPool, AJobWaitsForARunningThreadWhenNoMoreCanStart) {
  BlockingPool pool(4);
  std::promise<void> release;
  // The shared future keeps this job blocked on its only thread until set_value is called.
  auto first = pool.spawn_blocking([gate = release.get_future().share()] {
    gate.wait();
    return 1;
  });
  // The only thread is busy and no other can start: the job is queued.
  ThreadSys::current().start = &refuse_start;
  auto second = pool.spawn_blocking([] { return 2; });
  // The real thread start is put back before the gate opens, so later starts in this process work
  // again.
  ThreadSys::restore();
  release.set_value();
  // Both joins succeed, which shows the queued second job ran on the worker once the first one
  // finished.
  ASSERT_EQ(first.join(), 1);
  ASSERT_EQ(second.join(), 2);
}
