// Processors, environment and local time on POSIX.
#include "os/system.h"

#include "os/processors_linux.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <thread>

namespace platform_v618::os {

namespace {

// Every processor of the machine that is online.
unsigned machine_processor_count() {
  // hardware_concurrency reports 0 when the count is unknown, so sysconf is asked next; sysconf
  // gives -1 on failure, which the clamp below turns into 0.
  long count = static_cast<long>(std::thread::hardware_concurrency());
  if (count <= 0) count = ::sysconf(_SC_NPROCESSORS_ONLN);
  return static_cast<unsigned>(std::clamp(count, 0L, static_cast<long>(INT_MAX)));
}

}  // namespace

// The machine count is read once per process through the static; on Linux the affinity mask and
// cgroup quota then narrow it and the result is at least 1, while elsewhere it is returned as is
// and may be 0.
unsigned processor_count() {
  // Read from /sys by glibc; the image kernels ask at every parallel step.
  static const unsigned machine = machine_processor_count();
#if defined(__linux__)
  return detail::linux_processor_count(machine);
#else
  return machine;
#endif
}

std::optional<std::string> env_var(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  // Copied at once because a later setenv or unsetenv may overwrite the storage getenv points to.
  return std::string(value);
}

void set_env_var(const char* name, std::optional<std::string_view> value) {
  if (value) {
    ::setenv(name, std::string(*value).c_str(), 1);
  } else {
    ::unsetenv(name);
  }
}

unsigned process_id() { return static_cast<unsigned>(::getpid()); }

std::uint64_t peak_resident_bytes() {
  // Zero-initialized, so a failing getrusage yields 0.
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  // For example, a ru_maxrss of 2048 gives 2097152 bytes.
  return static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;  // Linux counts KiB
}

std::optional<CivilTime> local_civil_time(std::int64_t unix_seconds) {
  const std::time_t t = static_cast<std::time_t>(unix_seconds);
  std::tm tm{};
  if (::localtime_r(&t, &tm) == nullptr) return std::nullopt;
  CivilTime c;
  // tm_year counts from 1900 and tm_mon from 0, so tm_year 70 with tm_mon 0 gives year 1970, month
  // 1.
  c.year = tm.tm_year + 1900;
  c.month = static_cast<unsigned>(tm.tm_mon + 1);
  c.day = static_cast<unsigned>(tm.tm_mday);
  c.hour = static_cast<unsigned>(tm.tm_hour);
  c.minute = static_cast<unsigned>(tm.tm_min);
  c.second = static_cast<unsigned>(tm.tm_sec);
  // tm_gmtoff is seconds east of UTC: 3600 for a zone one hour ahead.
  c.utc_offset_seconds = static_cast<std::int32_t>(tm.tm_gmtoff);
  return c;
}

}  // namespace platform_v618::os
