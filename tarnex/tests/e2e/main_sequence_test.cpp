// The program's start, logging set-up and the system-information path, run as a process.
#include <csignal>

#include "e2e_util.h"
#include "logger/log.h"
#include "os/error.h"

using namespace tarnex_e2e;

using MainSequence = TarnexRun;

#if !defined(_WIN32)
namespace {

/// Runs tarnex with `args` while `stream` (1 or 2) is a pipe whose reader has
/// gone; the other streams go nowhere. Returns the exit code as the shell
/// gives it (128 + the number of a signal that ended tarnex).
int run_into_closed_pipe(const fs::path& dir, const std::vector<std::string>& args, int stream) {
  int fds[2];
  if (::pipe(fds) != 0) return -2;
  ::close(fds[0]);
  // An ignored SIGPIPE would be inherited and hide the fault.
  const auto previous = std::signal(SIGPIPE, SIG_DFL);
  std::string cmd = "cd " + shell_quote(dir.string()) + " && XDG_STATE_HOME=" + shell_quote((dir / "state").string()) +
                    " " + shell_quote(TARNEX_EXE);
  for (const auto& a : args) cmd += " " + shell_quote(a);
  cmd += " < /dev/null > /dev/null 2> /dev/null " + std::to_string(stream) + ">&" + std::to_string(fds[1]);
  const int status = std::system(cmd.c_str());
  std::signal(SIGPIPE, previous);
  ::close(fds[1]);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace
#endif

TEST_F(MainSequence, NoArgumentShowsHelpOnStderrAndCreatesNoLogFolder) {
  const auto r = run({});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_TRUE(r.out.empty());
  EXPECT_EQ(r.err.rfind("Usage: " + kProgramName + " [OPTIONS]\n\nOptions:\n", 0), 0u) << r.err;
  EXPECT_FALSE(fs::exists(dir_ / "state" / "Tarsivo"));
}

TEST_F(MainSequence, HelpGoesToStdout) {
  const auto r = run({"--in-file", "a.jpg", "-h"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out.rfind("Usage: " + kProgramName + " [OPTIONS]\n", 0), 0u) << r.out;
  EXPECT_TRUE(r.err.empty());
  EXPECT_FALSE(fs::exists(dir_ / "state" / "Tarsivo"));
}

TEST_F(MainSequence, NoTaskStillSucceedsAndLogsStart) {
  const auto r = run({"--overwrite"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string log_dir_debug = platform_v618::logger::debug_path(log_dir());
  EXPECT_EQ(r.err, "INFO [platform_v618::logger] {log_dir=" + log_dir_debug +
                       "} Started logging.\nINFO [tarnex] Tarnex started.\n");
  const std::string file = log_file();
  const auto lines = lines_with(file, "] ");
  ASSERT_EQ(lines.size(), 2u) << file;
  EXPECT_NE(lines[0].find("] INFO [platform_v618::logger] "), std::string::npos);
  EXPECT_NE(lines[0].find(": {log_dir=" + log_dir_debug + "} Started logging."), std::string::npos);
  EXPECT_NE(lines[1].find("] INFO [tarnex] "), std::string::npos);
  EXPECT_NE(lines[1].find(": Tarnex started."), std::string::npos);

  // A second run appends to the same file.
  ASSERT_EQ(run({"--overwrite"}).exit_code, 0);
  EXPECT_EQ(lines_with(log_file(), "Started logging.").size(), 2u);
}

TEST_F(MainSequence, ShowSystemInfoAtEndOfInputBuildsNoTasks) {
  // An unsupported input would fail the task list: it is never looked at.
  const auto r = run({"--show-system-info", "--in-file", "a.gif"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "\nPress Enter to exit...\n");
  const std::string record = "INFO [tarnex] {log_path=" + platform_v618::logger::debug_path(log_dir()) + "} Log folder\n";
  EXPECT_NE(r.err.find(record), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("Error"), std::string::npos);
}

TEST_F(MainSequence, LogFolderBlockedByAFileEndsTheRunUnlogged) {
  fs::create_directories(log_dir().parent_path());
  spit(log_dir(), "not a folder");
  const auto r = run({"--overwrite"});
  EXPECT_EQ(r.exit_code, 1);
#if defined(_WIN32)
  EXPECT_EQ(r.err, "Error: " + platform_v618::os_error(183).message + "\n");  // ERROR_ALREADY_EXISTS
#else
  EXPECT_EQ(r.err, "Error: File exists (os error 17)\n");
#endif
  EXPECT_EQ(slurp(log_dir()), "not a folder");
}

namespace {

std::string help_screen() {
  return "Usage: " + kProgramName +
         " [OPTIONS]\n"
         "\n"
         "Options:\n"
         "      --in-dir <IN_DIR>                Path to the input directory with the graphic files to process. "
         "Ensure all files are in a valid graphic format\n"
         "      --out-dir <OUT_DIR>              Path to the output directory for saving the processed graphic files\n"
         "  -i, --in-file <IN_FILE>              Path to the input file to process. The file should be in a valid "
         "graphic format\n"
         "  -o, --out-file <OUT_FILE>            Path to the output file for saving the processed graphic\n"
         "  -b, --background <BACKGROUND>        Background color for the processed graphic in CSS format "
         "[default: rgb(90%,90%,90%)]\n"
         "      --overwrite                      Overwrite the output file if it already exists. Files with .tarnex.* "
         "suffix always get overwritten\n"
         "      --show-system-info               Show system information\n"
         "      --jpeg-quality <JPEG_QUALITY>    JPEG quality for the output file [default: 95]\n"
         "      --output-format <OUTPUT_FORMAT>  Output format for the processed graphic "
         "[possible values: jpg, png, webp, bmp, tiff]\n"
         "  -h, --help                           Print help\n";
}

}  // namespace

// Both streams and the exit code, exactly, of runs that end before any photograph is read.
// Usage lines name the file as invoked: tarnex.exe on Windows.
TEST_F(MainSequence, StreamsAndExitCodesOfRunsThatEndEarly) {
  struct Case {
    const char* label;
    std::vector<std::string> args;
    std::string out;
    std::string err;  // after the two start-up records when logging was set up
    int exit_code;
  };
  const std::string usage = "\n\nUsage: " + kProgramName + " [OPTIONS]";
  const std::string try_help = "\n\nFor more information, try '--help'.\n";
#if defined(_WIN32)
  const int no_folder = 3;  // ERROR_PATH_NOT_FOUND, also for the empty name
#else
  const int no_folder = 2;  // ENOENT
#endif
  const Case cases[] = {
      {"ShortHelp", {"-h"}, help_screen(), "", 0},
      {"LongHelpAfterAnOption", {"--in-file", "a.jpg", "--help"}, help_screen(), "", 0},
      {"EmptyCommandLine", {}, "", help_screen(), 2},
      {"PlainWord", {"photo.jpg"}, "", "error: unexpected argument 'photo.jpg' found" + usage + try_help, 2},
      {"ShortOptionWithoutSuggestion", {"-V"}, "", "error: unexpected argument '-V' found" + usage + try_help, 2},
      {"FormatNotInTheList",
       {"--output-format", "jpeg"},
       "",
       "error: invalid value 'jpeg' for '--output-format <OUTPUT_FORMAT>'\n"
       "  [possible values: jpg, png, webp, bmp, tiff]\n\n  tip: a similar value exists: 'jpg'" + try_help,
       2},
      {"QualityOutOfRange",
       {"--jpeg-quality", "256"},
       "",
       "error: invalid value '256' for '--jpeg-quality <JPEG_QUALITY>': 256 is not in 0..=255" + try_help,
       2},
      {"UnsupportedInput", {"--in-file", "a.gif"}, "", "Error: Input file is not a valid graphic file: a.gif\n", 1},
      {"UnsupportedOutput",
       {"-i", "a.jpg", "-o", "b.txt"},
       "",
       "Error: The output format is not supported: b.txt\n",
       1},
      {"MissingFolder", {"--in-dir", "missing"}, "", "Error: " + platform_v618::os_error(no_folder).message + "\n", 1},
      {"EmptyFolderName", {"--in-dir", ""}, "", "Error: " + platform_v618::os_error(no_folder).message + "\n", 1},
  };
  const std::string started = "INFO [platform_v618::logger] {log_dir=" + platform_v618::logger::debug_path(log_dir()) +
                              "} Started logging.\nINFO [tarnex] Tarnex started.\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto r = run(c.args);
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_EQ(r.out, c.out);
    // A run that got as far as logging reports its error last, after the start-up records.
    EXPECT_EQ(r.err, c.exit_code == 1 ? started + c.err : c.err);
    // The report is no log record; help and usage errors create no log folder at all.
    if (c.exit_code == 1) {
      EXPECT_EQ(log_file().find("Error: "), std::string::npos);
    } else {
      EXPECT_FALSE(fs::exists(dir_ / "state" / "Tarsivo"));
    }
    std::error_code ec;
    fs::remove_all(dir_ / "state" / "Tarsivo", ec);
  }
}

TEST_F(MainSequence, TaskListErrorIsReportedWithExitCode1) {
  const auto r = run({"--in-file", "a.gif"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(lines_with(r.err, "Error: ").back(), "Error: Input file is not a valid graphic file: a.gif");
  // The report is the last text of the run and is not logged.
  EXPECT_EQ(r.err.substr(r.err.size() - 1), "\n");
  EXPECT_EQ(log_file().find("Error: "), std::string::npos);
}

// SIGPIPE and the longest argument are POSIX matters: Windows has no such
// signal, and its whole command line is at most 32767 characters.
#if !defined(_WIN32)
TEST_F(MainSequence, AReaderThatHasGoneLeavesTheExitCode) {
  struct Case {
    std::vector<std::string> args;
    int stream;
    int exit_code;
  };
  const Case cases[] = {
      {{"--help"}, 1, 0},
      {{}, 2, 2},  // the help for an empty command line
      {{"--zzz"}, 2, 2},
      {{"--show-system-info"}, 1, 0},  // the prompt
      {{"--overwrite"}, 2, 0},         // every log record on standard error
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    EXPECT_EQ(run_into_closed_pipe(dir_, c.args, c.stream), c.exit_code);
  }
}

TEST_F(MainSequence, CommandLineOfTheLongestArgumentBuildsTheSession) {
  // One argument may be 128 KiB on Linux; the task list is empty, so the
  // output folder is never made, while the session is still built.
  fs::create_directories(dir_ / "empty");
  const std::string out_dir(120 * 1024, 'o');
  const auto r = run({"--in-dir", "empty", "--out-dir", out_dir});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(lines_with(r.err, "Tarnex started.").size(), 1u) << r.err;
  EXPECT_EQ(r.err.find("Error"), std::string::npos) << r.err;
}
#endif
