// Descriptor I/O that the standard streams rely on: line ends, console detection and
// the console step of the logging set-up.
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

TEST(VirtualTerminal, SwitchedOnOnlyWhenOff) {
  struct Case {
    const char* name;
    FakeConsole console;
    VirtualTerminal expected;
    std::vector<std::uint32_t> set_calls{};
  };
  // 0x3: processed output and wrap at end of line, the default of a console.
  const Case cases[] = {
      {"no console", {.present = false}, VirtualTerminal::kNoConsole, {}},
      {"off", {.mode = 0x3}, VirtualTerminal::kSwitchedOn, {0x7}},
      {"off, other bits kept", {.mode = 0x1B}, VirtualTerminal::kSwitchedOn, {0x1F}},
      {"already on", {.mode = 0x7}, VirtualTerminal::kAlreadyOn, {}},
      {"mode unreadable", {.get_ok = false}, VirtualTerminal::kFailed, {}},
      {"refused", {.mode = 0x3, .set_ok = false}, VirtualTerminal::kFailed, {0x7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeConsole console = c.console;
    g_console = &console;
    EXPECT_EQ(enable_virtual_terminal(kFakeConsoleSys), c.expected);
    EXPECT_EQ(console.set_calls, c.set_calls);
    // The buffer opened is closed again, whatever happened.
    EXPECT_EQ(console.closed, console.opened);
    g_console = nullptr;
  }
}

// CTest gives its tests pipes and, under Wine, no console: the real calls find none
// and change nothing.
TEST(VirtualTerminal, WithoutAConsoleNothingHappens) {
  if (is_terminal(kStdoutFd) || is_terminal(kStderrFd)) GTEST_SKIP() << "run from a console";
  EXPECT_EQ(enable_virtual_terminal(), VirtualTerminal::kNoConsole);
}

}  // namespace
}  // namespace platform_v618::os
