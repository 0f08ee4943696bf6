// Descriptor I/O that the standard streams rely on: line ends, console detection and
// the console step of the logging set-up.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "os/fd.h"
#include "os/fs_ops.h"

namespace platform_v618::os {
namespace {

namespace fs = std::filesystem;

// Reads until the end of input.
std::string read_all(int fd) {
  std::string out;
  char buffer[256];
  for (;;) {
    const auto n = read_fd(fd, buffer);
    if (!n || *n == 0) return out;
    out.append(buffer, *n);
  }
}

class StreamsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto made = make_temp_dir("tarnex_streams_");
    ASSERT_TRUE(made) << made.error().message;
    dir_ = *made;
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  fs::path dir_;
};

TEST_F(StreamsTest, LineEndsGoOutAlone) {
  const fs::path file = dir_ / "out.txt";
  auto fd = open_for_append(file);
  ASSERT_TRUE(fd) << fd.error().message;
  ASSERT_TRUE(write_fd(*fd, "one\ntwo\r\n\n"));
  close_fd(*fd);
  std::ifstream in(file, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "one\ntwo\r\n\n");

  auto pipe = make_pipe();
  ASSERT_TRUE(pipe) << pipe.error().message;
  ASSERT_TRUE(write_fd(pipe->write_fd, "a\nb\n"));
  close_fd(pipe->write_fd);
  // A pipe whose writer has gone ends the input; it is no error.
  EXPECT_EQ(read_all(pipe->read_fd), "a\nb\n");
  close_fd(pipe->read_fd);
}

// Styling and the console step depend on this: a file, a pipe and the null device are
// no console (the C runtime's isatty would call the null device a character device).
TEST_F(StreamsTest, FilesPipesAndTheNullDeviceAreNoTerminal) {
  auto file = open_for_append(dir_ / "f.txt");
  ASSERT_TRUE(file) << file.error().message;
  EXPECT_FALSE(is_terminal(*file));
  close_fd(*file);

  auto pipe = make_pipe();
  ASSERT_TRUE(pipe) << pipe.error().message;
  EXPECT_FALSE(is_terminal(pipe->read_fd));
  EXPECT_FALSE(is_terminal(pipe->write_fd));
  close_fd(pipe->read_fd);
  close_fd(pipe->write_fd);

#if defined(_WIN32)
  auto null_device = open_for_read("NUL");
#else
  auto null_device = open_for_read("/dev/null");
#endif
  ASSERT_TRUE(null_device) << null_device.error().message;
  EXPECT_FALSE(is_terminal(*null_device));
  // And it reads as the end of input at once.
  char c;
  auto n = read_fd(*null_device, {&c, 1});
  ASSERT_TRUE(n) << n.error().message;
  EXPECT_EQ(*n, 0u);
  close_fd(*null_device);
}

TEST_F(StreamsTest, OpenForReadOfAMissingFileGivesTheSystemError) {
  auto missing = open_for_read(dir_ / "missing.txt");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().message.find(" (os error 2)"), std::string::npos) << missing.error().message;
}

// A console whose calls the test answers, recording what the step asks of it.
struct FakeConsole {
  bool present = true;
  bool get_ok = true;
  std::uint32_t mode = 0;
  bool set_ok = true;
  std::vector<std::uint32_t> set_calls{};
  int opened = 0;
  int closed = 0;
};
FakeConsole* g_console = nullptr;

const detail::ConsoleSys kFakeConsoleSys{
    [] { return g_console->present ? (++g_console->opened, static_cast<void*>(g_console)) : nullptr; },
    [](void* c, std::uint32_t* mode) {
      EXPECT_EQ(c, g_console);
      if (!g_console->get_ok) return false;
      *mode = g_console->mode;
      return true;
    },
    [](void* c, std::uint32_t mode) {
      EXPECT_EQ(c, g_console);
      g_console->set_calls.push_back(mode);
      return g_console->set_ok;
    },
    [](void* c) {
      EXPECT_EQ(c, g_console);
      ++g_console->closed;
    },
};

// Each console state: what the step does to it, and whether colours then show.
TEST(VirtualTerminal, SwitchedOnOnlyWhenOffAndColoursShowUnlessRefused) {
  struct Case {
    const char* name;
    FakeConsole console;
    VirtualTerminal expected;
    std::vector<std::uint32_t> set_calls;
    bool colours_shown;
  };
  // 0x3: processed output and wrap at end of line, the default of a console.
  const Case cases[] = {
      {"no console mode (a POSIX terminal)", {.present = false}, VirtualTerminal::kNoConsole, {}, true},
      {"off", {.mode = 0x3}, VirtualTerminal::kSwitchedOn, {0x7}, true},
      {"off, other bits kept", {.mode = 0x1B}, VirtualTerminal::kSwitchedOn, {0x1F}, true},
      {"already on", {.mode = 0x7}, VirtualTerminal::kAlreadyOn, {}, true},
      {"mode unreadable", {.get_ok = false}, VirtualTerminal::kFailed, {}, false},
      {"refused", {.mode = 0x3, .set_ok = false}, VirtualTerminal::kFailed, {0x7}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeConsole console = c.console;
    g_console = &console;
    EXPECT_EQ(enable_virtual_terminal(kFakeConsoleSys), c.expected);
    EXPECT_EQ(console.set_calls, c.set_calls);
    // The buffer opened is closed again, whatever happened.
    EXPECT_EQ(console.closed, console.opened);

    console = c.console;
    EXPECT_EQ(terminal_shows_colours(kFakeConsoleSys), c.colours_shown);
    EXPECT_EQ(console.set_calls, c.set_calls);
    EXPECT_EQ(console.closed, console.opened);
    g_console = nullptr;
  }
}

// A stream whose calls the test answers: a console takes UTF-16, anything else bytes;
// each call may take less than it is given.
struct FakeStream {
  bool console = false;
  std::uint32_t most_per_call = ~0u;
  int fail_at_call = -1;
  std::vector<std::u16string> console_writes{};
  std::string bytes{};
  int calls = 0;
};
FakeStream* g_stream = nullptr;

bool take(std::uint32_t count, std::uint32_t* written) {
  if (g_stream->calls++ == g_stream->fail_at_call) return false;
  *written = std::min(count, g_stream->most_per_call);
  return true;
}

const detail::StreamSys kFakeStreamSys{
    [](void* s) {
      EXPECT_EQ(s, g_stream);
      return g_stream->console;
    },
    [](void*, const char16_t* units, std::uint32_t count, std::uint32_t* written) {
      EXPECT_TRUE(g_stream->console) << "UTF-16 written to a stream that is no console";
      if (!take(count, written)) return false;
      g_stream->console_writes.emplace_back(units, *written);
      return true;
    },
    [](void*, const char* bytes, std::uint32_t count, std::uint32_t* written) {
      EXPECT_FALSE(g_stream->console) << "bytes written to a console";
      if (!take(count, written)) return false;
      g_stream->bytes.append(bytes, *written);
      return true;
    },
};

std::u16string joined(const std::vector<std::u16string>& writes) {
  std::u16string all;
  for (const auto& w : writes) all += w;
  return all;
}

TEST(WriteStream, AConsoleGetsTheCharactersAndAnythingElseTheBytes) {
  // "café", an unpaired surrogate already shown as U+FFFD, then a byte that is no UTF-8.
  const std::string text = "caf\xC3\xA9 \xEF\xBF\xBD \xFF\n";
  {
    FakeStream pipe;
    g_stream = &pipe;
    EXPECT_TRUE(detail::write_stream(&pipe, text, kFakeStreamSys));
    EXPECT_EQ(pipe.bytes, text);
  }
  {
    FakeStream console{.console = true};
    g_stream = &console;
    EXPECT_TRUE(detail::write_stream(&console, text, kFakeStreamSys));
    EXPECT_EQ(joined(console.console_writes), u"caf\u00E9 \uFFFD \uFFFD\n");
  }
  g_stream = nullptr;
}

TEST(WriteStream, LongTextGoesOutWholeWithoutSplittingACharacter) {
  // Four-byte characters after an odd number of ASCII ones: every piece boundary
  // falls where a pair could be cut.
  std::string text = "x";
  std::u16string expected = u"x";
  for (int i = 0; i < 5000; ++i) {
    text += "\xF0\x9F\x98\x80";
    expected += u"\U0001F600";
  }
  for (std::uint32_t most : {~0u, 7u}) {
    SCOPED_TRACE(most);
    FakeStream console{.console = true, .most_per_call = most};
    g_stream = &console;
    EXPECT_TRUE(detail::write_stream(&console, text, kFakeStreamSys));
    EXPECT_EQ(joined(console.console_writes), expected);
    EXPECT_GT(console.console_writes.size(), 1u);
    if (most == ~0u) {
      for (const auto& w : console.console_writes) {
        ASSERT_FALSE(w.empty());
        const char16_t last = w.back();
        EXPECT_FALSE(last >= 0xD800 && last <= 0xDBFF) << "a piece ends inside a character";
      }
    }

    FakeStream pipe{.most_per_call = most};
    g_stream = &pipe;
    EXPECT_TRUE(detail::write_stream(&pipe, text, kFakeStreamSys));
    EXPECT_EQ(pipe.bytes, text);
  }
  g_stream = nullptr;
}

TEST(WriteStream, AFailedOrEmptyWriteEndsIt) {
  for (bool console : {false, true}) {
    SCOPED_TRACE(console);
    FakeStream failing{.console = console, .most_per_call = 2, .fail_at_call = 1};
    g_stream = &failing;
    EXPECT_FALSE(detail::write_stream(&failing, "abcdef", kFakeStreamSys));
    EXPECT_EQ(failing.calls, 2);

    // A call that succeeds but takes nothing would otherwise repeat for ever.
    FakeStream stuck{.console = console, .most_per_call = 0};
    g_stream = &stuck;
    EXPECT_FALSE(detail::write_stream(&stuck, "abc", kFakeStreamSys));
    EXPECT_EQ(stuck.calls, 1);
  }
  g_stream = nullptr;
}

// CTest gives its tests pipes and, under Wine, no console: the real calls find none
// and change nothing.
TEST(VirtualTerminal, WithoutAConsoleNothingHappens) {
  if (is_terminal(kStdoutFd) || is_terminal(kStderrFd)) GTEST_SKIP() << "run from a console";
  EXPECT_EQ(enable_virtual_terminal(), VirtualTerminal::kNoConsole);
}

}  // namespace
}  // namespace platform_v618::os
