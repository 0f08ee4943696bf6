#include "os/process.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include <gtest/gtest.h>

namespace {

// Writes to a pipe whose read end is closed; exits 0 when the write fails
// with EPIPE, 1 otherwise. Without the setting the child dies of SIGPIPE.
[[noreturn]] void write_to_gone_reader() {
  int fds[2];
  if (::pipe(fds) != 0) std::exit(3);
  ::close(fds[0]);
  const ssize_t n = ::write(fds[1], "x", 1);
  std::exit(n < 0 && errno == EPIPE ? 0 : 1);
}

}  // namespace

TEST(Process, IgnoredBrokenPipeMakesTheWriteFail) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::signal(SIGPIPE, SIG_DFL);
        platform_v618::os::ignore_broken_pipe();
        write_to_gone_reader();
      },
      ::testing::ExitedWithCode(0), "");
  // The same write without the setting: the signal ends the child.
  EXPECT_EXIT(
      {
        std::signal(SIGPIPE, SIG_DFL);
        write_to_gone_reader();
      },
      ::testing::KilledBySignal(SIGPIPE), "");
}

TEST(Process, WriteStderrRawWritesTheWholeText) {
  testing::internal::CaptureStderr();
  const std::string text(100000, 'x');
  platform_v618::os::write_stderr_raw(text);
  platform_v618::os::write_stderr_raw("\nend\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), text + "\nend\n");
}
