// Styles only where the console shows them: the console step before help and usage errors.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cmdline/cmdline.h"
#include "os/system.h"

namespace platform_v618::cmdline {
namespace {

// A console that answers the mode calls and records what it is asked.
struct FakeConsole {
  // `present` decides whether the open call yields a handle, `mode` is what the get call reports,
  // `set_ok` is what each set call returns, and `set_calls` and `opened` record what
  // styled_terminals asked for.
  bool present = true;
  std::uint32_t mode = 0x3;
  bool set_ok = true;
  std::vector<std::uint32_t> set_calls{};
  int opened = 0;
};
// The fake's lambdas capture nothing, so they reach the current fake through this pointer; each
// check points it at a local fake before calling styled_terminals and sets it back to null
// afterwards.
FakeConsole* g_console = nullptr;

// The open entry counts each call and hands out the fake's own address as the console handle, or
// null when `present` is false; the close entry does nothing.
const os::detail::ConsoleSys kFakeConsoleSys{
    [] { return ++g_console->opened, g_console->present ? static_cast<void*>(g_console) : nullptr; },
    [](void*, std::uint32_t* mode) {
      *mode = g_console->mode;
      return true;
    },
    [](void*, std::uint32_t mode) {
      g_console->set_calls.push_back(mode);
      return g_console->set_ok;
    },
    [](void*) {},
};

TEST(StyledTerminals, OnlyWhereTheConsoleInterpretsTheSequences) {
  struct Case {
    const char* name;
    Terminals terminals;
    FakeConsole console;
    Terminals styled;
    std::vector<std::uint32_t> set_calls;
  };
  // A console at mode 0x3 is asked for 0x7, that is with 0x4 added, and one already at 0x7 is not
  // asked at all; when the request is refused both terminals lose their styles, and without a
  // console the terminals stay as given with no call made.
  const Case cases[] = {
      {"processing already on", {true, true}, {.mode = 0x7}, {true, true}, {}},
      {"off and switched on", {false, true}, {.mode = 0x3}, {false, true}, {0x7}},
      {"off and refused: unstyled", {true, true}, {.mode = 0x3, .set_ok = false}, {false, false}, {0x7}},
      {"no console mode (a POSIX terminal)", {true, false}, {.present = false}, {true, false}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case works on its own copy, so set calls recorded by one case never show up in the
    // next.
    FakeConsole console = c.console;
    g_console = &console;
    const Terminals styled = styled_terminals(c.terminals, kFakeConsoleSys);
    EXPECT_EQ(styled.out, c.styled.out);
    EXPECT_EQ(styled.err, c.styled.err);
    EXPECT_EQ(console.set_calls, c.set_calls);
    g_console = nullptr;
  }

  // Files and pipes: the console, if any, is left as it is.
  FakeConsole untouched{.mode = 0x3};
  g_console = &untouched;
  const Terminals none = styled_terminals({false, false}, kFakeConsoleSys);
  EXPECT_FALSE(none.out || none.err);
  // With neither stream a terminal, the console is not even opened, so its mode cannot change.
  EXPECT_EQ(untouched.opened, 0);
  g_console = nullptr;
}

TEST(StyledTerminals, HelpAndErrorsCarryNoSequenceWhenTheConsoleRefuses) {
  // With these switches cleared, only the terminals decide whether help and errors are styled.
  for (const char* name : {"NO_COLOR", "CLICOLOR", "CLICOLOR_FORCE", "TERM"}) os::set_env_var(name, std::nullopt);
  const Command command{"prog", true, {{"out", ArgKind::value, 'o', "out", "FILE", std::nullopt, {}, false,
                                        "Where to write", path_value}}};
  for (bool refused : {false, true}) {
    SCOPED_TRACE(refused ? "refused" : "switched on");
    FakeConsole console{.mode = 0x3, .set_ok = !refused};
    g_console = &console;
    // The pointer is cleared right away because parse gets the already decided Terminals and never
    // touches the console.
    const Terminals terminals = styled_terminals({true, true}, kFakeConsoleSys);
    g_console = nullptr;
    for (const std::vector<std::string>& argv : {std::vector<std::string>{"prog", "--help"},
                                                 std::vector<std::string>{"prog", "--outt", "x"}}) {
      auto exit = parse(command, argv, terminals);
      ASSERT_FALSE(exit.has_value());
      // Styling is written with escape sequences that begin with ESC (0x1b), so its absence in
      // both the help and the usage error must match the refusal exactly.
      EXPECT_EQ(exit.error().text.find('\x1b') == std::string::npos, refused) << exit.error().text;
    }
  }
}

}  // namespace
}  // namespace platform_v618::cmdline
