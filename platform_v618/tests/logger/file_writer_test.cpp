// The rotating log file: rotated names, retention, failures.
#include "logger/file_writer.h"

#include <regex>

#include <gtest/gtest.h>

#include "test_support.h"

namespace platform_v618::logger {
namespace {

using namespace std::chrono_literals;
using namespace testing;
using std::chrono::year_month_day;

// The fields are year, month, day, hour, minute, second, microsecond and UTC offset in seconds, so
// this is 23:59:30 at +01:00, thirty seconds before local midnight.
constexpr LocalTime kStart{2025, 1, 24, 23, 59, 30, 0, 3600};

// existing lists the files created before the lookup, and expected is the bare file name that
// rotation_target must return.
struct RestartCase {
  const char* label;
  std::vector<std::string> existing;
  std::string expected;
};

// Lets gtest print each case by its label instead of dumping the struct's bytes.
void PrintTo(const RestartCase& c, std::ostream* os) { *os << c.label; }

class RotationTarget : public ::testing::TestWithParam<RestartCase> {};

// The target name is the base name, "_r", then the start time. If that name is already used,
// ".restart-NNNN" is added before ".log".
TEST_P(RotationTarget, PicksTheRestartNumber) {
  TempDir dir;
  const FileSpec spec{dir.path(), "Velmora"};
  // Each file's content is its own name; only the names matter to the lookup.
  for (const std::string& name : GetParam().existing) write_file(dir.path() / name, name);
  auto target = rotation_target(spec, kStart);
  ASSERT_TRUE(target.has_value()) << target.error().message;
  EXPECT_EQ(target->filename().string(), GetParam().expected);
  // The target always lies in the spec's folder.
  EXPECT_EQ(target->parent_path(), dir.path());
}

// Files with other times and the CURRENT file do not block the plain name. A ".gz" copy counts as
// taking it. The restart number is one past the highest one present, not the first gap: with only
// 0007 present the result is 0008, and with 0000 and 0001 it is 0002.
INSTANTIATE_TEST_SUITE_P(
    Names, RotationTarget,
    ::testing::Values(
        RestartCase{"free", {}, "Velmora_r2025-01-24_23-59-30.log"},
        RestartCase{"other_times", {"Velmora_r2025-01-24_23-59-29.log", "Velmora_rCURRENT.log"},
                    "Velmora_r2025-01-24_23-59-30.log"},
        RestartCase{"taken", {"Velmora_r2025-01-24_23-59-30.log"},
                    "Velmora_r2025-01-24_23-59-30.restart-0000.log"},
        RestartCase{"compressed_taken", {"Velmora_r2025-01-24_23-59-30.log.gz"},
                    "Velmora_r2025-01-24_23-59-30.restart-0000.log"},
        RestartCase{"two_restarts",
                    {"Velmora_r2025-01-24_23-59-30.log",
                     "Velmora_r2025-01-24_23-59-30.restart-0000.log",
                     "Velmora_r2025-01-24_23-59-30.restart-0001.log"},
                    "Velmora_r2025-01-24_23-59-30.restart-0002.log"},
        RestartCase{"restart_only", {"Velmora_r2025-01-24_23-59-30.restart-0007.log"},
                    "Velmora_r2025-01-24_23-59-30.restart-0008.log"},
        // Name order puts 10000 before 9999; 10000 must not be moved over.
        RestartCase{"past_four_digits",
                    {"Velmora_r2025-01-24_23-59-30.restart-9999.log",
                     "Velmora_r2025-01-24_23-59-30.restart-10000.log"},
                    "Velmora_r2025-01-24_23-59-30.restart-10001.log"}),
    [](const auto& p) { return std::string(p.param.label); });

// Builds a rotated name for a January day and hour at offset 0 with zero minutes and seconds.
// Later days give names that sort later.
std::string rotated(int day, int hour) {
  return rotated_file_name("Velmora", LocalTime{2025, 1, static_cast<unsigned>(day),
                                                static_cast<unsigned>(hour), 0, 0, 0, 0});
}

// Twenty rotated files for days 1 to 20; keeping fourteen means the six oldest (days 1 to 6) go.
TEST(Retention, KeepsTheFourteenNewestRotatedFiles) {
  TempDir dir;
  std::vector<std::string> rotated_names;
  // i % 24 is just i here, since i stays below 20.
  for (int i = 0; i < 20; ++i) rotated_names.push_back(rotated(1 + i, i % 24));
  // Files that are not rotated files of this base name stay whatever their age.
  const std::vector<std::string> others = {"Velmora_rCURRENT.log", "Velmora_r-notes.log",
                                           "Other_r2020-01-01_00-00-00.log",
                                           "Velmora_r2020-01-01_00-00-00.txt", "Velmora.log"};
  for (const auto& n : rotated_names) write_file(dir.path() / n, n);
  for (const auto& n : others) write_file(dir.path() / n, n);
  // A directory with a rotated-looking name is not a rotated file and must survive.
  fs::create_directory(dir.path() / "Velmora_r2000-01-01_00-00-00.log");

  ASSERT_TRUE(remove_old_rotated_files(FileSpec{dir.path(), "Velmora"}).has_value());

  // Elements 6 to 19 are the fourteen newest; the expected list is sorted because the comparison
  // with names_in needs that order.
  std::vector<std::string> expected(rotated_names.begin() + 6, rotated_names.end());
  expected.insert(expected.end(), others.begin(), others.end());
  expected.push_back("Velmora_r2000-01-01_00-00-00.log");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names_in(dir.path()), expected);
  // The current file is neither removed nor rewritten by the pass.
  EXPECT_EQ(read_file(dir.path() / "Velmora_rCURRENT.log"), "Velmora_rCURRENT.log");
}

// Thirteen .log files plus three .gz files make sixteen. Keeping fourteen keeps every .log file
// and only the newest .gz (day 28), because compressed files rank as older than any .log file.
TEST(Retention, CompressedFilesComeAfterTheLogFiles) {
  TempDir dir;
  std::vector<std::string> logs;
  for (int i = 0; i < 13; ++i) logs.push_back(rotated(1 + i, 0));
  // Newer by name than every .log file, yet listed after them.
  const std::string gz_new = rotated(28, 0) + ".gz";
  const std::string gz_mid = rotated(27, 0) + ".gz";
  const std::string gz_old = rotated(26, 0) + ".gz";
  for (const auto& n : logs) write_file(dir.path() / n, n);
  for (const auto& n : {gz_new, gz_mid, gz_old}) write_file(dir.path() / n, n);

  ASSERT_TRUE(remove_old_rotated_files(FileSpec{dir.path(), "Velmora"}).has_value());

  std::vector<std::string> expected = logs;
  expected.push_back(gz_new);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names_in(dir.path()), expected);
}

// A missing folder makes the pass fail; it does not count as nothing to delete.
TEST(Retention, MissingFolderIsAnOsError) {
  TempDir dir;
  auto removed = remove_old_rotated_files(FileSpec{dir.path() / "gone", "Velmora"});
  ASSERT_FALSE(removed.has_value());
#if defined(_WIN32)
  EXPECT_EQ(removed.error().message, os_error(3).message);  // ERROR_PATH_NOT_FOUND
#else
  EXPECT_EQ(removed.error().message, "No such file or directory (os error 2)");
#endif
}

// A record with no key-values whose file and line show as "t.cpp:1" in the file line.
Record info_record(std::string_view message) {
  return Record{Level::Info, "tarnex", "tarnex", "t.cpp", 1, {}, message};
}

TEST(RotatingFileWriter, FailureToOpenIsReportedAndRetried) {
  TempDir dir;
  const FileSpec spec{dir.path(), "Velmora"};
  // 09:00 local time at +01:00 on 2025-01-24.
  FakeClock clock(local_moment(year_month_day(2025y / 1 / 24), 9h, 0min, 0s, 0us, 1h));
  Capture diagnostics;
  RotatingFileWriter writer(spec, clock.clock(), diagnostics.sink());

  // A folder where the current file belongs cannot be opened as a file.
  fs::create_directory(spec.current_path());
  // The record is dropped and exactly one report goes to the diagnostics sink.
  writer.write(info_record("lost"));
  auto reports = diagnostics.writes();
  ASSERT_EQ(reports.size(), 1u);
#if defined(_WIN32)
  const std::string folder_error = os_error(5).message;  // ERROR_ACCESS_DENIED
#else
  const std::string folder_error = "Is a directory (os error 21)";
#endif
  // The report has a fixed prefix, then the path in debug form (quoted and escaped), then the OS
  // message and a newline.
  EXPECT_EQ(reports[0], "[platform_v618::logger] Failed to open the log file " +
                            debug_path(spec.current_path()) + ": " + folder_error + "\n");

  // With the obstacle gone, the next write tries the open again. No further report is made, and
  // "lost" is not recovered, so the file holds one line.
  fs::remove(spec.current_path());
  writer.write(info_record("kept"));
  EXPECT_EQ(diagnostics.writes().size(), 1u);
  const auto lines = lines_of(read_file(spec.current_path()));
  ASSERT_EQ(lines.size(), 1u);
  // Only the end of the line is checked; the time stamp prefix is covered by other tests.
  EXPECT_TRUE(lines[0].ends_with("INFO [tarnex] t.cpp:1: kept")) << lines[0];
}

TEST(RotatingFileWriter, RotatesOnALaterDateAndCleansUpInTheBackground) {
  TempDir dir;
  const FileSpec spec{dir.path(), "Velmora"};
  // Fourteen rotated files already: the first opening deletes none of them.
  std::vector<std::string> old_names;
  // Fourteen rotated files for January 1 to 14, exactly the number kept.
  for (int i = 0; i < 14; ++i) old_names.push_back(rotated(1 + i, 0));
  for (const auto& n : old_names) write_file(dir.path() / n, n);

  // Same instant as kStart, so the moved file gets the name traced in the "free" case.
  FakeClock clock(local_moment(year_month_day(2025y / 1 / 24), 23h, 59min, 30s, 0us, 1h));
  Capture diagnostics;
  {
    RotatingFileWriter writer(spec, clock.clock(), diagnostics.sink());
    writer.write(info_record("before"));
    // Fourteen old files plus the new current file.
    EXPECT_EQ(names_in(dir.path()).size(), 15u);
    // Still January 24 local time, one microsecond before midnight, so no rotation happens.
    clock.set(local_moment(year_month_day(2025y / 1 / 24), 23h, 59min, 59s, 999999us, 1h));
    writer.write(info_record("same day"));
    // A later local date: the current file is moved under the time it was opened, 23:59:30, not
    // the time of the rotation. That makes fifteen rotated files, so the deletion pass removes the
    // day-1 file.
    clock.set(local_moment(year_month_day(2025y / 1 / 25), 0h, 0min, 1s, 0us, 1h));
    writer.write(info_record("after"));
    // Dropping the writer lets the requested deletion pass finish.
  }
  EXPECT_TRUE(diagnostics.writes().empty());

  const std::string moved = "Velmora_r2025-01-24_23-59-30.log";
  // Every old file except day 1, plus the moved file and the new current file.
  std::vector<std::string> expected(old_names.begin() + 1, old_names.end());
  expected.push_back(moved);
  expected.push_back("Velmora_rCURRENT.log");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names_in(dir.path()), expected);

  const auto old_lines = lines_of(read_file(dir.path() / moved));
  ASSERT_EQ(old_lines.size(), 2u);
  // Each line starts with the local time and its offset, taken from the clock at the time of the
  // write.
  EXPECT_EQ(old_lines[0], "[2025-01-24 23:59:30.000000 +01:00] INFO [tarnex] t.cpp:1: before");
  EXPECT_EQ(old_lines[1], "[2025-01-24 23:59:59.999999 +01:00] INFO [tarnex] t.cpp:1: same day");
  EXPECT_EQ(read_file(spec.current_path()),
            "[2025-01-25 00:00:01.000000 +01:00] INFO [tarnex] t.cpp:1: after\n");
}

// On Windows an open file is not removed before its handle closes.
#if !defined(_WIN32)
TEST(RotatingFileWriter, CurrentFileThatDisappearedIsReplaced) {
  TempDir dir;
  const FileSpec spec{dir.path(), "Velmora"};
  FakeClock clock(local_moment(year_month_day(2025y / 3 / 1), 12h, 0min, 0s, 0us, 1h));
  Capture diagnostics;
  RotatingFileWriter writer(spec, clock.clock(), diagnostics.sink());
  writer.write(info_record("one"));
  // The open file is removed from under the writer, which POSIX allows.
  fs::remove(spec.current_path());
  clock.set(local_moment(year_month_day(2025y / 3 / 2), 12h, 0min, 0s, 0us, 1h));
  // On the new date there is no file left to move, so no rotated file appears. A fresh current
  // file holds only "two", and no report is made.
  writer.write(info_record("two"));
  EXPECT_TRUE(diagnostics.writes().empty());
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"Velmora_rCURRENT.log"});
  EXPECT_EQ(read_file(spec.current_path()),
            "[2025-03-02 12:00:00.000000 +01:00] INFO [tarnex] t.cpp:1: two\n");
}
#endif

// Earlier runs' lines stay; a reader sees each record as soon as it is logged,
// while the writer still holds the file.
TEST(RotatingFileWriter, AppendsAndSharesTheFileWithReaders) {
  TempDir dir;
  const FileSpec spec{dir.path(), "Velmora"};
  // Output from an earlier run must be kept: the writer appends instead of truncating.
  write_file(spec.current_path(), "an earlier run\n");
  FakeClock clock(local_moment(year_month_day(2025y / 3 / 1), 12h, 0min, 0s, 0us, 1h));
  Capture diagnostics;
  RotatingFileWriter writer(spec, clock.clock(), diagnostics.sink());
  writer.write(info_record("one"));
  const std::string first = "[2025-03-01 12:00:00.000000 +01:00] INFO [tarnex] t.cpp:1: one\n";
  EXPECT_EQ(read_file(spec.current_path()), "an earlier run\n" + first);
  {
    // Opened while the writer holds the file; it sees the records written after it.
    std::ifstream reader(spec.current_path(), std::ios::binary);
    ASSERT_TRUE(reader.is_open());
    writer.write(info_record("two"));
    // Reading after "two" was written shows that each record is in the file by the time write
    // returns.
    const std::string seen{std::istreambuf_iterator<char>(reader), {}};
    EXPECT_EQ(seen, "an earlier run\n" + first + "[2025-03-01 12:00:00.000000 +01:00] INFO [tarnex] t.cpp:1: two\n");
  }
  EXPECT_TRUE(diagnostics.writes().empty());
}

TEST(RotatingFileWriter, NothingIsWrittenAfterShutDown) {
  TempDir dir;
  const FileSpec spec{dir.path(), "Velmora"};
  FakeClock clock(local_moment(year_month_day(2025y / 3 / 1), 12h, 0min, 0s, 0us, 1h));
  Capture diagnostics;
  RotatingFileWriter writer(spec, clock.clock(), diagnostics.sink());
  writer.write(info_record("one"));
  // After shut_down, the later write leaves the file with its single line.
  writer.shut_down();
  writer.write(info_record("two"));
  EXPECT_EQ(lines_of(read_file(spec.current_path())).size(), 1u);
}

}  // namespace
}  // namespace platform_v618::logger
