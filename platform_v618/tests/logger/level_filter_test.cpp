// The log level filter: parsing and which records pass.
#include "logger/level_filter.h"

#include <gtest/gtest.h>

namespace platform_v618::logger {
namespace {

// One table row: the level and target handed to LevelFilter::passes, and the answer it must give.
struct Case {
  Level level;
  std::string_view target;
  bool passes;
};

// Every row is checked with EXPECT rather than ASSERT, so one run reports all failing rows. The
// message prints the level as its integer value and puts the target in quotes, so an empty target
// shows as "".
void expect_cases(const LevelFilter& filter, std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(filter.passes(c.level, c.target), c.passes)
        << "level " << static_cast<int>(c.level) << " target \"" << c.target << "\"";
  }
}

// ASSERT stops before the rows if kLogSpec failed to parse, because dereferencing an empty result
// would be invalid. The rows show how the filter treats targets. Targets starting with "tarnex"
// pass Debug but not Trace. "tarnexish" also passes, because matching is by characters, not by
// path segment. "platform_v618" targets behave the same way. "tar", "ort" and the empty target
// admit only Info and above.
TEST(LevelFilter, ProgramSpecification) {
  auto filter = parse_log_spec(kLogSpec);
  ASSERT_TRUE(filter.has_value()) << filter.error().message;
  expect_cases(*filter, {
                            {Level::Debug, "tarnex", true},
                            {Level::Debug, "tarnex::morvil_core", true},
                            {Level::Debug, "platform_v618::logger", true},
                            {Level::Debug, "tarnexish", true},  // a plain prefix of characters
                            {Level::Trace, "tarnex", false},
                            {Level::Trace, "platform_v618", false},
                            {Level::Error, "tarnex", true},
                            {Level::Debug, "tar", false},
                            {Level::Debug, "ort", false},
                            {Level::Trace, "ort", false},
                            {Level::Info, "ort", true},
                            {Level::Warn, "ort", true},
                            {Level::Error, "ort", true},
                            {Level::Debug, "", false},
                            {Level::Info, "", true},
                        });
}

// Both specs hold the same three directives, in opposite order and with stray spaces, so the
// results may not depend on order or whitespace. "a::b::c" takes trace from "a::b". "a::x" and "a"
// take warn from "a". "b" matches no module, so it takes the bare default, debug.
TEST(LevelFilter, LongestModuleNameDecidesWhateverTheOrder) {
  for (std::string_view spec : {"debug, a=warn, a::b=trace", "a::b=trace,a=warn ,debug"}) {
    auto filter = parse_log_spec(spec);
    ASSERT_TRUE(filter.has_value()) << filter.error().message;
    expect_cases(*filter, {
                              {Level::Trace, "a::b::c", true},
                              {Level::Info, "a::x", false},
                              {Level::Warn, "a", true},
                              {Level::Debug, "b", true},
                              {Level::Trace, "b", false},
                          });
  }
}

// "off" blocks even Error. Level names are accepted in upper case, but a module name keeps its
// case. "Tarnex" matches its directive. "tarnex" falls back to INFO, which rejects Debug.
TEST(LevelFilter, OffAndLetterCase) {
  auto off = parse_log_spec("off");
  ASSERT_TRUE(off.has_value());
  expect_cases(*off, {{Level::Error, "tarnex", false}});

  auto upper = parse_log_spec(" INFO , Tarnex=Debug ");
  ASSERT_TRUE(upper.has_value());
  expect_cases(*upper, {{Level::Debug, "Tarnex", true}, {Level::Debug, "tarnex", false}});

  // A bare module name lets everything of that module through.
  auto bare = parse_log_spec("warn, tarnex");
  ASSERT_TRUE(bare.has_value());
  expect_cases(*bare, {{Level::Trace, "tarnex", true}, {Level::Info, "other", false}});
}

// Both bad directives, an unknown level and an empty module name, appear in the message in spec
// order, joined by ", ". The valid directive "ok=warn" is left out.
TEST(LevelFilter, ReportsThePartsThatFailed) {
  auto filter = parse_log_spec("info, tarnex=loud, =debug, ok=warn");
  ASSERT_FALSE(filter.has_value());
  EXPECT_EQ(filter.error().message, "Failed to parse log level filter: tarnex=loud, =debug");
}

}  // namespace
}  // namespace platform_v618::logger
