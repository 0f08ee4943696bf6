// The rotating log file and the deletion of old rotated files.
#include "logger/file_writer.h"

#include <algorithm>
#include <optional>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "logger/format.h"
#include "logger/log.h"
#include "os/dir.h"
#include "os/fd.h"
#include "os/fs_ops.h"
#include "os/path.h"

namespace platform_v618::logger {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kRestart = ".restart-";

bool path_exists(const fs::path& p) { return os::entry_exists(p); }

// The names of the folder's entries that are not folders.
Result<std::vector<std::string>> file_names(const fs::path& folder) {
  std::vector<std::string> names;
  auto listing = os::read_directory(folder);
  if (!listing) return std::unexpected(std::move(listing.error()));
  while (auto entry = listing->next()) {
    if (!*entry) return std::unexpected(std::move(entry->error()));
    // An entry whose kind can't be determined is kept as a file name instead of failing the
    // listing.
    if (const auto folder_entry = os::is_directory((*entry)->path); folder_entry && *folder_entry) continue;
    names.push_back(os::path_bytes((*entry)->file_name));
  }
  return names;
}

// basename + "_r" + a digit + anything + "." + suffix.
bool is_rotated_name(std::string_view name, std::string_view basename, std::string_view suffix) {
  // With basename "app" and suffix "log", prefix is 5 and the shortest match is "app_r1.log" at 10
  // bytes; "app_rCURRENT.log" fails the digit test, so the current file is never counted as
  // rotated.
  const std::size_t prefix = basename.size() + 2;
  if (name.size() < prefix + 2 + suffix.size()) return false;
  if (!name.starts_with(basename) || name.substr(basename.size(), 2) != "_r") return false;
  const char first = name[prefix];
  if (first < '0' || first > '9') return false;
  return name.ends_with(suffix) && name[name.size() - suffix.size() - 1] == '.';
}

}  // namespace

fs::path FileSpec::current_path() const { return folder / (basename + "_rCURRENT.log"); }

std::string rotated_file_name(std::string_view basename, const LocalTime& start) {
  return fmt::format("{}_r{:04}-{:02}-{:02}_{:02}-{:02}-{:02}.log", basename, start.year,
                     start.month, start.day, start.hour, start.minute, start.second);
}

Result<fs::path> rotation_target(const FileSpec& spec, const LocalTime& start) {
  const std::string name = rotated_file_name(spec.basename, start);
  // Dropping ".log" (4 bytes) gives the stem that restart names extend.
  const std::string stem = name.substr(0, name.size() - 4);
  const std::string restart_prefix = stem + std::string(kRestart);

  auto names = file_names(spec.folder);
  if (!names) return std::unexpected(names.error());
  std::optional<std::string> greatest_restart;
  for (const std::string& n : *names) {
    // Plain string comparison picks the greatest restart name; only its four digits are used
    // below.
    if (n.starts_with(restart_prefix) && (!greatest_restart || n > *greatest_restart)) {
      greatest_restart = n;
    }
  }
  const bool taken = path_exists(spec.folder / name) || path_exists(spec.folder / (name + ".gz"));
  // The plain rotated name is used only when neither it, its .gz form nor any restart of it
  // exists.
  if (!taken && !greatest_restart) return spec.folder / name;

  unsigned number = 0;
  if (greatest_restart) {
    const std::string_view digits = std::string_view(*greatest_restart).substr(restart_prefix.size(), 4);
    if (digits.size() == 4 && std::all_of(digits.begin(), digits.end(),
                                          [](char c) { return c >= '0' && c <= '9'; })) {
      // A greatest restart ending in ".restart-0003.log" gives 4; digits that don't parse leave
      // the search starting at 0.
      number = static_cast<unsigned>(std::stoul(std::string(digits))) + 1;
    }
  }
  // Name order puts ".restart-10000" before ".restart-9999"; moving over an
  // existing file would lose it, so go on to the next free number.
  for (;; ++number) {
    fs::path candidate = spec.folder / fmt::format("{}{}{:04}.log", stem, kRestart, number);
    if (!path_exists(candidate)) return candidate;
  }
}

Result<void> remove_old_rotated_files(const FileSpec& spec, std::size_t keep) {
  auto names = file_names(spec.folder);
  if (!names) return std::unexpected(names.error());
  std::vector<std::string> logs;
  std::vector<std::string> compressed;
  for (std::string& n : *names) {
    if (is_rotated_name(n, spec.basename, "log")) {
      logs.push_back(std::move(n));
    } else if (is_rotated_name(n, spec.basename, "gz")) {
      compressed.push_back(std::move(n));
    }
  }
  // Rotated names carry a zero-padded start time, so descending name order puts the newest first
  // and the oldest past keep.
  std::sort(logs.begin(), logs.end(), std::greater<>());
  std::sort(compressed.begin(), compressed.end(), std::greater<>());
  // All .log files precede all .gz ones, so compressed files go first: keep 14 with 10 logs and 8
  // gz files deletes the 4 lowest-named gz files.
  logs.insert(logs.end(), compressed.begin(), compressed.end());

  for (std::size_t i = keep; i < logs.size(); ++i) {
    const fs::path victim = spec.folder / logs[i];
    if (auto removed = os::remove_file(victim); !removed) return removed;
  }
  return {};
}

namespace detail {

CleanupThread::CleanupThread(std::function<void()> job) : job_(std::move(job)) {}

CleanupThread::~CleanupThread() { stop(); }

Result<void> CleanupThread::start() {
  // Calling start on a running thread does nothing and succeeds.
  if (thread_.joinable()) return {};
  try {
    // std::thread's constructor signals a refused thread by throwing std::system_error, which is
    // turned into an Error here.
    thread_ = std::thread([this] { loop(); });
  } catch (const std::system_error& e) {
    return std::unexpected(os_error(e.code().value()));
  }
  return {};
}

void CleanupThread::request() {
  {
    // Setting the flag under the lock lets the wait predicate in loop see it; several requests
    // before a run merge into one run.
    std::lock_guard lock(mutex_);
    pending_ = true;
  }
  wake_.notify_one();
}

void CleanupThread::stop() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
  // Reset after the join, so a later start gets a thread that doesn't exit at once.
  stopping_ = false;
}

void CleanupThread::loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    // pending_ is tested before stopping_, so a run requested before stop() still happens before
    // the thread exits.
    wake_.wait(lock, [this] { return pending_ || stopping_; });
    if (pending_) {
      pending_ = false;
      // The lock is released while the job runs, so request() and stop() are not held up by a
      // deletion pass.
      lock.unlock();
      job_();
      lock.lock();
      continue;
    }
    return;
  }
}

}  // namespace detail

RotatingFileWriter::RotatingFileWriter(FileSpec spec, Clock clock, Sink diagnostics)
    : spec_(std::move(spec)),
      clock_(std::move(clock)),
      diagnostics_(std::move(diagnostics)),
      cleanup_([this] { clean_up(); }) {}

RotatingFileWriter::~RotatingFileWriter() { shut_down(); }

void RotatingFileWriter::write(const Record& record) {
  std::lock_guard lock(mutex_);
  if (shut_down_) return;
  // This one clock reading drives both the open-or-rotate decision and the line's timestamp.
  const LocalTime now = clock_.to_local(clock_.now());

  if (fd_ < 0) {
    // A closed file, never opened or after a failed reopen, is opened without rotating; first
    // stays true until an opening succeeds.
    open_current(now, !opened_before_);
  } else if (now.year != start_.year || now.month != start_.month || now.day != start_.day) {
    rotate(now);
  }
  // When opening failed, the record is dropped and the next one tries again.
  if (fd_ < 0) return;

  std::string line = file_line_format(record, now);
  line.push_back('\n');
  if (auto written = write_all(fd_, line); !written) {
    report("Failed to write to the log file " + debug_path(spec_.current_path()), written.error());
  }
}

void RotatingFileWriter::open_current(const LocalTime& now, bool first) {
  const fs::path path = spec_.current_path();
  const auto fd = os::open_for_append(path);
  if (!fd) {
    report("Failed to open the log file " + debug_path(path), fd.error());
    return;
  }
  fd_ = *fd;
  // start_ supplies the rotated file's name later and is the date that the rotation test compares
  // against.
  start_ = now;
  if (!first) return;

  opened_before_ = true;
  // At the first opening the pass runs here, on the writing thread.
  clean_up();
  ensure_cleanup_thread();
}

void RotatingFileWriter::rotate(const LocalTime& now) {
  // The target is named after the current file's start, not after the present moment.
  auto target = rotation_target(spec_, start_);
  if (!target) {
    report("Failed to rotate the log file " + debug_path(spec_.current_path()), target.error());
    return;
  }
  const fs::path current = spec_.current_path();
  // A current file that has disappeared is simply replaced by a new one.
  if (auto moved = os::rename_if_exists(current, *target); !moved) {
    report("Failed to rotate the log file " + debug_path(current), moved.error());
    // The old file stays open with its start unchanged, so the next record attempts the rotation
    // again.
    return;
  }
  // The descriptor still refers to the renamed file, so records written until now landed in it; it
  // is closed only after the rename.
  os::close_fd(fd_);
  fd_ = -1;
  open_current(now, false);

  // This also retries starting the thread if that failed at the first opening; without a thread no
  // pass runs here.
  ensure_cleanup_thread();
  if (cleanup_.running()) cleanup_.request();
}

void RotatingFileWriter::ensure_cleanup_thread() {
  if (cleanup_.running()) return;
  if (auto started = cleanup_.start(); !started) {
    report("Failed to start the log cleanup thread", started.error());
  }
}

void RotatingFileWriter::clean_up() {
  if (auto removed = remove_old_rotated_files(spec_); !removed) {
    report("Failed to delete old log files in " + debug_path(spec_.folder), removed.error());
  }
}

void RotatingFileWriter::report(std::string_view what, const Error& error) {
  // Each report ends with its own newline, so it forms a whole line on the sink.
  diagnostics_(fmt::format("[platform_v618::logger] {}: {}\n", what, error.message));
}

void RotatingFileWriter::shut_down() {
  {
    std::lock_guard lock(mutex_);
    shut_down_ = true;
    if (fd_ >= 0) {
      os::close_fd(fd_);
      fd_ = -1;
    }
  }
  // After the flag, no write can start the thread again.
  cleanup_.stop();
}

}  // namespace platform_v618::logger
