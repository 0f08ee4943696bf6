// The system clock in the computer's time zone, and fixed-offset local time.
#include "logger/clock.h"

#include "os/system.h"

namespace platform_v618::logger {

namespace {

std::uint32_t microseconds_of(TimePoint tp) {
  // Flooring rather than truncating keeps the remainder non-negative before the epoch: 0.25 s
  // before it floors to -1 s and gives 750,000 microseconds.
  const auto secs = std::chrono::floor<std::chrono::seconds>(tp);
  return static_cast<std::uint32_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(tp - secs).count());
}

LocalTime system_local(TimePoint tp) {
  const auto secs = std::chrono::floor<std::chrono::seconds>(tp);
  // The system lookup takes whole seconds only; the sub-second part is added back from tp below.
  const auto local = os::local_civil_time(secs.time_since_epoch().count());
  if (!local) {
    // Out of the system's range: fall back to UTC rather than fail a record.
    return local_time_at_offset(tp, std::chrono::seconds(0));
  }
  LocalTime lt;
  lt.year = local->year;
  lt.month = local->month;
  lt.day = local->day;
  lt.hour = local->hour;
  lt.minute = local->minute;
  lt.second = local->second;
  lt.microsecond = microseconds_of(tp);
  lt.utc_offset_seconds = local->utc_offset_seconds;
  return lt;
}

}  // namespace

Clock system_clock() {
  // now reads the real clock on each call, and to_local applies the system's time-zone rules
  // through system_local.
  return Clock{[] { return std::chrono::system_clock::now(); }, &system_local};
}

LocalTime local_time_at_offset(TimePoint tp, std::chrono::seconds utc_offset) {
  using namespace std::chrono;
  // Shifting first turns plain calendar arithmetic into local wall-clock time: 23:30 UTC with
  // +3,600 s becomes 00:30 of the next day.
  const auto shifted = tp + utc_offset;
  const auto day = floor<days>(shifted);
  const year_month_day ymd{day};
  const hh_mm_ss hms{floor<seconds>(shifted) - day};
  LocalTime lt;
  lt.year = static_cast<int>(ymd.year());
  lt.month = static_cast<unsigned>(ymd.month());
  lt.day = static_cast<unsigned>(ymd.day());
  lt.hour = static_cast<unsigned>(hms.hours().count());
  lt.minute = static_cast<unsigned>(hms.minutes().count());
  lt.second = static_cast<unsigned>(hms.seconds().count());
  // The offset is whole seconds, so shifted has the same microseconds as tp.
  lt.microsecond = microseconds_of(shifted);
  lt.utc_offset_seconds = static_cast<std::int32_t>(utc_offset.count());
  return lt;
}

}  // namespace platform_v618::logger
