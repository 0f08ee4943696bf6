/*
 * Tests for run_with_stack, which runs a callable on another thread with a chosen stack size and
 * gives its result or exception back to the caller. A large requested stack must really be
 * applied, and a thread that cannot start ends the process.
 */
#include "runtime/own_stack.h"

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "../thread_fixtures/thread_fixtures.h"

using platform_v618::os::detail::ThreadSys;
using platform_v618::test::deep;
using platform_v618::test::no_more_threads_text;
using platform_v618::test::refuse_start;
using platform_v618::runtime::run_with_stack;

TEST(RunWithStack, GivesTheResultFromAnotherThread) {
  const auto caller = std::this_thread::get_id();
  auto result = run_with_stack(1 << 20, [caller] {
    return std::make_unique<std::string>(std::this_thread::get_id() == caller ? "same" : "other");
  });
  EXPECT_EQ(*result, "other");
  int calls = 0;
  // A size of 0 is accepted, and a void callable runs exactly once.
  run_with_stack(0, [&calls] { ++calls; });
  EXPECT_EQ(calls, 1);
}

TEST(RunWithStack, AnExceptionIsRaisedOnTheCaller) {
  EXPECT_THROW(run_with_stack(0, []() -> int { throw std::out_of_range("far"); }), std::out_of_range);
}

TEST(RunWithStack, TheStackHoldsWhatWasAskedFor) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // 48 MiB of frames: beyond the usual 8 MiB, so a size not applied crashes.
  EXPECT_EXIT(
      {
        (void)run_with_stack(std::size_t{64} << 20, [] { return deep(48 * 256); });
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(RunWithStack, AThreadThatCannotStartIsAnInternalFault) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The start hook is replaced inside the child, so every thread start there gets the fixture's
  // refusal code; the expected text is that code's system message.
  EXPECT_EXIT(
      {
        ThreadSys::current().start = &refuse_start;
        run_with_stack(0, [] {});
      },
      ::testing::ExitedWithCode(101),
      ::testing::EndsWith("Internal fault: failed to start a thread: " + no_more_threads_text() + "\n"));
}
