// Line formats, time stamps and the debug form of texts and paths.
#include "logger/format.h"

#include <cstdlib>
#include <ctime>

#include <gtest/gtest.h>

#include "logger/clock.h"
#include "test_support.h"

namespace platform_v618::logger {
namespace {

using namespace std::chrono_literals;
using std::chrono::year_month_day;

// 09:15:02.123456 at +01:00 (3600 seconds).
constexpr LocalTime kMorning{2025, 1, 24, 9, 15, 2, 123456, 3600};

struct LevelLines {
  Level level;
  std::string console;  // expected standard-error line
  std::string file;     // expected log-file line
};

// Names each parameter by its level word in test output.
void PrintTo(const LevelLines& c, std::ostream* os) { *os << level_word(c.level); }

class LineFormats : public ::testing::TestWithParam<LevelLines> {};

TEST_P(LineFormats, BothDestinations) {
  const LevelLines& c = GetParam();
  // Values are given already quoted; the formatter inserts them as they are.
  const KeyValue kvs[] = {{"in_file", "\"a.jpg\""}, {"out_file", "\"b.png\""}};
  const Record record{c.level, "tarnex::morvil_core", "tarnex::morvil_core", "src/x.cpp", 42,
                      kvs, "Message"};
  // The console line has no time stamp and no file:line; the file line has both.
  EXPECT_EQ(console_line_format(record), c.console);
  EXPECT_EQ(file_line_format(record, kMorning), c.file);
}

// The key-values go in braces as key=value pairs joined by ", ", followed by one space before the
// message.
const std::string kKv = "{in_file=\"a.jpg\", out_file=\"b.png\"} ";
const std::string kFilePrefix = "[2025-01-24 09:15:02.123456 +01:00] ";

// On the console, every level except Info wraps both the level word and the message in an ANSI
// 256-colour escape and a reset (\x1b[0m). Each of those levels has its own colour. File lines
// never carry escapes.
INSTANTIATE_TEST_SUITE_P(
    EveryLevel, LineFormats,
    ::testing::Values(
        LevelLines{Level::Error,
                   "\x1b[38;5;196mERROR\x1b[0m [tarnex::morvil_core] " + kKv +
                       "\x1b[38;5;196mMessage\x1b[0m",
                   kFilePrefix + "ERROR [tarnex::morvil_core] src/x.cpp:42: " + kKv + "Message"},
        LevelLines{Level::Warn,
                   "\x1b[38;5;208mWARN\x1b[0m [tarnex::morvil_core] " + kKv +
                       "\x1b[38;5;208mMessage\x1b[0m",
                   kFilePrefix + "WARN [tarnex::morvil_core] src/x.cpp:42: " + kKv + "Message"},
        LevelLines{Level::Info, "INFO [tarnex::morvil_core] " + kKv + "Message",
                   kFilePrefix + "INFO [tarnex::morvil_core] src/x.cpp:42: " + kKv + "Message"},
        LevelLines{Level::Debug,
                   "\x1b[38;5;27mDEBUG\x1b[0m [tarnex::morvil_core] " + kKv +
                       "\x1b[38;5;27mMessage\x1b[0m",
                   kFilePrefix + "DEBUG [tarnex::morvil_core] src/x.cpp:42: " + kKv + "Message"},
        LevelLines{Level::Trace,
                   "\x1b[38;5;8mTRACE\x1b[0m [tarnex::morvil_core] " + kKv +
                       "\x1b[38;5;8mMessage\x1b[0m",
                   kFilePrefix + "TRACE [tarnex::morvil_core] src/x.cpp:42: " + kKv + "Message"}),
    [](const auto& p) { return std::string(level_word(p.param.level)); });

TEST(LineFormat, WorkedExamples) {
  const KeyValue kvs[] = {
      {"log_dir", debug_path("C:\\Users\\user\\AppData\\Roaming\\Tarsivo\\Velmora\\logs")}};
  const Record started{Level::Info, "platform_v618::logger", "platform_v618::logger", "FILE", 7,
                       kvs, "Started logging."};
  EXPECT_EQ(file_line_format(started, kMorning),
            "[2025-01-24 09:15:02.123456 +01:00] INFO [platform_v618::logger] FILE:7: "
            "{log_dir=\"C:\\\\Users\\\\user\\\\AppData\\\\Roaming\\\\Tarsivo\\\\Velmora\\\\logs\"}"
            " Started logging.");
  EXPECT_EQ(console_line_format(started),
            "INFO [platform_v618::logger] "
            "{log_dir=\"C:\\\\Users\\\\user\\\\AppData\\\\Roaming\\\\Tarsivo\\\\Velmora\\\\logs\"}"
            " Started logging.");

  // No key-values: no block and no extra space.
  const Record plain{Level::Info, "tarnex", "tarnex", "main.cpp", 3, {}, "Tarnex started."};
  // Without key-values the message follows "] " directly.
  EXPECT_EQ(console_line_format(plain), "INFO [tarnex] Tarnex started.");

  const Record warn{Level::Warn, "tarnex::morvil_core", "tarnex::morvil_core", "p.cpp", 1, {},
                    "Input and output files are the same; the input file will be overwritten."};
  // The colour spans the whole message, including its punctuation.
  EXPECT_EQ(console_line_format(warn),
            "\x1b[38;5;208mWARN\x1b[0m [tarnex::morvil_core] \x1b[38;5;208mInput and output "
            "files are the same; the input file will be overwritten.\x1b[0m");
}

TEST(LineFormat, MissingModuleAndFile) {
  const Record record{Level::Info, "", "", nullptr, 0, {}, "m"};
  EXPECT_EQ(file_line_format(record, kMorning),
            "[2025-01-24 09:15:02.123456 +01:00] INFO [<unnamed>] <unnamed>:0: m");
  EXPECT_EQ(console_line_format(record), "INFO [<unnamed>] m");
}

// The offset prints as a sign and hh:mm: 0 gives "+00:00", 19800 s gives "+05:30", and -12600 s
// gives "-03:30". Microseconds are zero-padded to six digits, so 42 gives ".000042".
TEST(Timestamp, OffsetsAndPadding) {
  struct Case {
    LocalTime time;
    const char* expected;
  };
  const Case cases[] = {
      {kMorning, "2025-01-24 09:15:02.123456 +01:00"},
      {{2025, 7, 4, 23, 5, 9, 42, 0}, "2025-07-04 23:05:09.000042 +00:00"},
      {{2024, 12, 31, 0, 0, 0, 999999, -5 * 3600}, "2024-12-31 00:00:00.999999 -05:00"},
      {{2024, 2, 29, 12, 30, 0, 0, 5 * 3600 + 1800}, "2024-02-29 12:30:00.000000 +05:30"},
      {{2024, 2, 29, 12, 30, 0, 0, -(3 * 3600 + 1800)}, "2024-02-29 12:30:00.000000 -03:30"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_timestamp(c.time), c.expected);
}

// The offset is added to the UTC time before it is split into date and time, so the date can
// change.
TEST(LocalTimeAtOffset, ShiftsTheDateAndKeepsMicroseconds) {
  // 23:30 UTC on the 24th is 00:30 on the 25th at +01:00.
  const TimePoint tp = TimePoint(std::chrono::sys_days(year_month_day(2025y / 1 / 24))) + 23h +
                       30min + 15s + 250us;
  EXPECT_EQ(local_time_at_offset(tp, 1h), (LocalTime{2025, 1, 25, 0, 30, 15, 250, 3600}));
  // At -5h, 23:30 UTC becomes 18:30 the same day, and the offset is stored as -18000 seconds.
  EXPECT_EQ(local_time_at_offset(tp, -5h), (LocalTime{2025, 1, 24, 18, 30, 15, 250, -18000}));
  // Before the epoch the fraction still counts up from the whole second.
  const TimePoint before_epoch = TimePoint() - 500ms;
  EXPECT_EQ(local_time_at_offset(before_epoch, 0s),
            (LocalTime{1969, 12, 31, 23, 59, 59, 500000, 0}));
}

// A POSIX TZ takes effect in the running process; Wine reads its zone at start.
#if !defined(_WIN32)
TEST(SystemClock, UsesTheComputersTimeZone) {
  // In POSIX TZ syntax the sign is inverted, so this string means UTC+05:30; tzset makes the C
  // library read it again.
  testing::ScopedEnv tz("TZ", "<+0530>-5:30");
  ::tzset();
  const TimePoint tp = TimePoint(std::chrono::sys_days(year_month_day(2025y / 1 / 24))) + 20h +
                       45min + 7s + 31us;
  const LocalTime lt = system_clock().to_local(tp);
  // 20:45:07 UTC plus 5:30 is 02:15:07 on the next day, at an offset of 19800 seconds.
  EXPECT_EQ(lt, (LocalTime{2025, 1, 25, 2, 15, 7, 31, 19800}));
  ::unsetenv("TZ");
  ::tzset();
}
#endif

TEST(DebugForm, EscapesLikeRustDebugStrings) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"/home/u/.local/state/Tarsivo/Velmora/logs", "\"/home/u/.local/state/Tarsivo/Velmora/logs\""},
      {"C:\\Users\\user", "\"C:\\\\Users\\\\user\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"it's", "\"it's\""},
      {"a\tb\rc\nd", "\"a\\tb\\rc\\nd\""},
      {std::string("nul\0end", 7), "\"nul\\0end\""},
      {"\x01\x1b\x1f", "\"\\u{1}\\u{1b}\\u{1f}\""},
      {"del\x7f", "\"del\\u{7f}\""},
      {"next\xC2\x85line", "\"next\\u{85}line\""},  // U+0085, a C1 control
      {"caf\xC3\xA9 \xE6\x97\xA5 \xF0\x9F\x98\x80", "\"caf\xC3\xA9 \xE6\x97\xA5 \xF0\x9F\x98\x80\""},
      {"bad\xFF", "\"bad\\xFF\""},
      {"cut\xE2\x82", "\"cut\\xE2\\x82\""},          // truncated sequence
      {"cut\xE2\x82" "A", "\"cut\\xE2\\x82A\""},     // resumes at the next character
      {"over\xC0\xAF", "\"over\\xC0\\xAF\""},        // overlong "/"
      {"sur\xED\xA0\x80", "\"sur\\xED\\xA0\\x80\""},  // a surrogate
      {"big\xF4\x90\x80\x80", "\"big\\xF4\\x90\\x80\\x80\""},  // above U+10FFFF
      {"", "\"\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(debug_str(c.text), c.expected) << "input: " << c.text;
#if !defined(_WIN32)  // byte-string paths
    // On POSIX a path holds raw bytes, so debug_path must give the same form as debug_str.
    EXPECT_EQ(debug_path(std::filesystem::path(c.text)), c.expected) << "input: " << c.text;
#endif
  }
}

}  // namespace
}  // namespace platform_v618::logger
