// Every file operation of the os layer on paths longer than MAX_PATH, spelled
// the ways a user may spell them; on Windows each reaches the system in its
// "\\?\" form, while listings and results keep the spelling given. Wine 8 does
// not enforce MAX_PATH: there these runs show that the long forms name the
// right files, and the conversion tables (os_paths) stand for the limit itself.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../file_fixtures/long_paths.h"
#include "os/dir.h"
#include "os/fd.h"
#include "os/file_io.h"
#include "os/fs_ops.h"
#include "os/system.h"

namespace platform_v618::os {
namespace {

namespace fs = std::filesystem;
namespace os = platform_v618::os;
using long_path_fixtures::deepened;
using long_path_fixtures::remove_tree;

std::vector<std::uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }
std::string text_of(const std::vector<std::uint8_t>& v) { return {v.begin(), v.end()}; }

// Entries of `dir` as the listing gives them: the folder as given joined with the name.
std::vector<fs::path::string_type> listed(const fs::path& dir) {
  std::vector<fs::path::string_type> out;
  auto listing = read_directory(dir);
  EXPECT_TRUE(listing) << listing.error().message;
  if (!listing) return out;
  while (auto entry = listing->next()) {
    EXPECT_TRUE(*entry);
    if (*entry) out.push_back((*entry)->path.native());
  }
  return out;
}

fs::path::string_type x(std::size_t n) { return fs::path::string_type(n, 'x'); }

constexpr fs::path::value_type kSeparator = fs::path::preferred_separator;

// A base folder; under it a current folder deep enough that short relative
// paths are long in full, yet short enough to be a current folder anywhere.
class LongPaths : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = fs::temp_directory_path() / ("tarnex_long_" + std::to_string(process_id()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    remove_tree(base_);
    cwd_ = deepened(base_ / "cwd", 220);
    ASSERT_TRUE(create_dir_all(cwd_));
    old_cwd_ = fs::current_path();
    fs::current_path(cwd_);
  }
  void TearDown() override {
    fs::current_path(old_cwd_);
    remove_tree(base_);
  }
  fs::path base_, cwd_, old_cwd_;
};

struct Spelling {
  const char* what;
  fs::path folder;  // the folder the calls are given, made by the test
};

TEST_F(LongPaths, EveryOperationOnEverySpelling) {
  std::vector<Spelling> spellings = {
      {"absolute", deepened(base_ / "abs", 300)},
      // Only the temporary file of a write is beyond MAX_PATH: "\a.png" makes 250.
      {"absolute, the file at 250 units", deepened(base_ / "edge", 244)},
      {"relative, long only in full", fs::path("rel") / x(100)},
      {"relative through dot and dot-dot", fs::path("sub") / ".." / "." / "dotted" / x(100)},
  };
#if defined(_WIN32)
  std::wstring slashed = deepened(base_ / "slashed", 300).native();
  for (auto& c : slashed) c = c == L'\\' ? L'/' : c;
  spellings.push_back({"forward slashes", slashed});
  // The current folder's drive, whose own current folder is the process's.
  const std::wstring drive = cwd_.native().substr(0, 2);
  spellings.push_back({"drive-relative", drive + L"drive\\" + x(100)});
  spellings.push_back({"already verbatim", L"\\\\?\\" + deepened(base_ / "verbatim", 300).native()});
#endif

  for (const Spelling& s : spellings) {
    SCOPED_TRACE(s.what);
    const fs::path& dir = s.folder;
    const fs::path file = dir / "a.png";
    const fs::path moved = dir / "b.png";
    ASSERT_TRUE(os::create_dir_all(dir));
    const auto is_dir = os::is_directory(dir);
    EXPECT_TRUE(is_dir && *is_dir);

    // New, then replacing: both leave only the file itself.
    ASSERT_TRUE(os::write_file_atomic(file, bytes_of("first")));
    ASSERT_TRUE(os::write_file_atomic(file, bytes_of("second")));
    const auto read = os::read_file(file);
    ASSERT_TRUE(read) << read.error().message;
    EXPECT_EQ(text_of(*read), "second");
    EXPECT_EQ(listed(dir), std::vector{dir.native() + kSeparator + file.filename().native()});
    EXPECT_TRUE(os::is_regular_file(file));
    EXPECT_TRUE(os::metadata_exists(file));
    EXPECT_TRUE(os::entry_exists(file));

    auto appending = os::open_for_append(file);
    ASSERT_TRUE(appending) << appending.error().message;
    EXPECT_TRUE(os::write_fd(*appending, "+"));
    os::close_fd(*appending);
    auto reading = os::open_for_read(file);
    ASSERT_TRUE(reading) << reading.error().message;
    char buffer[64];
    const auto got = os::read_fd(*reading, buffer);
    ASSERT_TRUE(got) << got.error().message;
    EXPECT_EQ(std::string(buffer, *got), "second+");
    os::close_fd(*reading);

    const auto renamed = os::rename_if_exists(file, moved);
    EXPECT_TRUE(renamed && *renamed);
    EXPECT_FALSE(os::entry_exists(file));
    EXPECT_TRUE(os::remove_file(moved));
    EXPECT_TRUE(listed(dir).empty());
    EXPECT_TRUE(os::remove_dir(dir));
    EXPECT_FALSE(os::entry_exists(dir));
  }
}

}  // namespace
}  // namespace platform_v618::os
