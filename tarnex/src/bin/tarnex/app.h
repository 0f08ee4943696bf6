// The program's start and main sequence.
#pragma once

#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "os/error.h"
#include "runtime/runtime.h"

namespace tarnex::app {

inline constexpr const char* kCompanyName = "Tarsivo";
inline constexpr const char* kApplicationName = "Velmora";

/// Builds the runtime, runs the main sequence and returns the exit code; an
/// exception that escapes it gives 101 after one line on standard error.
/// `args` are the process's arguments, program name first (os/args.h).
int main(std::span<const std::string> args);

/// The main sequence of one run. Help and usage errors end the process inside.
platform_v618::Result<void> async_main(std::span<const std::string> args,
                                       platform_v618::runtime::Runtime& runtime);

/// "Error: " and the message, with a "Caused by:" section when there are causes;
/// ends with a line end.
std::string format_error_report(const platform_v618::Error& error);

/// Writes the report of an error to `err`; returns the exit code, 0 or 1.
int report_main_result(const platform_v618::Result<void>& outcome, std::FILE* err = stderr);

/// Writes all of `text` to `fd`; a failed write is given up silently.
void write_all(int fd, std::string_view text);

/// Prompts on standard output and reads one line from standard input.
void wait_for_enter();

}  // namespace tarnex::app
