// Where the logger takes the present moment and the local time from.
#pragma once

#include <chrono>
#include <functional>

#include "logger/record.h"

namespace platform_v618::logger {

using TimePoint = std::chrono::system_clock::time_point;

/// The logger's clock; tests replace both functions to cross midnight at will.
struct Clock {
  std::function<TimePoint()> now;
  std::function<LocalTime(TimePoint)> to_local;
};

/// The system clock and the computer's time zone.
Clock system_clock();

/// `tp` in local time for a fixed offset from UTC.
LocalTime local_time_at_offset(TimePoint tp, std::chrono::seconds utc_offset);

}  // namespace platform_v618::logger
