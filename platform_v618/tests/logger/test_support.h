// Helpers for the logger tests: a temporary folder, a settable clock, a
// captured console.
#pragma once

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "logger/clock.h"
#include "logger/sink.h"
#include "os/fs_ops.h"
#include "os/system.h"

namespace platform_v618::logger::testing {

namespace fs = std::filesystem;

/// A fresh folder, removed with its contents at the end of the test.
class TempDir {
 public:
  TempDir() {
    auto made = os::make_temp_dir("tarnex_logger_");
    if (!made) ADD_FAILURE() << "make_temp_dir: " << made.error().message;
    path_ = made.value_or(fs::path());
  }
  ~TempDir() {
    std::error_code ec;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

/// The moment that reads as the given local date and time at `offset`.
inline TimePoint local_moment(std::chrono::year_month_day date, std::chrono::hours h,
                              std::chrono::minutes m, std::chrono::seconds s,
                              std::chrono::microseconds us, std::chrono::seconds offset) {
  return TimePoint(std::chrono::sys_days(date)) + h + m + s + us - offset;
}

/// A clock that stands still until the test moves it, at a fixed UTC offset.
class FakeClock {
 public:
  explicit FakeClock(TimePoint start, std::chrono::seconds offset = std::chrono::hours(1))
      : now_(std::make_shared<TimePoint>(start)), offset_(offset) {}

  void set(TimePoint t) { *now_ = t; }

  Clock clock() const {
    auto now = now_;
    auto offset = offset_;
    return Clock{[now] { return *now; },
                 [offset](TimePoint tp) { return local_time_at_offset(tp, offset); }};
  }

 private:
  std::shared_ptr<TimePoint> now_;
  std::chrono::seconds offset_;
};

/// Collects everything written to a sink, one entry per write.
class Capture {
 public:
  Sink sink() {
    auto state = state_;
    return [state](std::string_view text) {
      std::lock_guard lock(state->mutex);
      state->writes.emplace_back(text);
    };
  }
  std::vector<std::string> writes() const {
    std::lock_guard lock(state_->mutex);
    return state_->writes;
  }

 private:
  struct State {
    mutable std::mutex mutex;
    std::vector<std::string> writes;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

inline std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline void write_file(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
}

inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

/// The sorted names in a folder.
inline std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

/// Sets an environment variable for the scope, restoring it after.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    old_ = platform_v618::os::env_var(name);
    if (value) {
      platform_v618::os::set_env_var(name, value->c_str());
    } else {
      platform_v618::os::set_env_var(name, std::nullopt);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      platform_v618::os::set_env_var(name_, old_->c_str());
    } else {
      platform_v618::os::set_env_var(name_, std::nullopt);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

}  // namespace platform_v618::logger::testing
