// Log time stamps in the computer's time zone. CTest runs this once per zone with TZ
// set before the process starts: Linux and Wine both take the zone from it then.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "logger/clock.h"
#include "logger/format.h"
#include "os/system.h"

namespace platform_v618::logger {
namespace {

using namespace std::chrono;

struct Moment {
  sys_days date;
  microseconds time_of_day;  // UTC
  const char* stamp;         // as the log line shows it
};

struct Zone {
  const char* tz;
  std::vector<Moment> moments;
};

const Zone kZones[] = {
    {"Europe/Paris",
     {
         {2025y / 1 / 24, 8h + 15min + 2s + 123456us, "2025-01-24 09:15:02.123456 +01:00"},
         {2025y / 7 / 4, 21h + 5min + 9s + 42us, "2025-07-04 23:05:09.000042 +02:00"},
         // The hour skipped in spring: 01:59:59 is followed by 03:00:00.
         {2025y / 3 / 30, 59min + 59s + 999999us, "2025-03-30 01:59:59.999999 +01:00"},
         {2025y / 3 / 30, 1h, "2025-03-30 03:00:00.000000 +02:00"},
         // Local midnight is a new local date an hour before UTC's.
         {2025y / 12 / 31, 23h, "2026-01-01 00:00:00.000000 +01:00"},
     }},
    {"Asia/Kolkata",
     {
         {2025y / 1 / 24, 20h + 45min + 7s + 31us, "2025-01-25 02:15:07.000031 +05:30"},
     }},
    {"America/St_Johns",
     {
         {2025y / 1 / 1, 2h, "2024-12-31 22:30:00.000000 -03:30"},
         {2025y / 7 / 1, 2h, "2025-06-30 23:30:00.000000 -02:30"},
     }},
};

TEST(FixedZone, LogTimeStampsAreLocalWithTheOffset) {
  const std::optional<std::string> tz = os::env_var("TZ");
  ASSERT_TRUE(tz.has_value()) << "run by CTest with TZ set";
  const Zone* zone = nullptr;
  for (const Zone& z : kZones) {
    if (*tz == z.tz) zone = &z;
  }
  ASSERT_NE(zone, nullptr) << "no cases for TZ=" << *tz;
  const Clock clock = system_clock();
  for (const Moment& m : zone->moments) {
    const TimePoint tp = TimePoint(m.date) + m.time_of_day;
    EXPECT_EQ(format_timestamp(clock.to_local(tp)), m.stamp);
  }
}

}  // namespace
}  // namespace platform_v618::logger
