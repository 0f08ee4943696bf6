// The log file: opened at the first record, rotated when the local date
// changes, old rotated files deleted down to the newest few.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "logger/clock.h"
#include "logger/record.h"
#include "logger/sink.h"
#include "os/error.h"

namespace platform_v618::logger {

/// How many rotated files survive a deletion pass.
inline constexpr std::size_t kKeepRotatedFiles = 14;

/// The log files of one base name in one folder.
struct FileSpec {
  std::filesystem::path folder;
  /// The application name, plus "_" and the discriminant when there is one.
  std::string basename;

  /// folder / basename + "_rCURRENT.log".
  std::filesystem::path current_path() const;
};

/// basename + "_r%Y-%m-%d_%H-%M-%S.log" of `start`.
std::string rotated_file_name(std::string_view basename, const LocalTime& start);

/// Where the current file started at `start` is moved to: the rotated name,
/// or with ".restart-NNNN" before ".log" when that name (or it + ".gz", or a
/// restart of it) is taken. Never a path that exists.
Result<std::filesystem::path> rotation_target(const FileSpec& spec, const LocalTime& start);

/// Deletes the rotated files (".log" ones by name descending, then ".gz"
/// ones) beyond the first `keep`; the first failed deletion ends the pass
/// with its error.
Result<void> remove_old_rotated_files(const FileSpec& spec, std::size_t keep = kKeepRotatedFiles);

namespace detail {

/// One background thread that runs a job each time it is asked to.
class CleanupThread {
 public:
  explicit CleanupThread(std::function<void()> job);
  ~CleanupThread();
  CleanupThread(const CleanupThread&) = delete;
  CleanupThread& operator=(const CleanupThread&) = delete;

  bool running() const { return thread_.joinable(); }
  /// Starts the thread; an error when the system refuses one.
  Result<void> start();
  /// Asks for one more run of the job.
  void request();
  /// Lets a requested run finish, then stops the thread.
  void stop();

 private:
  void loop();

  std::function<void()> job_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool pending_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace detail

/// Appends records to the current log file. Failures never stop the caller:
/// they are reported as a line of their own on the diagnostics sink, and the
/// next record tries again.
class RotatingFileWriter {
 public:
  RotatingFileWriter(FileSpec spec, Clock clock, Sink diagnostics);
  ~RotatingFileWriter();
  RotatingFileWriter(const RotatingFileWriter&) = delete;
  RotatingFileWriter& operator=(const RotatingFileWriter&) = delete;

  /// Opens or rotates the file as needed, then writes the record's file line
  /// in one write.
  void write(const Record& record);

  /// Lets a requested deletion pass finish, stops the background thread and
  /// closes the file; later records are dropped.
  void shut_down();

 private:
  void open_current(const LocalTime& now, bool first);
  void rotate(const LocalTime& now);
  void ensure_cleanup_thread();
  void clean_up();
  void report(std::string_view what, const Error& error);

  const FileSpec spec_;
  const Clock clock_;
  const Sink diagnostics_;

  // Guards the file state: the descriptor, its start time and the rotation.
  std::mutex mutex_;
  int fd_ = -1;
  bool opened_before_ = false;
  bool shut_down_ = false;
  LocalTime start_;

  detail::CleanupThread cleanup_;
};

}  // namespace platform_v618::logger
