// Installing the process-wide logger: the log folder, the level
// filter, the rotating log file and the copy on standard error.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "logger/clock.h"
#include "logger/file_writer.h"
#include "logger/level_filter.h"
#include "logger/sink.h"
#include "os/appdata.h"
#include "os/error.h"
#include "os/fd.h"

namespace platform_v618::logger {

namespace detail {
struct Logger;
}

/// What tests replace: the clock, the copy of each record on standard error
/// (which also receives the logger's own diagnostics), the environment and the
/// console calls.
struct LoggerOptions {
  Clock clock = system_clock();
  Sink console = &write_to_stderr;
  const os::detail::EnvSys* sys = &os::detail::real_sys();
  const os::detail::ConsoleSys* console_sys = &os::detail::real_console_sys();
};

/// Owns the installed logger. Dropping it uninstalls the logger, lets a
/// requested deletion pass finish, stops the background thread and closes the
/// file; nothing is written afterwards. A new logger may then be installed
/// (tests install, drop and reinstall within one process).
class LoggerHandle {
 public:
  LoggerHandle(LoggerHandle&& other) noexcept;
  LoggerHandle& operator=(LoggerHandle&& other) noexcept;
  LoggerHandle(const LoggerHandle&) = delete;
  LoggerHandle& operator=(const LoggerHandle&) = delete;
  ~LoggerHandle();

  /// The same as dropping the handle; later calls do nothing.
  void shut_down() noexcept;

 private:
  friend Result<LoggerHandle> start_logger(LevelFilter, FileSpec, LoggerOptions);
  explicit LoggerHandle(std::unique_ptr<detail::Logger> logger);

  std::unique_ptr<detail::Logger> logger_;
};

/// The log folder: application-data folder / company / application / "logs".
/// Errors: "Invalid app name or author" for an empty name, "App data
/// directories not supported".
Result<std::filesystem::path> log_folder_path(std::string_view company,
                                              std::string_view application,
                                              const os::detail::EnvSys& sys = os::detail::real_sys());

/// Installs `filter` with the file of `spec` and the console copy. Errors:
/// "Log file cannot be written because the specified path is not a
/// directory", "Log cannot be written, e.g. because the configured output
/// directory is not accessible" (the OS error as cause), "Logger
/// initialization failed" while another logger is installed.
Result<LoggerHandle> start_logger(LevelFilter filter, FileSpec spec, LoggerOptions options);

/// Sets up logging for the run: creates the log folder, installs the logger
/// with the program's log level filter and logs "Started logging." with
/// `log_dir`. Errors are those of `log_folder_path`, `create_dir_all` and
/// `start_logger`; nothing is logged then.
Result<LoggerHandle> init_logger(std::string_view company, std::string_view application,
                                 std::optional<std::string_view> discriminant = {});

/// `init_logger` with a replaced clock, console or environment.
Result<LoggerHandle> init_logger(std::string_view company, std::string_view application,
                                 std::optional<std::string_view> discriminant,
                                 LoggerOptions options);

}  // namespace platform_v618::logger
