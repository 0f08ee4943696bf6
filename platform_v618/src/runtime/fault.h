// Internal faults: what escapes the program's own error handling ends the
// process with exit code 101 and one line on standard error.
#pragma once

#include <exception>
#include <functional>
#include <string_view>

namespace platform_v618::runtime {

inline constexpr int kInternalFaultExitCode = 101;

/// Makes std::terminate end the process as `fatal_exit` does, naming the
/// exception in flight. Called once, at the start of the program.
void install_fault_handler();

/// Writes "Internal fault: " + what the fault was + a line end to standard
/// error: "memory allocation failed" for std::bad_alloc, the text of any other
/// std::exception (line ends made spaces), else "unknown exception".
void report_fault(std::exception_ptr fault) noexcept;

/// Ends the process after a fault on any thread: runs the release of the
/// living `ReleaseOnFault`, writes "Internal fault: " + `what` + a line end to
/// standard error and exits with code 101, without unwinding any thread. When
/// two threads fault at once, one reports and the other waits for the end.
[[noreturn]] void fatal_exit(std::string_view what) noexcept;

/// `fatal_exit` with the description that `report_fault` gives.
[[noreturn]] void fatal_exit(std::exception_ptr fault) noexcept;

/// While it lives, `fatal_exit` calls `release` before the process ends; it
/// stands for what unwinding would have released (the logger). Of nested ones
/// the newest counts.
class ReleaseOnFault {
 public:
  explicit ReleaseOnFault(std::function<void()> release);
  ~ReleaseOnFault();
  ReleaseOnFault(const ReleaseOnFault&) = delete;
  ReleaseOnFault& operator=(const ReleaseOnFault&) = delete;

 private:
  std::function<void()> release_;
  std::function<void()>* previous_;
};

}  // namespace platform_v618::runtime
