// parallel_for covers the range exactly once for any thread count; the
// fast-path switch honours explicit settings.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "imaging/detail/parallel.h"
#include "test_util.h"

namespace platform_v618::imaging {
namespace {

TEST(ParallelFor, CoversEveryIndexOnceForAnyThreadCount) {
  struct Case {
    unsigned threads;
    std::size_t count;
    std::size_t grain;
  };
  // The cases include an empty range {4, 0, 1} and more threads than indices, {64, 3, 1} and {8,
  // 7, 1}.
  const Case cases[] = {{1, 10, 1}, {3, 10, 1}, {8, 7, 1}, {8, 1000, 16}, {5, 17, 4}, {4, 0, 1}, {64, 3, 1}};
  for (const auto& c : cases) {
    test::ScopedThreadCount threads(c.threads);
    // Atomics because chunks may run on different threads at once and each increments its own
    // indices.
    std::vector<std::atomic<int>> hits(c.count);
    std::atomic<int> calls{0};
    detail::parallel_for(c.count, c.grain, [&](std::size_t begin, std::size_t end) {
      ++calls;
      // No chunk may be empty.
      EXPECT_LT(begin, end);
      for (std::size_t i = begin; i < end; ++i) ++hits[i];
    });
    for (std::size_t i = 0; i < c.count; ++i) EXPECT_EQ(hits[i].load(), 1) << "index " << i;
    // Exact call count is min(threads, ceil(count / grain)): {8, 1000, 16} gives min(8, 63) = 8,
    // {5, 17, 4} gives min(5, 5) = 5, {64, 3, 1} gives 3, and count 0 gives no call.
    const std::size_t most = c.count == 0 ? 0 : std::min<std::size_t>(c.threads, (c.count + c.grain - 1) / c.grain);
    EXPECT_EQ(static_cast<std::size_t>(calls.load()), most) << c.threads << " threads, " << c.count;
  }
}

TEST(FastPaths, SwitchAndThreadCountFollowSettings) {
  {
    test::ScopedFastPaths off(false);
    EXPECT_FALSE(detail::fast_paths_enabled());
  }
  // Leaving the scope must turn fast paths back on.
  EXPECT_TRUE(detail::fast_paths_enabled());
  {
    test::ScopedThreadCount three(3);
    EXPECT_EQ(detail::thread_count(), 3u);
  }
  // After the scope resets the setting to 0, thread_count must still report at least one thread.
  EXPECT_GE(detail::thread_count(), 1u);
}

}  // namespace
}  // namespace platform_v618::imaging
