// Setting up the process-wide logger. Each test installs its own logger and
// drops it before it ends; a logger can be installed again once dropped, so
// the tests share one process.
#include "logger/logger.h"

#include <cerrno>
#include <regex>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "logger/log.h"
#include "test_support.h"

namespace platform_v618::logger {
namespace {

using namespace std::chrono_literals;
using namespace testing;
using std::chrono::year_month_day;

// A temporary application-data folder named by XDG_STATE_HOME.
class InitLogger : public ::testing::Test {
 protected:
  // Members are initialised in declaration order, so state_ already exists when its path is read
  // here. XDG_STATE_HOME points at that fresh folder for the whole test, and init_logger resolves
  // its log folder beneath it.
  InitLogger() : env_("XDG_STATE_HOME", state_.path().string()) {}

  // The folder expected for init_logger("Tarsivo", "Velmora"): author, then application, then
  // "logs", under the state folder.
  fs::path log_dir() const { return state_.path() / "Tarsivo" / "Velmora" / "logs"; }
  // The name the file being written keeps. A rotated file gets a date-stamped name instead (see
  // rotated_file_name).
  fs::path current_file() const { return log_dir() / "Velmora_rCURRENT.log"; }

  // FakeClock::clock and Capture::sink capture shared state. Later clock.set calls therefore
  // change the time the logger reads, and console_.writes() sees what the logger wrote.
  LoggerOptions options(const FakeClock& clock) {
    LoggerOptions o;
    o.clock = clock.clock();
    o.console = console_.sink();
    return o;
  }

  TempDir state_;
  ScopedEnv env_;
  Capture console_;
};

// Matches a whole start line: bracketed local time with six fractional digits and an offset, then
// INFO and the logger's own target. Group 1 is a source path ending in logger.cpp, group 2 its
// line number, and group 3 the fields and message.
const std::regex kStartedLine(
    R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{6} [+-]\d\d:\d\d\] INFO \[platform_v618::logger\] )"
    R"((\S*logger\.cpp):(\d+): (.*))");

// No clock is set, so the real time stamps the line and it can only be matched by pattern. The
// handle is dropped at the end of the inner scope, before the folder and file are inspected.
TEST_F(InitLogger, FirstRunCreatesTheFolderAndLogsTheStart) {
  LoggerOptions o;  // the system clock
  o.console = console_.sink();
  {
    auto handle = init_logger("Tarsivo", "Velmora", std::nullopt, o);
    ASSERT_TRUE(handle.has_value()) << handle.error().message;
  }
  ASSERT_TRUE(fs::is_directory(log_dir()));
  EXPECT_EQ(names_in(log_dir()), std::vector<std::string>{"Velmora_rCURRENT.log"});

  const std::string kvs_and_message =
      "{log_dir=\"" + log_dir().string() + "\"} Started logging.";
  const std::string text = read_file(current_file());
  ASSERT_TRUE(text.ends_with("\n"));
  const auto lines = lines_of(text);
  ASSERT_EQ(lines.size(), 1u);
  std::smatch m;
  ASSERT_TRUE(std::regex_match(lines[0], m, kStartedLine)) << lines[0];
  // The source line number is only checked to be nonzero.
  EXPECT_NE(std::stoul(m[2].str()), 0u);
  EXPECT_EQ(m[3].str(), kvs_and_message);

  // The console copy omits the time stamp and source location and carries no colour sequences for
  // INFO.
  EXPECT_EQ(console_.writes(),
            std::vector<std::string>{"INFO [platform_v618::logger] " + kvs_and_message + "\n"});
}

// With no options given, the logger writes to the real standard error. File descriptor 2 is
// pointed at a file, and the saved duplicate restores it once the handle is dropped. The INFO line
// comes out plain, while the WARN line wraps both its level and its message in colour sequences.
TEST_F(InitLogger, WritesToTheRealStandardError) {
  TempDir out;
  const fs::path captured = out.path() / "stderr.txt";
  const int saved = ::dup(STDERR_FILENO);
  const int fd = ::open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ::dup2(fd, STDERR_FILENO);
  ::close(fd);
  {
    auto handle = init_logger("Tarsivo", "Velmora");
    TARNEX_LOG_WARN("tarnex::morvil_core", "Careful.");
  }
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  // Colour sequences even though standard error is a file.
  EXPECT_EQ(read_file(captured),
            "INFO [platform_v618::logger] {log_dir=\"" + log_dir().string() +
                "\"} Started logging.\n"
                "\x1b[38;5;208mWARN\x1b[0m [tarnex::morvil_core] \x1b[38;5;208mCareful.\x1b[0m\n");
}

// Both runs use the same clock time on different days. The second init_logger appends to the same
// file instead of rotating it, even though the date changed between runs. That gives four lines:
// each run's start line followed by its own record.
TEST_F(InitLogger, LaterRunsAppendWithoutMovingTheFile) {
  FakeClock clock(local_moment(year_month_day(2025y / 1 / 24), 9h, 15min, 2s, 123456us, 1h));
  for (auto day : {year_month_day(2025y / 1 / 24), year_month_day(2025y / 1 / 27)}) {
    clock.set(local_moment(day, 9h, 15min, 2s, 123456us, 1h));
    auto handle = init_logger("Tarsivo", "Velmora", std::nullopt, options(clock));
    ASSERT_TRUE(handle.has_value()) << handle.error().message;
    TARNEX_LOG_INFO("tarnex", "Tarnex started.");
  }
  EXPECT_EQ(names_in(log_dir()), std::vector<std::string>{"Velmora_rCURRENT.log"});
  const auto lines = lines_of(read_file(current_file()));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_TRUE(lines[0].starts_with("[2025-01-24 09:15:02.123456 +01:00] INFO "));
  EXPECT_TRUE(lines[1].starts_with("[2025-01-24 09:15:02.123456 +01:00] INFO [tarnex] "));
  EXPECT_TRUE(lines[1].ends_with(": Tarnex started."));
  EXPECT_TRUE(lines[2].starts_with("[2025-01-27 09:15:02.123456 +01:00] INFO "));
  EXPECT_TRUE(lines[2].ends_with("Started logging."));
  EXPECT_TRUE(lines[3].ends_with(": Tarnex started."));
}

// A file already holds the rotated name for the run's start moment, 23:59:30. When a record
// arrives after midnight within the same run, the current file is moved under that name plus
// ".restart-0000", and the older file keeps its content. The new current file holds only the
// post-midnight record.
TEST_F(InitLogger, RunAcrossMidnightRotatesWithARestartNumberWhenTaken) {
  fs::create_directories(log_dir());
  const std::string taken = "Velmora_r2025-01-24_23-59-30.log";
  write_file(log_dir() / taken, "older run\n");
  FakeClock clock(local_moment(year_month_day(2025y / 1 / 24), 23h, 59min, 30s, 0us, 1h));
  {
    auto handle = init_logger("Tarsivo", "Velmora", std::nullopt, options(clock));
    ASSERT_TRUE(handle.has_value()) << handle.error().message;
    clock.set(local_moment(year_month_day(2025y / 1 / 25), 0h, 0min, 10s, 0us, 1h));
    TARNEX_LOG_INFO("tarnex", "After midnight.");
  }
  const std::string moved = "Velmora_r2025-01-24_23-59-30.restart-0000.log";
  // names_in sorts its result, so the ".log" name comes before ".restart-0000.log" ('l' sorts
  // before 'r'), and the current file comes last.
  EXPECT_EQ(names_in(log_dir()), (std::vector<std::string>{taken, moved, "Velmora_rCURRENT.log"}));
  EXPECT_EQ(read_file(log_dir() / taken), "older run\n");
  const auto old_lines = lines_of(read_file(log_dir() / moved));
  ASSERT_EQ(old_lines.size(), 1u);
  EXPECT_TRUE(old_lines[0].ends_with("Started logging.")) << old_lines[0];
  const auto new_lines = lines_of(read_file(current_file()));
  ASSERT_EQ(new_lines.size(), 1u);
  EXPECT_TRUE(new_lines[0].starts_with("[2025-01-25 00:00:10.000000 +01:00] INFO [tarnex] "));
  EXPECT_TRUE(new_lines[0].ends_with(": After midnight."));
}

// Twenty rotated files are created, for 1 to 20 December. After the first opening only the 14 from
// index 6 onward remain, days 7 to 20. The current file and the unrelated notes.txt stay. The
// current file keeps its earlier text, and the new start line is appended after it.
TEST_F(InitLogger, FirstOpeningLeavesTheFourteenNewestRotatedFiles) {
  fs::create_directories(log_dir());
  std::vector<std::string> rotated;
  for (unsigned day = 1; day <= 20; ++day) {
    rotated.push_back(rotated_file_name("Velmora", LocalTime{2024, 12, day, 8, 0, 0, 0, 3600}));
  }
  for (const auto& n : rotated) write_file(log_dir() / n, n);
  write_file(current_file(), "earlier\n");
  write_file(log_dir() / "notes.txt", "mine");

  FakeClock clock(local_moment(year_month_day(2025y / 1 / 24), 9h, 0min, 0s, 0us, 1h));
  auto handle = init_logger("Tarsivo", "Velmora", std::nullopt, options(clock));
  ASSERT_TRUE(handle.has_value()) << handle.error().message;
  // The pass at the first opening runs before init_logger returns.
  std::vector<std::string> expected(rotated.begin() + 6, rotated.end());
  expected.push_back("Velmora_rCURRENT.log");
  expected.push_back("notes.txt");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names_in(log_dir()), expected);
  // The "[" right after the old text is the start of the appended start line.
  EXPECT_TRUE(read_file(current_file()).starts_with("earlier\n["));
}

// Arguments of a log macro must not be evaluated when the record does not pass; never() records a
// failure if it is ever called. Under the filter init_logger uses without a spec, Debug for "ort"
// and Trace for "tarnex" are rejected, and so are all records after shut_down.
TEST_F(InitLogger, RecordsThatDoNotPassAreNeverBuilt) {
  FakeClock clock(local_moment(year_month_day(2025y / 1 / 24), 9h, 0min, 0s, 0us, 1h));
  auto handle = init_logger("Tarsivo", "Velmora", std::nullopt, options(clock));
  ASSERT_TRUE(handle.has_value()) << handle.error().message;

  const auto never = [](const char* what) {
    ADD_FAILURE() << what << " was built for a record that does not pass";
    return std::string(what);
  };
  TARNEX_LOG_DEBUG("ort", never("message"), {"key", never("value")});
  TARNEX_LOG_TRACE("tarnex", never("message"));

  bool built = false;
  // The comma expression sets built only if the message argument is evaluated. This shows that a
  // passing record does build its arguments.
  TARNEX_LOG_DEBUG("tarnex::morvil_core", (built = true, "Reading EXIF data"));
  EXPECT_TRUE(built);

  // After shut_down nothing is logged and enabled turns false. The file therefore holds only the
  // start line and the Debug line.
  handle->shut_down();
  TARNEX_LOG_ERROR("tarnex", never("message after the drop"));
  EXPECT_FALSE(enabled(Level::Error, "tarnex"));

  const auto lines = lines_of(read_file(current_file()));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[1].ends_with(": Reading EXIF data")) << lines[1];
  EXPECT_TRUE(lines[1].find("] DEBUG [tarnex::morvil_core] ") != std::string::npos);
  // Two console writes, one per line: the start line, then the Debug line with its level and
  // message wrapped in colour sequences.
  ASSERT_EQ(console_.writes().size(), 2u);
  EXPECT_EQ(console_.writes()[1],
            "\x1b[38;5;27mDEBUG\x1b[0m [tarnex::morvil_core] "
            "\x1b[38;5;27mReading EXIF data\x1b[0m\n");
}

// A plain file can block the folder in two places. At the logs path itself, creation fails with
// EEXIST. At the author folder, creating beneath it fails with ENOTDIR. Each pass first removes
// the author folder, so the two cases cannot see each other's file. A failed init leaves no logger
// installed and writes nothing to the console.
TEST_F(InitLogger, FolderThatCannotBeCreatedLogsNothing) {
  struct Case {
    fs::path file;  // a plain file standing where a folder belongs
    int errno_value;
  };
  const Case cases[] = {
      {log_dir(), EEXIST},
      {state_.path() / "Tarsivo", ENOTDIR},
  };
  for (const Case& c : cases) {
    fs::remove_all(state_.path() / "Tarsivo");
    fs::create_directories(c.file.parent_path());
    write_file(c.file, "not a folder");
    FakeClock clock(TimePoint{});
    auto handle = init_logger("Tarsivo", "Velmora", std::nullopt, options(clock));
    ASSERT_FALSE(handle.has_value());
    EXPECT_EQ(handle.error(), os_error(c.errno_value));
    EXPECT_FALSE(enabled(Level::Error, "tarnex"));
  }
  // An OS error's message is the system's text followed by the errno value in parentheses.
  EXPECT_EQ(os_error(EEXIST).message, "File exists (os error 17)");
  EXPECT_EQ(os_error(ENOTDIR).message, "Not a directory (os error 20)");
  EXPECT_TRUE(console_.writes().empty());
}

// An empty XDG_STATE_HOME combined with an unset HOME leaves no folder to use. An empty
// application name gets its own message.
TEST_F(InitLogger, NoAppDataFolder) {
  ScopedEnv no_state("XDG_STATE_HOME", "");
  ScopedEnv no_home("HOME", std::nullopt);
  auto handle = init_logger("Tarsivo", "Velmora");
  ASSERT_FALSE(handle.has_value());
  EXPECT_EQ(handle.error().message, "App data directories not supported");

  auto invalid = init_logger("", "Velmora");
  ASSERT_FALSE(invalid.has_value());
  EXPECT_EQ(invalid.error().message, "Invalid app name or author");
}

// start_logger takes the folder directly. A missing folder gives an Error whose second part holds
// the OS reason. A plain file gives a not-a-directory message. While one logger is installed, a
// second init_logger fails without writing, and the first keeps logging.
TEST_F(InitLogger, StartLoggerChecksTheFolderAndRefusesASecondLogger) {
  FakeClock clock(TimePoint{});
  auto filter = parse_log_spec(kLogSpec);
  ASSERT_TRUE(filter.has_value());

  auto missing = start_logger(*filter, FileSpec{state_.path() / "missing", "Velmora"},
                              options(clock));
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(),
            Error("Log cannot be written, e.g. because the configured output directory is not "
                  "accessible",
                  {"No such file or directory (os error 2)"}));

  write_file(state_.path() / "file", "");
  auto not_dir = start_logger(*filter, FileSpec{state_.path() / "file", "Velmora"}, options(clock));
  ASSERT_FALSE(not_dir.has_value());
  EXPECT_EQ(not_dir.error().message,
            "Log file cannot be written because the specified path is not a directory");

  auto first = init_logger("Tarsivo", "Velmora", std::nullopt, options(clock));
  ASSERT_TRUE(first.has_value());
  auto second = init_logger("Tarsivo", "Velmora", std::nullopt, options(clock));
  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(second.error().message, "Logger initialization failed");
  // The refused logger logged nothing, and the first one still works.
  EXPECT_EQ(lines_of(read_file(current_file())).size(), 1u);
  TARNEX_LOG_INFO("tarnex", "still here");
  EXPECT_EQ(lines_of(read_file(current_file())).size(), 2u);

  // A moved handle owns the logger; dropping the moved-from one changes nothing.
  LoggerHandle moved = std::move(*first);
  first->shut_down();
  // Info is still enabled, so shutting down the moved-from handle left the installed logger in
  // place.
  EXPECT_TRUE(enabled(Level::Info, "tarnex"));
  moved.shut_down();
  EXPECT_FALSE(enabled(Level::Info, "tarnex"));
}

// Four threads each log 200 records, which with the start line makes 801 lines. Every line after
// the first must match the full record pattern, so no two records were interleaved within a line.
// The console also receives exactly one write per line.
TEST_F(InitLogger, LinesFromManyThreadsStayWhole) {
  FakeClock clock(local_moment(year_month_day(2025y / 1 / 24), 9h, 0min, 0s, 0us, 1h));
  {
    auto handle = init_logger("Tarsivo", "Velmora", std::nullopt, options(clock));
    ASSERT_TRUE(handle.has_value());
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([t] {
        for (int i = 0; i < 200; ++i) {
          TARNEX_LOG_INFO("tarnex", "record", {"thread", std::to_string(t)},
                          {"index", std::to_string(i)});
        }
      });
    }
    for (auto& th : threads) th.join();
  }
  const auto lines = lines_of(read_file(current_file()));
  ASSERT_EQ(lines.size(), 801u);
  // Fields appear in braces, in the order given, before the message. Both the thread and index
  // values vary, so only their form is checked.
  const std::regex line(
      R"(\[2025-01-24 09:00:00\.000000 \+01:00\] INFO \[tarnex\] \S+:\d+: \{thread=[0-3], index=\d+\} record)");
  for (std::size_t i = 1; i < lines.size(); ++i) {
    ASSERT_TRUE(std::regex_match(lines[i], line)) << lines[i];
  }
  EXPECT_EQ(console_.writes().size(), 801u);
}

}  // namespace
}  // namespace platform_v618::logger
