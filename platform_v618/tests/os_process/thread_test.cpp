/*
 * Tests Thread, which runs a body on a new thread: start gives either a joinable Thread or the
 * system's error, join and destruction wait for the body, and a move hands over the joinable
 * state. ThreadSys holds the start call that Thread uses; a test may swap it, and TearDown
 * restores it so the swap never reaches later tests.
 */
#include "os/thread.h"

#include <cerrno>
#include <cstdlib>
#include <memory>

#include <gtest/gtest.h>

#include "../thread_fixtures/thread_fixtures.h"

using platform_v618::os::Thread;
using platform_v618::os::detail::ThreadSys;
using platform_v618::test::deep;
using platform_v618::test::no_more_threads_text;
using platform_v618::test::refuse_start;

namespace {

class ThreadTest : public ::testing::Test {
 protected:
  void TearDown() override { ThreadSys::restore(); }
};

}  // namespace

TEST_F(ThreadTest, RunsTheBodyAndJoinWaitsForIt) {
  int seen = 0;
  auto thread = Thread::start([&seen] { seen = 42; });
  ASSERT_TRUE(thread) << thread.error().message;
  EXPECT_TRUE(thread->joinable());
  thread->join();
  EXPECT_FALSE(thread->joinable());
  EXPECT_EQ(seen, 42);
  thread->join();  // a second join does nothing
}

TEST_F(ThreadTest, DroppingAThreadJoinsIt) {
  int seen = 0;
  {
    auto thread = Thread::start([&seen] { seen = 7; });
    ASSERT_TRUE(thread);
    // The moved-from Thread is no longer joinable, so only `moved` joins at the end of the scope,
    // and seen is 7 by the check after it.
    Thread moved = std::move(*thread);
    EXPECT_FALSE(thread->joinable());
    EXPECT_TRUE(moved.joinable());
  }
  EXPECT_EQ(seen, 7);
}

TEST_F(ThreadTest, StackHoldsWhatWasAskedFor) {
  // The threadsafe style starts the child by running the test binary again instead of forking a
  // process that already has threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // 48 MiB of frames overflow the usual 8 MiB stack, so a size that is not
  // applied ends the child with SIGSEGV.
  EXPECT_EXIT(
      {
        auto thread = Thread::start([] { (void)deep(48 * 256); }, std::size_t{64} << 20);
        if (!thread) std::exit(3);
        thread->join();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(ThreadTest, TinyStackSizesAreRaisedToTheMinimum) {
  bool ran = false;
  // A stack of 1 byte is far below any usable size; start still succeeds and the body runs.
  auto thread = Thread::start([&ran] { ran = true; }, 1);
  ASSERT_TRUE(thread) << thread.error().message;
  thread->join();
  EXPECT_TRUE(ran);
}

TEST_F(ThreadTest, AFailedStartGivesTheSystemErrorAndDropsTheBody) {
  ThreadSys::current().start = &refuse_start;
  auto token = std::make_shared<int>(0);
  bool ran = false;
  // The copy of token in the capture raises its use count to 2 for as long as the body is kept.
  auto thread = Thread::start([token, &ran] { ran = true; });
  ASSERT_FALSE(thread);
  EXPECT_EQ(thread.error().message, no_more_threads_text());
  EXPECT_FALSE(ran);
  EXPECT_EQ(token.use_count(), 1);  // the body and its captures are gone
}
