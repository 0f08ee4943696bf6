/*
 * Death tests for the fault handler. Each case starts one way a process can fail: fatal_exit, an
 * exception escaping a noexcept function or a thread body, or a bare std::terminate. It then
 * checks that the child exits with the internal-fault code and that its standard error ends with
 * exactly one "Internal fault:" line. Other tests check that long text is cut to one line and that
 * the newest live ReleaseOnFault callback runs before that line. A last test calls report_fault
 * directly and checks the line it writes for each kind of thrown value.
 */
#include "runtime/fault.h"

#include <functional>
#include <new>
#include <stdexcept>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "os/process.h"
#include "os/thread.h"

namespace runtime = platform_v618::runtime;
using ::testing::EndsWith;
using ::testing::ExitedWithCode;

namespace {

// An exception leaving a noexcept function makes the C++ runtime call std::terminate, so any value
// thrown by `raise` reaches the installed terminate path and never a catch in the test.
void throw_through_noexcept(const std::function<void()>& raise) noexcept { raise(); }

class FaultTest : public ::testing::Test {
 protected:
  // The threadsafe style re-executes the test binary for each death test instead of forking, which
  // suits cases that start threads before dying.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

}  // namespace

TEST_F(FaultTest, EveryWayOutEndsWith101AndOneLine) {
  struct Case {
    const char* name;
    std::function<void()> fault;
    std::string line;
  };
  // The second case shows that a newline inside the text becomes a space, keeping the report to
  // one line; the last case checks that an exception escaping an os::Thread body is reported like
  // any other.
  const Case cases[] = {
      {"fatal_exit", [] { runtime::fatal_exit("the pool is gone"); }, "Internal fault: the pool is gone\n"},
      {"line ends in the text", [] { runtime::fatal_exit("two\nlines"); }, "Internal fault: two lines\n"},
      {"bad_alloc escapes", [] { throw_through_noexcept([] { throw std::bad_alloc(); }); },
       "Internal fault: memory allocation failed\n"},
      {"exception escapes", [] { throw_through_noexcept([] { throw std::runtime_error("boom"); }); },
       "Internal fault: boom\n"},
      {"not an std::exception", [] { throw_through_noexcept([] { throw 7; }); },
       "Internal fault: unknown exception\n"},
      {"terminate without exception", [] { std::terminate(); },
       "Internal fault: std::terminate called without an exception\n"},
      {"escapes a thread's body",
       [] {
         auto thread = platform_v618::os::Thread::start([] { throw std::runtime_error("on a thread"); });
         thread->join();
       },
       "Internal fault: on a thread\n"},
  };
  // Each case runs in its own child process, and install_fault_handler is called inside that
  // child, so the parent test process keeps its own terminate handler.
  for (const auto& c : cases) {
    // All cases share one EXPECT_EXIT, so the trace names the case that failed.
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(
        {
          runtime::install_fault_handler();
          c.fault();
        },
        ExitedWithCode(runtime::kInternalFaultExitCode), EndsWith(c.line));
  }
}

TEST_F(FaultTest, LongTextIsCutToOneLine) {
  // Even 2000 characters give a single line; the regex only requires one or more x's, so the exact
  // cut length is left open.
  EXPECT_EXIT(runtime::fatal_exit(std::string(2000, 'x')), ExitedWithCode(101),
              ::testing::MatchesRegex("Internal fault: x+\n"));
}

TEST_F(FaultTest, ReleaseRunsBeforeTheLine) {
  // Each callback writes straight to standard error, so the order of the output shows whether the
  // release ran before the fault line.
  const auto say = [](const char* text) { return [text] { platform_v618::os::write_stderr_raw(text); }; };
  EXPECT_EXIT(
      {
        const runtime::ReleaseOnFault release(say("released\n"));
        runtime::fatal_exit("x");
      },
      ExitedWithCode(101), EndsWith("released\nInternal fault: x\n"));
  // Of nested ones the newest counts; a dropped one no longer runs.
  EXPECT_EXIT(
      {
        const runtime::ReleaseOnFault outer(say("outer\n"));
        { const runtime::ReleaseOnFault inner(say("inner\n")); }
        runtime::fatal_exit("x");
      },
      ExitedWithCode(101), ::testing::StrEq("outer\nInternal fault: x\n"));
  // A fault inside the release still ends the process with its own line.
  EXPECT_EXIT(
      {
        runtime::install_fault_handler();
        const runtime::ReleaseOnFault release([] { throw_through_noexcept([] { throw std::bad_alloc(); }); });
        runtime::fatal_exit("first");
      },
      ExitedWithCode(101), EndsWith("Internal fault: memory allocation failed\n"));
}

// No death test is needed here because report_fault writes its line and returns, so standard error
// can be captured in the same process. A thrown std::string is no std::exception, so it is
// reported as unknown.
TEST(Fault, ReportNamesTheFault) {
  struct Case {
    std::exception_ptr fault;
    const char* line;
  };
  const Case cases[] = {
      {std::make_exception_ptr(std::bad_alloc()), "Internal fault: memory allocation failed\n"},
      {std::make_exception_ptr(std::length_error("vector too long")), "Internal fault: vector too long\n"},
      {std::make_exception_ptr(std::string("text")), "Internal fault: unknown exception\n"},
  };
  for (const auto& c : cases) {
    testing::internal::CaptureStderr();
    runtime::report_fault(c.fault);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
  }
}
