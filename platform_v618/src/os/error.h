// Error values: a message and the chain of its causes, nearest cause first.
#pragma once

#include <expected>
#include <string>
#include <utility>
#include <vector>

namespace platform_v618 {

struct Error {
  std::string message;
  /// Causes from the nearest outwards; each is a message of its own.
  std::vector<std::string> causes;

  Error() = default;
  explicit Error(std::string msg) : message(std::move(msg)) {}
  Error(std::string msg, std::vector<std::string> chain)
      : message(std::move(msg)), causes(std::move(chain)) {}

  friend bool operator==(const Error&, const Error&) = default;
};

template <class T>
using Result = std::expected<T, Error>;

/// The error for a system error code, errno on POSIX ("No such file or directory
/// (os error 2)"), a Windows error code on Windows (FormatMessageW's text).
Error os_error(int errno_value);

/// `os_error` of errno, or on Windows of GetLastError(), read at the call.
Error last_os_error();

}  // namespace platform_v618
