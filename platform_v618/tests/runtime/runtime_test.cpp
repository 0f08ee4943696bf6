#include "runtime/runtime.h"

#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

using platform_v618::runtime::BlockingPool;
using platform_v618::runtime::Runtime;

TEST(BlockingPool, DeliversResultsInOrderOfJoin) {
  auto runtime = Runtime::build();
  ASSERT_TRUE(runtime);
  auto& pool = (*runtime)->blocking();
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
