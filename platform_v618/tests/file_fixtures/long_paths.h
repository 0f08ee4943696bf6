// Paths of a chosen length for tests, made and removed through the os layer:
// on Windows the standard library's own file calls stop at MAX_PATH (under Wine
// too: a listing of a longer folder lists the current folder instead).
#pragma once

#include <cstddef>
#include <filesystem>

#include <gtest/gtest.h>

#include "os/dir.h"
#include "os/fs_ops.h"

namespace long_path_fixtures {

namespace fs = std::filesystem;

/// `base` followed by folder names of `letter`, none longer than 200, so that
/// the whole is exactly `units` long (UTF-16 units on Windows, bytes on POSIX).
inline fs::path deepened(const fs::path& base, std::size_t units, char letter = 'x') {
  fs::path p = base;
  EXPECT_GE(units, p.native().size() + 2) << "no room for a name";
  while (p.native().size() + 1 < units) {
    const std::size_t left = units - p.native().size() - 1;  // after the separator
    // Never leave room for a separator alone.
    const std::size_t n = left <= 200 ? left : (left - 200 == 1 ? 150 : 200);
    p /= fs::path::string_type(n, static_cast<fs::path::value_type>(letter));
  }
  EXPECT_EQ(p.native().size(), units);
  return p;
}

/// Removes `path` and everything under it; for fixture trees, which hold no links.
inline void remove_tree(const fs::path& path) {
  namespace os = platform_v618::os;
  {
    auto listing = os::read_directory(path);
    if (!listing) return;
    while (auto entry = listing->next()) {
      if (!*entry) continue;
      const fs::path& p = (*entry)->path;
      if (auto dir = os::is_directory(p); dir && *dir) {
        remove_tree(p);
      } else {
        EXPECT_TRUE(os::remove_file(p)) << p;
      }
    }
  }
  EXPECT_TRUE(os::remove_dir(path)) << path;
}

}  // namespace long_path_fixtures
