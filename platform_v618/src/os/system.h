// Facts about the machine and the process: processors, environment, local time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform_v618::os {

/// Logical processors the process may run on, which size its thread pools: on Linux
/// those of its affinity mask, bounded by its cgroup's CPU quota, and at least 1;
/// elsewhere the system's count, 0 when the system does not say.
unsigned processor_count();

/// The value of environment variable `name`, UTF-8; none when unset.
std::optional<std::string> env_var(const char* name);

/// Sets environment variable `name` of this process, or removes it when `value` is none.
void set_env_var(const char* name, std::optional<std::string_view> value);

/// This process's id.
unsigned process_id();

/// The most memory this process has held resident so far, in bytes.
std::uint64_t peak_resident_bytes();

/// A moment in the computer's time zone.
struct CivilTime {
  int year = 1970;
  unsigned month = 1, day = 1, hour = 0, minute = 0, second = 0;
  std::int32_t utc_offset_seconds = 0;
};

/// `unix_seconds` in the computer's time zone; none when out of the system's range.
std::optional<CivilTime> local_civil_time(std::int64_t unix_seconds);

}  // namespace platform_v618::os
