// A temporary folder for a test, removed with everything in it at the end.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "os/fs_ops.h"

namespace tarnex::testing_support {

class TempDir {
 public:
  TempDir() {
    auto made = platform_v618::os::make_temp_dir("tarnex_naming_");
    if (!made) ADD_FAILURE() << "make_temp_dir: " << made.error().message;
    path_ = made.value_or(std::filesystem::path());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

  /// Creates a small file at `rel` (parents included) and returns its path.
  std::filesystem::path touch(const std::filesystem::path& rel) const {
    std::filesystem::path p = path_ / rel;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p) << "x";
    return p;
  }

  std::filesystem::path mkdir(const std::filesystem::path& rel) const {
    std::filesystem::path p = path_ / rel;
    std::filesystem::create_directories(p);
    return p;
  }

 private:
  std::filesystem::path path_;
};

/// Makes the temporary folder the current one for the test's duration, so paths
/// can be written plainly as a user would type them.
class InTempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    old_cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(tmp_.path());
  }
  void TearDown() override { std::filesystem::current_path(old_cwd_); }

  TempDir tmp_;

 private:
  std::filesystem::path old_cwd_;
};

}  // namespace tarnex::testing_support
