// "Press Enter to exit...": the prompt on standard output and one line read from
// standard input, whatever standard input is.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "bin/tarnex/app.h"
#include "os/fd.h"
#include "os/fs_ops.h"

namespace tarnex::app {
namespace {

namespace fs = std::filesystem;
namespace os = platform_v618::os;

std::string read_all(int fd) {
  std::string out;
  char buffer[256];
  for (;;) {
    const auto n = os::read_fd(fd, buffer);
    if (!n || *n == 0) return out;
    out.append(buffer, *n);
  }
}

// Standard input and output replaced for one call of wait_for_enter, restored after.
class WaitForEnterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::fflush(stdout);
    auto in = os::duplicate_fd(os::kStdinFd);
    auto out = os::duplicate_fd(os::kStdoutFd);
    ASSERT_TRUE(in && out);
    saved_in_ = *in;
    saved_out_ = *out;
    auto made = os::make_temp_dir("tarnex_wait_");
    ASSERT_TRUE(made) << made.error().message;
    dir_ = *made;
  }
  void TearDown() override {
    for (auto [saved, target] : {std::pair{saved_in_, os::kStdinFd}, std::pair{saved_out_, os::kStdoutFd}}) {
      if (saved < 0) continue;
      EXPECT_TRUE(os::redirect_fd(saved, target));
      os::close_fd(saved);
    }
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // Runs wait_for_enter with `stdin_fd` as standard input (none: closed) and
  // returns what it wrote to standard output.
  std::string run(std::optional<int> stdin_fd) {
    // The pipe first, so that neither of its ends takes the place of a closed stdin.
    auto out = os::make_pipe();
    EXPECT_TRUE(out);
    if (!out) return {};
    EXPECT_TRUE(os::redirect_fd(out->write_fd, os::kStdoutFd));
    os::close_fd(out->write_fd);
    if (stdin_fd) {
      EXPECT_TRUE(os::redirect_fd(*stdin_fd, os::kStdinFd));
    } else {
      os::close_fd(os::kStdinFd);
    }
    wait_for_enter();
    // Back to the real standard output, which closes the pipe's last write end.
    EXPECT_TRUE(os::redirect_fd(saved_out_, os::kStdoutFd));
    std::string written = read_all(out->read_fd);
    os::close_fd(out->read_fd);
    return written;
  }

  // A pipe holding `text`, its writer gone.
  int pipe_with(const std::string& text) {
    auto p = os::make_pipe();
    EXPECT_TRUE(p);
    EXPECT_TRUE(os::write_fd(p->write_fd, text));
    os::close_fd(p->write_fd);
    return p->read_fd;
  }

  int saved_in_ = -1;
  int saved_out_ = -1;
  fs::path dir_;
};

constexpr const char* kPrompt = "\nPress Enter to exit...\n";

// One line is taken and the rest stays for whoever reads next.
TEST_F(WaitForEnterTest, ReadsOneLineFromAPipe) {
  const struct {
    const char* input;
    const char* left;
  } cases[] = {
      {"\nrest", "rest"},
      {"yes\nrest\n", "rest\n"},
      // A console line ends in CR LF.
      {"ok\r\nnext", "next"},
      // No line end at all: the end of input counts as the line.
      {"partial", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const int in = pipe_with(c.input);
    EXPECT_EQ(run(in), kPrompt);
    EXPECT_EQ(read_all(os::kStdinFd), c.left);
    os::close_fd(in);
  }
}

TEST_F(WaitForEnterTest, AFileAsStandardInput) {
  const fs::path file = dir_ / "in.txt";
  std::ofstream(file, std::ios::binary) << "first\nsecond\n";
  auto in = os::open_for_read(file);
  ASSERT_TRUE(in) << in.error().message;
  EXPECT_EQ(run(*in), kPrompt);
  EXPECT_EQ(read_all(os::kStdinFd), "second\n");
  os::close_fd(*in);
}

// Started with input from the null device, or with no standard input at all: the
// prompt is written and the wait ends at once.
TEST_F(WaitForEnterTest, NullDeviceOrNoInputEndsTheWait) {
#if defined(_WIN32)
  auto null_device = os::open_for_read("NUL");
#else
  auto null_device = os::open_for_read("/dev/null");
#endif
  ASSERT_TRUE(null_device) << null_device.error().message;
  EXPECT_EQ(run(*null_device), kPrompt);
  os::close_fd(*null_device);

  EXPECT_EQ(run(std::nullopt), kPrompt);
}

}  // namespace
}  // namespace tarnex::app
