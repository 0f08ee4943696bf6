// A log record as the writers see it, and the local time they stamp it with.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "logger/log.h"

namespace platform_v618::logger {

/// One record that passed the filter. An empty `module_path` or a null `file`
/// shows as "<unnamed>".
struct Record {
  Level level = Level::Info;
  std::string_view target;
  std::string_view module_path;
  const char* file = nullptr;
  std::uint32_t line = 0;
  std::span<const KeyValue> kvs;
  std::string_view message;
};

/// A moment in local time, as the computer's clock and time zone give it.
struct LocalTime {
  int year = 1970;
  unsigned month = 1;  // 1..12
  unsigned day = 1;    // 1..31
  unsigned hour = 0;
  unsigned minute = 0;
  unsigned second = 0;
  std::uint32_t microsecond = 0;
  std::int32_t utc_offset_seconds = 0;

  friend bool operator==(const LocalTime&, const LocalTime&) = default;
};

}  // namespace platform_v618::logger
