// Helpers of the model tests: files, the test models, and capturing a stream.
#pragma once

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "os/fd.h"

namespace tarnex::morvil_core::testing {

inline std::vector<std::uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::vector<std::uint8_t> test_model(const std::string& name) {
  return read_file(std::string(TARNEX_TEST_MODELS_DIR) + "/" + name + ".onnx");
}

/// Sends file descriptor `fd` to a temporary file until stop() gives what was written.
class CapturedFd {
 public:
  explicit CapturedFd(int fd) : fd_(fd), file_(std::tmpfile()) {
    std::fflush(nullptr);
    saved_ = platform_v618::os::duplicate_fd(fd_).value_or(-1);
    (void)platform_v618::os::redirect_fd(platform_v618::os::fd_of(file_), fd_);
  }
  CapturedFd(const CapturedFd&) = delete;
  CapturedFd& operator=(const CapturedFd&) = delete;
  ~CapturedFd() { stop(); }

  std::string stop() {
    if (saved_ < 0) {
      return text_;
    }
    std::fflush(nullptr);
    (void)platform_v618::os::redirect_fd(saved_, fd_);
    platform_v618::os::close_fd(saved_);
    saved_ = -1;
    std::rewind(file_);
    int c = 0;
    while ((c = std::fgetc(file_)) != EOF) {
      text_.push_back(static_cast<char>(c));
    }
    std::fclose(file_);
    return text_;
  }

 private:
  int fd_;
  std::FILE* file_;
  int saved_ = -1;
  std::string text_;
};

}  // namespace tarnex::morvil_core::testing
