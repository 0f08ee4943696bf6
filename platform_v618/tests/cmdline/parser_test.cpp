// The generic parser on a small command: spellings, layout rules, errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cmdline/cmdline.h"
#include "os/path.h"
#include "os/system.h"

namespace platform_v618::cmdline {

// Defined in the cmdline namespace so that googletest finds it by argument-dependent lookup and
// prints a failed Exit comparison as stream, exit code and quoted text.
void PrintTo(const Exit& exit, std::ostream* os) {
  *os << (exit.stream == Stream::out ? "stdout" : "stderr") << " " << exit.exit_code << " "
      << ::testing::PrintToString(exit.text);
}

void PrintTo(const Similarity& s, std::ostream* os) { *os << s.numerator << "/" << s.denominator; }

namespace {

// "a b" holds a space, which is why help and error texts show it quoted while c stays bare.
constexpr std::string_view kModes[] = {"a b", "c"};

// The value parser decides what a closed list accepts; the parser shows the list.
std::expected<std::any, ValueError> mode_value(const Arg&, std::string_view raw) {
  // Only exact matches pass; "d" gets invalid_value, which parse turns into the message with the
  // possible values.
  if (std::find(std::begin(kModes), std::end(kModes), raw) == std::end(kModes))
    return std::unexpected(ValueError::invalid_value());
  return std::any(std::string(raw));
}

// The second Command field is the setting that makes an empty command line give the help as an
// error; each row gives name, kind, short letter ('\0' for none), long name, value name, default,
// possible values, a flag, help text and value parser.
Command small_command(bool required_else_help = false) {
  // clang-format off
  return Command{"prog", required_else_help, {
    {"verbose", ArgKind::flag,  'v',  "verbose", "",     std::nullopt, {},     false, "Talk more",      flag_value},
    {"quiet",   ArgKind::flag,  'q',  "quiet",   "",     "false",      {},     false, "Talk less",      flag_value},
    {"output",  ArgKind::value, 'o',  "output",  "FILE", std::nullopt, {},     false, "Where to write", path_value},
    {"mode",    ArgKind::value, '\0', "mode",    "MODE", "a b",        kModes, false, "How",            mode_value},
  }};
  // clang-format on
}

class SmallCommand : public ::testing::Test {
 protected:
  // Clears the colour switches before each test so that the environment of the test runner cannot
  // change the expected texts.
  void SetUp() override {
    for (const char* name : {"NO_COLOR", "CLICOLOR", "CLICOLOR_FORCE", "TERM"}) {
      platform_v618::os::set_env_var(name, std::nullopt);
    }
  }
  std::expected<Matches, Exit> run() {
    std::vector<std::string> argv = {"prog"};
    argv.insert(argv.end(), args.begin(), args.end());
    // Default Terminals with cleared switches mean no styles, so every expected text is plain.
    return parse(command, argv, Terminals{});
  }
  // A usage error must go to stderr with exit code 2; on an unexpected success it returns an empty
  // text, so the caller's comparison fails as well.
  std::string error_text() {
    auto result = run();
    EXPECT_FALSE(result.has_value());
    if (result.has_value()) return {};
    EXPECT_EQ(result.error().stream, Stream::err);
    EXPECT_EQ(result.error().exit_code, 2);
    return result.error().text;
  }
  Command command = small_command();
  std::vector<std::string> args;
};

TEST_F(SmallCommand, HelpQuotesSpacedDefaultsAndValues) {
  // The option column is as wide as its longest entry: 2 spaces of indent plus 19 for "-o,
  // --output <FILE>", then a gap of 2, so every help text starts at column 23.
  EXPECT_EQ(help_text(command, "prog", false),
            "Usage: prog [OPTIONS]\n"
            "\n"
            "Options:\n"
            "  -v, --verbose        Talk more\n"
            "  -q, --quiet          Talk less\n"
            "  -o, --output <FILE>  Where to write\n"
            "      --mode <MODE>    How [default: \"a b\"] [possible values: \"a b\", c]\n"
            "  -h, --help           Print help\n");
}

TEST(HelpLayout, WideOptionColumnPutsHelpOnLinesOfTheirOwn) {
  const std::string help(50, 'x');
  Command command{"prog", false, {{"wide", ArgKind::value, '\0', "a-very-long-option-name-for-testing",
                                   "VALUE_NAME", std::nullopt, {}, false, help, path_value}}};
  // The option column takes 58 of 100 columns and a help text of 50 does not fit beside it.
  EXPECT_EQ(help_text(command, "prog", false),
            "Usage: prog [OPTIONS]\n\nOptions:\n"
            "      --a-very-long-option-name-for-testing <VALUE_NAME>\n"
            "          " + help + "\n"
            "  -h, --help\n"
            "          Print help\n");
  // The same help text fits beside it: everything stays on one line each.
  command.args[0].help = std::string_view(help).substr(0, 42);
  // The option column is 6 + 37 + 1 + 12 + 2 = 58 wide, so a help text of 42 ends exactly at
  // column 100, while one of 50 would reach 108 and moves to its own indented line.
  EXPECT_EQ(help_text(command, "prog", false),
            "Usage: prog [OPTIONS]\n\nOptions:\n"
            "      --a-very-long-option-name-for-testing <VALUE_NAME>  " + help.substr(0, 42) + "\n"
            "  -h, --help                                              Print help\n");
}

TEST_F(SmallCommand, ShortClustersAndAttachedValues) {
  struct Case {
    std::vector<std::string> args;
    bool verbose, quiet;
    std::string output;
  };
  // A value may follow a short letter directly, also after a cluster as in "-vofile"; after a
  // single '=' it may be empty; a separate argument is taken whole, even "-" or "=x"; and
  // "--output==x" splits only at the first '='.
  const Case cases[] = {
      {{"-vq"}, true, true, ""},
      {{"-vofile"}, true, false, "file"},
      {{"-o=file"}, false, false, "file"},
      {{"-o="}, false, false, ""},
      {{"-o", "-"}, false, false, "-"},
      {{"--output", "=x"}, false, false, "=x"},
      {{"--output==x"}, false, false, "=x"},
#if defined(_WIN32)  // UTF-16 paths, an unpaired surrogate in WTF-8
      {{"-qo", "a\xED\xA0\x80"}, false, true, "a\xED\xA0\x80"},
#else  // byte-string paths
      {{"-qo", "a\xff"}, false, true, "a\xff"},
#endif
  };
  for (const Case& c : cases) {
    args = c.args;
    auto matches = run();
    ASSERT_TRUE(matches.has_value()) << c.args[0] << ": " << matches.error().text;
    // remove_one takes the value out of the matches, and a flag that was not given reads as false.
    EXPECT_EQ(matches->remove_one<bool>("verbose"), c.verbose) << c.args[0];
    EXPECT_EQ(matches->remove_one<bool>("quiet"), c.quiet) << c.args[0];
    // Output has no default, so without -o the optional is empty and compares as an empty path.
    const auto output = matches->remove_one<std::filesystem::path>("output").value_or("");
    EXPECT_EQ(platform_v618::os::path_bytes(output), c.output) << c.args[0];
  }
}

TEST_F(SmallCommand, DefaultsAndSources) {
  args = {"-v"};
  auto matches = run();
  ASSERT_TRUE(matches.has_value());
  // Quiet and mode were not given, yet they have values, because their defaults ("false" and "a
  // b") count with source default_value.
  EXPECT_EQ(matches->source("verbose"), ValueSource::command_line);
  EXPECT_EQ(matches->source("quiet"), ValueSource::default_value);
  EXPECT_EQ(matches->source("mode"), ValueSource::default_value);
  EXPECT_FALSE(matches->contains("output"));
  EXPECT_EQ(matches->remove_one<std::string>("mode"), "a b");
  EXPECT_FALSE(matches->contains("mode"));
}

TEST_F(SmallCommand, EmptyCommandLineIsFineWithoutTheSetting) {
  args = {};
  auto matches = run();
  ASSERT_TRUE(matches.has_value());
  EXPECT_EQ(matches->remove_one<bool>("verbose"), false);
  command = small_command(true);
  // With the setting on, the empty command line gives exactly the help text, but as an error on
  // stderr with exit code 2.
  EXPECT_EQ(error_text(), help_text(command, "prog", false));
}

TEST_F(SmallCommand, OddArgumentsGiveUsageErrors) {
  // Most usage errors end in this usage line and hint; the suggestion error shows the suggested
  // spelling in its usage line instead, and an invalid value shows the list with no usage line.
  const std::string usage = "\n\nUsage: prog [OPTIONS]\n\nFor more information, try '--help'.\n";
  struct Case {
    std::vector<std::string> args;
    std::string text;
  };
  // Ill-formed bytes are shown as U+FFFD in messages; a bad letter in a cluster reports the whole
  // argument ("-vxq"); "-x=1" is not taken as the value of -o although "-" is; and in "-hx" help
  // wins before x is checked.
  const Case cases[] = {
      {{"--=x"}, "error: unexpected argument '--=x' found" + usage},
      {{"-\xff"}, "error: unexpected argument '-\xEF\xBF\xBD' found" + usage},
      {{"-v\xff\xfe"}, "error: unexpected argument '-v\xEF\xBF\xBD\xEF\xBF\xBD' found" + usage},
      {{"-x"}, "error: unexpected argument '-x' found" + usage},
      {{"-vxq"}, "error: unexpected argument '-vxq' found" + usage},
      {{"-o", "-x=1"}, "error: unexpected argument '-x=1' found" + usage},
      {{"-"}, "error: unexpected argument '-' found" + usage},
      {{"-vv"}, "error: the argument '--verbose' cannot be used multiple times" + usage},
      {{"-hx"}, ""},  // help is reached first
      {{"--\xff"}, "error: unexpected argument '--\xEF\xBF\xBD' found" + usage},
      {{"--verbos"}, "error: unexpected argument '--verbos' found\n\n  tip: a similar argument exists: '--verbose'"
                     "\n\nUsage: prog --verbose\n\nFor more information, try '--help'.\n"},
      {{"--mode", "d"}, "error: invalid value 'd' for '--mode <MODE>'\n  [possible values: \"a b\", c]"
                        "\n\nFor more information, try '--help'.\n"},
  };
  for (const Case& c : cases) {
    args = c.args;
    auto result = run();
    ASSERT_FALSE(result.has_value()) << c.args[0];
    // An empty expected text marks the help case: help on stdout with exit code 0.
    if (c.text.empty()) {
      EXPECT_EQ(result.error(), (Exit{Stream::out, help_text(command, "prog", false), 0}));
    } else {
      EXPECT_EQ(result.error(), (Exit{Stream::err, c.text, 2})) << c.args[0];
    }
  }
}

TEST(UseStyles, FollowsTheEnvironmentSwitches) {
  for (const char* name : {"NO_COLOR", "CLICOLOR", "CLICOLOR_FORCE", "TERM"}) {
    platform_v618::os::set_env_var(name, std::nullopt);
  }
  // Without switches the terminal alone decides, TERM=dumb turns styles off, CLICOLOR_FORCE forces
  // them even without a terminal, NO_COLOR wins over CLICOLOR_FORCE, and CLICOLOR=0 turns them
  // off.
  EXPECT_TRUE(use_styles(true));
  EXPECT_FALSE(use_styles(false));
  platform_v618::os::set_env_var("TERM", "dumb");
  EXPECT_FALSE(use_styles(true));
  platform_v618::os::set_env_var("CLICOLOR_FORCE", "1");
  EXPECT_TRUE(use_styles(false));
  platform_v618::os::set_env_var("NO_COLOR", "1");
  EXPECT_FALSE(use_styles(true));
  for (const char* name : {"NO_COLOR", "CLICOLOR", "CLICOLOR_FORCE", "TERM"}) {
    platform_v618::os::set_env_var(name, std::nullopt);
  }
  platform_v618::os::set_env_var("CLICOLOR", "0");
  EXPECT_FALSE(use_styles(true));
  platform_v618::os::set_env_var("CLICOLOR", std::nullopt);
}

TEST(JaroSimilarity, IsTheExactFraction) {
  struct Case {
    const char* a;
    const char* b;
    Similarity expected;
  };
  // The score is (m/|a| + m/|b| + (m − t)/m) / 3 with m matches and t transpositions, kept as an
  // exact fraction: for "xxdir" the sum in doubles lands just above 7/10, so only the fraction
  // puts the threshold case exactly on 7/10.
  const Case cases[] = {
      {"", "", {1, 1}},
      {"a", "", {0, 1}},
      {"abc", "abc", {1, 1}},
      {"abc", "xyz", {0, 1}},
      {"MARTHA", "MARHTA", {17, 18}},   // (6/6 + 6/6 + 5/6) / 3: one transposition
      {"DIXON", "DICKSONX", {23, 30}},  // (4/5 + 4/8 + 4/4) / 3
      {"jpeg", "jpg", {11, 12}},        // (3/4 + 3/3 + 3/3) / 3
      {"xxdir", "in-dir", {7, 10}},     // (3/5 + 3/6 + 3/3) / 3, 0.7000000000000001 in doubles
      {"\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9", {1, 1}},  // code points, not bytes
  };
  for (const Case& c : cases) EXPECT_EQ(jaro_similarity(c.a, c.b), c.expected) << c.a << " " << c.b;
}

TEST(Similarity, ComparesAsFractions) {
  // Equality is by cross products, so 7/10 and 21/30 are equal without being reduced.
  EXPECT_EQ((Similarity{7, 10}), (Similarity{21, 30}));
  EXPECT_LT((Similarity{7, 10}), (Similarity{700000001, 1000000000}));
  EXPECT_GT((Similarity{2, 3}), (Similarity{0, 1}));
  // Cross products beyond 64 bits.
  constexpr std::uint64_t big = std::uint64_t{1} << 62;
  // Cross products here are (2^62 − 1)(2^62 + 1) = 2^124 − 1 against 2^124, so the comparison must
  // be done in wider than 64-bit arithmetic to order them correctly.
  EXPECT_LT((Similarity{big - 1, big}), (Similarity{big, big + 1}));
}

TEST(BestSuggestion, NeedsMoreThanSevenTenths) {
  constexpr std::string_view candidates[] = {"jpg", "png", "webp", "bmp", "tiff"};
  // "jpeg" against "jpg" scores 11/12, above 7/10; "xyz" and the empty string score too low
  // against every candidate.
  EXPECT_EQ(best_suggestion("jpeg", candidates), "jpg");
  EXPECT_EQ(best_suggestion("tif", candidates), "tiff");
  EXPECT_EQ(best_suggestion("xyz", candidates), std::nullopt);
  EXPECT_EQ(best_suggestion("", candidates), std::nullopt);
  // Exactly 7/10 is not above it.
  constexpr std::string_view dirs[] = {"in-dir"};
  // "xxdir" matches d, i, r of "in-dir" for exactly (3/5 + 3/6 + 1)/3 = 7/10, which is not enough,
  // while "xndir" also matches n for (4/5 + 4/6 + 1)/3 = 37/45.
  EXPECT_EQ(best_suggestion("xxdir", dirs), std::nullopt);
  EXPECT_EQ(best_suggestion("xndir", dirs), "in-dir");
}

}  // namespace
}  // namespace platform_v618::cmdline
