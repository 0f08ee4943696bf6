// The tarnex command line: help screen, usage errors, accepted spellings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "os/system.h"

namespace tarnex::cli {
namespace {

namespace cmdline = platform_v618::cmdline;

// The whole help screen, compared byte for byte with every help request. Its two defaults are the
// values an empty parse yields: rgb(90%,90%,90%) gives 0.9 × 255 = 229.5 per channel, which
// FlagAloneTakesEveryDefault expects as 230 with alpha 255, and a JPEG quality of 95.
constexpr std::string_view kHelp = R"(Usage: tarnex [OPTIONS]

Options:
      --in-dir <IN_DIR>                Path to the input directory with the graphic files to process. Ensure all files are in a valid graphic format
      --out-dir <OUT_DIR>              Path to the output directory for saving the processed graphic files
  -i, --in-file <IN_FILE>              Path to the input file to process. The file should be in a valid graphic format
  -o, --out-file <OUT_FILE>            Path to the output file for saving the processed graphic
  -b, --background <BACKGROUND>        Background color for the processed graphic in CSS format [default: rgb(90%,90%,90%)]
      --overwrite                      Overwrite the output file if it already exists. Files with .tarnex.* suffix always get overwritten
      --show-system-info               Show system information
      --jpeg-quality <JPEG_QUALITY>    JPEG quality for the output file [default: 95]
      --output-format <OUTPUT_FORMAT>  Output format for the processed graphic [possible values: jpg, png, webp, bmp, tiff]
  -h, --help                           Print help
)";

// Every usage error ends with this line; error() below appends it after whatever else the case
// expects.
constexpr std::string_view kTry = "\n\nFor more information, try '--help'.\n";
// The generic usage line. It is used when no option was recognised before the fault. Otherwise the
// usage line lists the recognised options, or the suggested option in a tip, as in "Usage: tarnex
// --in-file <IN_FILE> --overwrite".
constexpr std::string_view kUsage = "\n\nUsage: tarnex [OPTIONS]";
// This list follows both kinds of --output-format error: a missing value and a value outside the
// list.
constexpr std::string_view kFormats = "\n  [possible values: jpg, png, webp, bmp, tiff]";

// An unpaired surrogate as the Windows entry hands it on (WTF-8), and its text:
// one U+FFFD there, three ill-formed bytes on POSIX.
const std::string kUnpaired = "\xED\xA0\x80";
#if defined(_WIN32)
const std::string kUnpairedText = "\xEF\xBF\xBD";
// On Windows the single replacement character leaves "jp?g" close enough to "jpg" to earn a tip.
// On POSIX the three replacement characters do not, so the tip is empty there.
const std::string kUnpairedFormatTip = "\n\n  tip: a similar value exists: 'jpg'";
#else
const std::string kUnpairedText = "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD";
const std::string kUnpairedFormatTip;  // "jp" and "g" too far apart for a match
#endif

/// Runs the parse as the program would, without printing or exiting.
class CommandLine : public ::testing::Test {
 protected:
  // Colour choice reads these variables, so they are cleared before each test. Then a value from
  // the environment of the test run cannot switch styling on or off.
  // StylesOnlyForATerminalWithoutNoColor sets NO_COLOR itself afterwards.
  void SetUp() override {
    for (const char* name : {"NO_COLOR", "CLICOLOR", "CLICOLOR_FORCE", "TERM"}) {
      platform_v618::os::set_env_var(name, std::nullopt);
    }
  }

  // Puts `program` in front as argv[0], then parses with the fixture's terminal flags. It yields
  // either the parsed Cli or the Exit (stream, text, code) that the program would print and exit
  // with.
  std::expected<Cli, cmdline::Exit> run() {
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    return try_parse_command_line(argv, terminals);
  }

  // The case must fail to parse. If it parses, the failure is recorded and an empty Exit is
  // returned, so the caller's comparisons fail instead of reading error() of a success.
  cmdline::Exit run_exit() {
    auto result = run();
    EXPECT_FALSE(result.has_value());
    return result.has_value() ? cmdline::Exit{} : result.error();
  }

  std::string program = "tarnex";
  std::vector<std::string> args;
  // The first flag is standard output, the second standard error, as the assignments further down
  // show. Value-initialised means neither is a terminal, so text is plain unless a test says
  // otherwise.
  cmdline::Terminals terminals{};
};

// Help wins over everything after it: a later out-of-range quality or a stray word is never looked
// at. Options before it only have to be valid. Problems met earlier still win, as
// QualityBeforeHelp and ValueMissingBeforeHelp in the table show.
TEST_F(CommandLine, HelpRequestsPrintTheWholeScreenOnStandardOutput) {
  const std::vector<std::vector<std::string>> requests = {
      {"--help"}, {"-h"}, {"--in-file", "a.jpg", "-h"}, {"--help", "--jpeg-quality", "300"},
      {"--overwrite", "--help", "photo.jpg"}};
  for (const auto& request : requests) {
    args = request;
    const cmdline::Exit exit = run_exit();
    EXPECT_EQ(exit.stream, cmdline::Stream::out) << request[0];
    EXPECT_EQ(exit.exit_code, 0);
    EXPECT_EQ(exit.text, kHelp);
  }
}

// With no options at all, or only the "--" escape, the help screen is a usage error: it goes to
// standard error with exit code 2, not to standard output with 0.
TEST_F(CommandLine, EmptyCommandLineShowsHelpOnStandardErrorWithExitTwo) {
  for (const auto& given : std::vector<std::vector<std::string>>{{}, {"--"}}) {
    args = given;
    EXPECT_EQ(run_exit(), (cmdline::Exit{cmdline::Stream::err, std::string(kHelp), 2}));
  }
}

// Any single accepted argument avoids the help screen. Every path stays absent, and the other
// fields take the defaults printed in kHelp.
TEST_F(CommandLine, FlagAloneTakesEveryDefault) {
  args = {"--overwrite"};
  const auto cli = run();
  ASSERT_TRUE(cli.has_value());
  EXPECT_FALSE(cli->in_dir || cli->out_dir || cli->in_file || cli->out_file);
  EXPECT_EQ(cli->background, (BackgroundColor{230, 230, 230, 255}));
  EXPECT_TRUE(cli->overwrite);
  EXPECT_FALSE(cli->show_system_info);
  EXPECT_EQ(cli->jpeg_quality, 95);
  EXPECT_FALSE(cli->output_format);
}

// Covers each way a value may be given: "--long=value", "--long value", a short option with the
// value attached ("-ia.jpg"), and "-o=b.png", where the '=' is dropped. Format names match
// regardless of case, and quality 0 is the bottom of its range.
TEST_F(CommandLine, EverySpellingIsAccepted) {
  args = {"--in-dir=photos", "--out-dir", "out", "-ia.jpg", "-o=b.png", "-b", "white",
          "--jpeg-quality=0", "--output-format", "JPG", "--show-system-info"};
  const auto cli = run();
  ASSERT_TRUE(cli.has_value()) << cli.error().text;
  EXPECT_EQ(cli->in_dir, std::filesystem::path("photos"));
  EXPECT_EQ(cli->out_dir, std::filesystem::path("out"));
  EXPECT_EQ(cli->in_file, std::filesystem::path("a.jpg"));
  EXPECT_EQ(cli->out_file, std::filesystem::path("b.png"));
  EXPECT_EQ(cli->background, (BackgroundColor{255, 255, 255, 255}));
  // --overwrite was not given here, so the flag stays false.
  EXPECT_FALSE(cli->overwrite);
  EXPECT_TRUE(cli->show_system_info);
  EXPECT_EQ(cli->jpeg_quality, 0);
  EXPECT_EQ(cli->output_format, OutputFormat::Jpg);
}

// POSIX paths are bytes; Windows paths are UTF-16, handed on by the entry as WTF-8.
#if !defined(_WIN32)
TEST_F(CommandLine, PathsKeepTheirBytesAndMayBeEmpty) {
  // Paths are taken as raw bytes, so invalid UTF-8 passes through unchanged. A lone "-" counts as
  // a value, unlike "-a.jpg" after -i in the table, and an empty directory path is accepted.
  args = {"--in-file", "a\xff\xfe.jpg", "-o", "-", "--in-dir", ""};
  const auto cli = run();
  ASSERT_TRUE(cli.has_value()) << cli.error().text;
  EXPECT_EQ(cli->in_file->native(), "a\xff\xfe.jpg");
  EXPECT_EQ(cli->out_file->native(), "-");
  EXPECT_EQ(cli->in_dir->native(), "");
}
#else
TEST_F(CommandLine, PathsKeepTheirUtf16AndMayBeEmpty) {
  // The WTF-8 form of an unpaired surrogate comes back as the lone code unit 0xD800. Ordinary
  // UTF-8 is converted to UTF-16, and a character outside the BMP becomes a surrogate pair.
  args = {"--in-file", "a" + kUnpaired + ".jpg", "-o", "B\xC3\xBC" "cher/\xC3\xB1.png", "--in-dir", "",
          "--out-dir", "\xF0\x9F\x98\x80"};
  const auto cli = run();
  ASSERT_TRUE(cli.has_value()) << cli.error().text;
  EXPECT_EQ(cli->in_file->native(), std::wstring(L"a") + wchar_t(0xD800) + L".jpg");
  EXPECT_EQ(cli->out_file->native(), L"B\u00FCcher/\u00F1.png");
  EXPECT_EQ(cli->in_dir->native(), L"");
  EXPECT_EQ(cli->out_dir->native(), L"\U0001F600");
}
#endif

// 255 is the top of the accepted 0..=255 range; 256 is refused in the table below.
TEST_F(CommandLine, LastValueOfJpegQualityRangeIsAccepted) {
  args = {"--jpeg-quality", "255", "--in-file", "a.jpg", "--in-dir", "photos"};
  const auto cli = run();
  ASSERT_TRUE(cli.has_value());
  EXPECT_EQ(cli->jpeg_quality, 255);
  EXPECT_EQ(cli->in_dir, std::filesystem::path("photos"));
}

// One row of the usage-error table. `name` becomes the test name and is all PrintTo shows, and
// `text` is the full message expected on standard error.
struct UsageErrorCase {
  const char* name;
  std::vector<std::string> args;
  std::string text;
};

void PrintTo(const UsageErrorCase& c, std::ostream* os) { *os << c.name; }

// Inherits the CommandLine fixture, so each row starts with the colour variables cleared and the
// default, non-terminal flags.
class UsageErrors : public CommandLine, public ::testing::WithParamInterface<UsageErrorCase> {};

TEST_P(UsageErrors, WriteTheFullMessageOnStandardErrorWithExitTwo) {
  args = GetParam().args;
  EXPECT_EQ(run_exit(), (cmdline::Exit{cmdline::Stream::err, GetParam().text, 2}));
}

// Builds the plain expected message. For example, error("x", kUsage) is "error: x\n\nUsage: tarnex
// [OPTIONS]\n\nFor more information, try '--help'.\n". `rest` carries the tip, the usage line or
// the list of formats that come between.
std::string error(std::string_view message, std::string_view rest = "") {
  return "error: " + std::string(message) + std::string(rest) + std::string(kTry);
}

// The first problem in argument order decides the message (FirstProblemWins,
// UnknownBeforeRepeated), and a repetition is reported when it is reached. Missing values and bad
// values for --background or --jpeg-quality carry no usage line, while unknown arguments and
// invalid UTF-8 do. Bytes in a path or format are shown with replacement characters, but invalid
// UTF-8 in the background or quality value stops the parse with a generic message.
INSTANTIATE_TEST_SUITE_P(
    Table, UsageErrors,
    ::testing::Values(
        UsageErrorCase{"Word", {"photo.jpg"}, error("unexpected argument 'photo.jpg' found", kUsage)},
        UsageErrorCase{"Version", {"--version"}, error("unexpected argument '--version' found", kUsage)},
        UsageErrorCase{"ShortVersion", {"-V"}, error("unexpected argument '-V' found", kUsage)},
        UsageErrorCase{"WordAfterEscape", {"--", "--overwrite"},
                       error("unexpected argument '--overwrite' found", kUsage)},
        UsageErrorCase{"LongWithTip", {"--in-fil", "x"},
                       error("unexpected argument '--in-fil' found",
                             "\n\n  tip: a similar argument exists: '--in-file'"
                             "\n\nUsage: tarnex --in-file <IN_FILE>")},
        UsageErrorCase{"LongWithValueAsTyped", {"--zzz=1"}, error("unexpected argument '--zzz=1' found", kUsage)},
        UsageErrorCase{"LongWithValueAndTip", {"--in-fil=x"},
                       error("unexpected argument '--in-fil=x' found",
                             "\n\n  tip: a similar argument exists: '--in-file'"
                             "\n\nUsage: tarnex --in-file <IN_FILE>")},
        UsageErrorCase{"PrefixWithValueAndTip", {"--back=white"},
                       error("unexpected argument '--back=white' found",
                             "\n\n  tip: a similar argument exists: '--background'"
                             "\n\nUsage: tarnex --background <BACKGROUND>")},
        UsageErrorCase{"SimilarityOfExactlySevenTenths", {"--xxdir"},
                       error("unexpected argument '--xxdir' found", kUsage)},
        UsageErrorCase{"ShortClusterAsTyped", {"-xyz"}, error("unexpected argument '-xyz' found", kUsage)},
        UsageErrorCase{"ShortAfterShortWaitingForValue", {"-i", "-a.jpg"},
                       error("unexpected argument '-a.jpg' found", kUsage)},
        UsageErrorCase{"LongAfterRecognisedOptions", {"--in-file", "a.jpg", "--overwrite", "--zzz"},
                       error("unexpected argument '--zzz' found",
                             "\n\nUsage: tarnex --in-file <IN_FILE> --overwrite")},
        UsageErrorCase{"NegativeNumberAsNextArgument", {"--jpeg-quality", "-1"},
                       error("unexpected argument '-1' found", kUsage)},
        UsageErrorCase{"Repeated", {"--in-file", "a.jpg", "--in-file", "b.jpg"},
                       error("the argument '--in-file <IN_FILE>' cannot be used multiple times", kUsage)},
        UsageErrorCase{"RepeatedFlag", {"--overwrite", "--overwrite"},
                       error("the argument '--overwrite' cannot be used multiple times", kUsage)},
        // A repetition is met when the option is reached, before anything after it.
        UsageErrorCase{"RepeatedBeforeUnknown", {"--in-file", "a.jpg", "--in-file", "b.jpg", "--zzz"},
                       error("the argument '--in-file <IN_FILE>' cannot be used multiple times", kUsage)},
        UsageErrorCase{"RepeatedFlagBeforeUnknown", {"--overwrite", "--overwrite", "--zzz"},
                       error("the argument '--overwrite' cannot be used multiple times", kUsage)},
        UsageErrorCase{"RepeatedAttachedBeforeUnknown", {"--in-file=a", "--in-file=b", "--zzz"},
                       error("the argument '--in-file <IN_FILE>' cannot be used multiple times", kUsage)},
        UsageErrorCase{"RepeatedShortBeforeMissingValue", {"-i", "a", "--in-file"},
                       error("the argument '--in-file <IN_FILE>' cannot be used multiple times", kUsage)},
        UsageErrorCase{"UnknownBeforeRepeated", {"--zzz", "--in-file", "a", "--in-file", "b"},
                       error("unexpected argument '--zzz' found", kUsage)},
        UsageErrorCase{"ValueMissingAtEnd", {"--in-file"},
                       error("a value is required for '--in-file <IN_FILE>' but none was supplied")},
        UsageErrorCase{"ValueMissingBeforeOption", {"--in-file", "--overwrite"},
                       error("a value is required for '--in-file <IN_FILE>' but none was supplied")},
        UsageErrorCase{"ValueMissingBeforeHelp", {"-i", "--help"},
                       error("a value is required for '--in-file <IN_FILE>' but none was supplied")},
        UsageErrorCase{"FormatMissing", {"--output-format"},
                       error("a value is required for '--output-format <OUTPUT_FORMAT>' but none was supplied",
                             kFormats)},
        // An empty value was supplied: it is not in the list, and nothing is similar to it.
        UsageErrorCase{"FormatEmpty", {"--output-format", ""},
                       error("invalid value '' for '--output-format <OUTPUT_FORMAT>'", kFormats)},
        UsageErrorCase{"FormatEmptyAttached", {"--output-format="},
                       error("invalid value '' for '--output-format <OUTPUT_FORMAT>'", kFormats)},
        UsageErrorCase{"FormatJpeg", {"--output-format", "jpeg"},
                       error("invalid value 'jpeg' for '--output-format <OUTPUT_FORMAT>'",
                             std::string(kFormats) + "\n\n  tip: a similar value exists: 'jpg'")},
        UsageErrorCase{"FormatTif", {"--output-format", "tif"},
                       error("invalid value 'tif' for '--output-format <OUTPUT_FORMAT>'",
                             std::string(kFormats) + "\n\n  tip: a similar value exists: 'tiff'")},
        UsageErrorCase{"FormatXyz", {"--output-format=xyz"},
                       error("invalid value 'xyz' for '--output-format <OUTPUT_FORMAT>'", kFormats)},
        UsageErrorCase{"FormatNotUtf8", {"--output-format", "jp\xffg"},
                       error("invalid value 'jp\xEF\xBF\xBDg' for '--output-format <OUTPUT_FORMAT>'",
                             std::string(kFormats) + "\n\n  tip: a similar value exists: 'jpg'")},
        UsageErrorCase{"FormatWithUnpairedSurrogate", {"--output-format", "jp" + kUnpaired + "g"},
                       error("invalid value 'jp" + kUnpairedText + "g' for '--output-format <OUTPUT_FORMAT>'",
                             std::string(kFormats) + kUnpairedFormatTip)},
        UsageErrorCase{"WordWithUnpairedSurrogate", {"a" + kUnpaired + ".jpg"},
                       error("unexpected argument 'a" + kUnpairedText + ".jpg' found", kUsage)},
        UsageErrorCase{"BackgroundWithUnpairedSurrogate", {"-b", "red" + kUnpaired},
                       error("invalid UTF-8 was detected in one or more arguments", kUsage)},
        UsageErrorCase{"Background", {"-b", "nope"},
                       error("invalid value 'nope' for '--background <BACKGROUND>': Invalid color")},
        UsageErrorCase{"BackgroundEmpty", {"--background="},
                       error("invalid value '' for '--background <BACKGROUND>': Invalid color")},
        UsageErrorCase{"BackgroundNotUtf8", {"-b\xff"},
                       error("invalid UTF-8 was detected in one or more arguments", kUsage)},
        UsageErrorCase{"QualityNotUtf8", {"--jpeg-quality", "9\xff"},
                       error("invalid UTF-8 was detected in one or more arguments", kUsage)},
        UsageErrorCase{"QualityRange", {"--jpeg-quality", "256"},
                       error("invalid value '256' for '--jpeg-quality <JPEG_QUALITY>': 256 is not in 0..=255")},
        UsageErrorCase{"QualityNegative", {"--jpeg-quality=-1"},
                       error("invalid value '-1' for '--jpeg-quality <JPEG_QUALITY>': -1 is not in 0..=255")},
        UsageErrorCase{"QualityBeforeHelp", {"--jpeg-quality", "300", "--help"},
                       error("invalid value '300' for '--jpeg-quality <JPEG_QUALITY>': 300 is not in 0..=255")},
        UsageErrorCase{"QualityFraction", {"--jpeg-quality", "9.5"},
                       error("invalid value '9.5' for '--jpeg-quality <JPEG_QUALITY>': invalid digit found in string")},
        UsageErrorCase{"FlagWithValue", {"--overwrite=yes"},
                       error("unexpected value 'yes' for '--overwrite' found; no more were expected",
                             "\n\nUsage: tarnex --overwrite")},
        UsageErrorCase{"FirstProblemWins", {"-V", "--in-file"}, error("unexpected argument '-V' found", kUsage)}),
    [](const auto& test) { return std::string(test.param.name); });

// The usage line shows only the last component of argv[0], ignoring a trailing separator. It falls
// back to "tarnex" when that component is empty or argv[0] holds ill-formed text, which is why the
// surrogate case loses its ".exe". Windows also splits on '/' and after drive and verbatim
// prefixes, while POSIX keeps backslashes.
TEST_F(CommandLine, UsageLineNamesTheInvokedFile) {
  args = {"photo.jpg"};
  const std::vector<std::pair<std::string, std::string>> programs = {
      {"/opt/tools/tarnex.exe", "tarnex.exe"}, {"tarnex", "tarnex"}, {"./bin/tarnex/", "tarnex"},
      {"\xff/tarnex", "tarnex"}, {"/", "tarnex"}, {"bin/" + kUnpaired + "/tarnex.exe", "tarnex"},
#if defined(_WIN32)
      {"Z:\\work\\build\\tarnex.exe", "tarnex.exe"}, {"C:\\tools/tarnex.exe", "tarnex.exe"},
      {"\\\\?\\C:\\tools\\tarnex.exe", "tarnex.exe"}, {"C:tarnex.exe", "tarnex.exe"}, {"C:\\", "tarnex"},
#else
      {"build\\tarnex", "build\\tarnex"},  // a backslash is part of a POSIX name
#endif
  };
  for (const auto& [argv0, shown] : programs) {
    program = argv0;
    EXPECT_EQ(run_exit().text,
              error("unexpected argument 'photo.jpg' found", "\n\nUsage: " + shown + " [OPTIONS]"))
        << argv0;
  }
}

// Empty matches lack the background value, which always has a default after a real parse.
// Rendering that error with build_command() gives the generic usage line and exit code 2, like any
// other usage error.
TEST_F(CommandLine, MissingValueInMatchesIsReportedAgainstAFreshCommand) {
  cmdline::Matches empty;
  const auto cli = cli_from_matches(empty);
  ASSERT_FALSE(cli.has_value());
  EXPECT_EQ(cli.error().message, "The following required argument was not provided: background");
  EXPECT_EQ(cmdline::render_error(build_command(), cli.error(), terminals),
            (cmdline::Exit{cmdline::Stream::err,
                           error("The following required argument was not provided: background", kUsage), 2}));
}

// Errors go to standard error, so only the second flag enables styling. A non-empty NO_COLOR then
// turns it off again, and an empty one is ignored.
TEST_F(CommandLine, StylesOnlyForATerminalWithoutNoColor) {
  args = {"--in-fil", "x"};
  const std::string plain = error("unexpected argument '--in-fil' found",
                                  "\n\n  tip: a similar argument exists: '--in-file'"
                                  "\n\nUsage: tarnex --in-file <IN_FILE>");
  // Standard ANSI codes: bold red "error:", yellow for the offending argument, green for "tip:"
  // and the suggestion, bold underlined "Usage:" and bold option names. Each ends with a reset.
  const std::string styled =
      "\x1b[1m\x1b[31merror:\x1b[0m unexpected argument '\x1b[33m--in-fil\x1b[0m' found\n\n"
      "  \x1b[32mtip:\x1b[0m a similar argument exists: '\x1b[32m--in-file\x1b[0m'\n\n"
      "\x1b[1m\x1b[4mUsage:\x1b[0m \x1b[1mtarnex\x1b[0m \x1b[1m--in-file\x1b[0m <IN_FILE>\n\n"
      "For more information, try '\x1b[1m--help\x1b[0m'.\n";
  terminals = {true, false};  // only stdout is a terminal; errors go to stderr
  EXPECT_EQ(run_exit().text, plain);
  terminals = {false, true};
  EXPECT_EQ(run_exit().text, styled);
  platform_v618::os::set_env_var("NO_COLOR", "1");
  EXPECT_EQ(run_exit().text, plain);
  platform_v618::os::set_env_var("NO_COLOR", "");  // an empty NO_COLOR does not count
  EXPECT_EQ(run_exit().text, styled);
}

// Option names are bold while placeholders such as <OUTPUT_FORMAT> stay plain. Given values are
// yellow and possible values green, and for a repetition the repeated option name is yellow
// instead of bold.
TEST_F(CommandLine, StyledErrorsKeepValueNamesPlain) {
  terminals = {false, true};
  const std::string bold_error = "\x1b[1m\x1b[31merror:\x1b[0m ";
  const std::string try_help = "\n\nFor more information, try '\x1b[1m--help\x1b[0m'.\n";
  const std::string usage = "\n\n\x1b[1m\x1b[4mUsage:\x1b[0m \x1b[1mtarnex\x1b[0m [OPTIONS]";
  struct Case {
    std::vector<std::string> args;
    std::string styled;
  };
  const Case cases[] = {
      {{"--output-format", "jpeg"},
       bold_error + "invalid value '\x1b[33mjpeg\x1b[0m' for '\x1b[1m--output-format\x1b[0m <OUTPUT_FORMAT>'\n"
           "  [possible values: \x1b[32mjpg\x1b[0m, \x1b[32mpng\x1b[0m, \x1b[32mwebp\x1b[0m, "
           "\x1b[32mbmp\x1b[0m, \x1b[32mtiff\x1b[0m]\n\n"
           "  \x1b[32mtip:\x1b[0m a similar value exists: '\x1b[32mjpg\x1b[0m'" + try_help},
      {{"--jpeg-quality", "256"},
       bold_error + "invalid value '\x1b[33m256\x1b[0m' for '\x1b[1m--jpeg-quality\x1b[0m <JPEG_QUALITY>': "
           "256 is not in 0..=255" + try_help},
      {{"-i"}, bold_error + "a value is required for '\x1b[1m--in-file\x1b[0m <IN_FILE>' but none was supplied" +
                   try_help},
      {{"-i", "a", "-i", "b"},
       bold_error + "the argument '\x1b[33m--in-file\x1b[0m <IN_FILE>' cannot be used multiple times" + usage +
           try_help},
  };
  for (const Case& c : cases) {
    args = c.args;
    EXPECT_EQ(run_exit().text, c.styled) << c.args[0];
  }
}

// Help goes to standard output, so here the first flag alone turns on styled headers and option
// names.
TEST_F(CommandLine, StyledHelpMarksHeadersAndOptionNames) {
  args = {"-h"};
  terminals = {true, false};
  const std::string text = run_exit().text;
  EXPECT_TRUE(text.starts_with("\x1b[1m\x1b[4mUsage:\x1b[0m \x1b[1mtarnex\x1b[0m [OPTIONS]\n\n"
                               "\x1b[1m\x1b[4mOptions:\x1b[0m\n"
                               "      \x1b[1m--in-dir\x1b[0m <IN_DIR>                Path"))
      << text;
  EXPECT_NE(text.find("  \x1b[1m-h\x1b[0m, \x1b[1m--help\x1b[0m                           Print help\n"),
            std::string::npos);
}

// Fixed-seed fuzzing, reproducible across runs. There are 3000 rounds, each with 0 to 4 arguments
// built from 0 to 3 pieces, so empty arguments occur too. Any refusal must be a help or usage exit
// (0 or 2) whose text ends in a newline.
TEST_F(CommandLine, ArbitraryBytesGiveARecordOrAnExit) {
  const std::vector<std::string> pieces = {"-", "--", "=", "-i", "-b", "--in-file", "--overwrite",
                                           "--output-format", "--jpeg-quality", "-h", "\xff", "\xc3",
                                           "x", "9", "#f", "rgb(", ")", "%", " ", ""};
  std::mt19937 random(12345);
  for (int round = 0; round < 3000; ++round) {
    args.clear();
    const int count = static_cast<int>(random() % 5);
    for (int i = 0; i < count; ++i) {
      std::string arg;
      const int parts = static_cast<int>(random() % 4);
      for (int p = 0; p < parts; ++p) arg += pieces[random() % pieces.size()];
      args.push_back(arg);
    }
    const auto result = run();
    if (!result) {
      EXPECT_TRUE(result.error().exit_code == 0 || result.error().exit_code == 2);
      EXPECT_TRUE(result.error().text.ends_with("\n"));
    }
  }
}

// parse_command_line prints and ends the process itself, so it runs as a death test. Help goes to
// standard output, so the empty pattern only needs exit code 0. The brackets are escaped because
// the expected text is a regular expression.
TEST(ParseCommandLine, PrintsAndExits) {
  using Args = std::vector<std::string>;
  EXPECT_EXIT(parse_command_line(Args{"tarnex", "--help"}), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(parse_command_line(Args{"tarnex"}), ::testing::ExitedWithCode(2), "Usage: tarnex \\[OPTIONS\\]");
  EXPECT_EXIT(parse_command_line(Args{"tarnex", "--bogus"}), ::testing::ExitedWithCode(2),
              "error: unexpected argument '--bogus' found");
}

}  // namespace
}  // namespace tarnex::cli
