// Output naming against real files and folders in a temporary current folder.
#include "cli/output_naming.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace tarnex::cli {
namespace {

namespace fs = std::filesystem;
using platform_v618::runtime::BlockingPool;
using testing_support::InTempDir;

// The table's format column uses this for "no format", which keeps the candidate's own extension:
// "a.JPG" becomes "a.tarnex.JPG".
constexpr std::nullopt_t kNone = std::nullopt;

// One row of the naming table. Every listed file and folder is made inside a fresh folder before
// derive_output_path is called.
struct NamingCase {
  std::string candidate;
  std::optional<OutputFormat> format;
  bool overwrite;
  std::vector<std::string> files;    // created before the call
  std::vector<std::string> folders;  // created before the call
  std::string expected;              // the path, or the error message
  // Only error rows set this, so expected is then compared with the error message.
  bool is_error = false;
};

// clang-format off
const NamingCase kNamingCases[] = {
  // candidate        format                overwrite files                        folders  expected
  {"a.png",           OutputFormat::Jpg,    false, {},                             {},      "a.jpg"},
  {"a.png",           OutputFormat::Jpg,    false, {"a.jpg", "a.tarnex.jpg"},      {},      "a.tarnex.jpg"},
  {"a.jpg",           kNone,                true,  {"a.jpg"},                      {},      "a.jpg"},
  {"a.JPG",           kNone,                false, {"a.JPG"},                      {},      "a.tarnex.JPG"},
  {"a.tarnex.jpg",    kNone,                false, {"a.tarnex.jpg"},               {},      "a.tarnex.jpg"},
  {"a.TARNEX.jpg",    kNone,                false, {"a.TARNEX.jpg"},               {},      "a.TARNEX.tarnex.jpg"},
  {".tarnex.jpg",     kNone,                false, {".tarnex.jpg"},                {},      ".tarnex.jpg"},
  {"b.png",           kNone,                false, {},                             {"b.png"}, "b.tarnex.png"},
  {"a.b.png",         OutputFormat::Webp,   false, {"a.b.webp"},                   {},      "a.b.tarnex.webp"},
  {"a.png",           OutputFormat::Tiff,   false, {},                             {},      "a.tiff"},
  {".profile",        OutputFormat::Png,    false, {},                             {},      ".profile.png"},
  {"a.",              kNone,                false, {"a."},                         {},      "a.tarnex."},
  {"notes",           kNone,                false, {"notes"},                      {},      "Failed to get extension of notes", true},
  {".profile",        kNone,                false, {".profile"},                   {},      "Failed to get extension of .profile", true},
  {"..",              OutputFormat::Jpg,    false, {},                             {},      "Failed to get file name of ..", true},
  {"notes",           kNone,                true,  {"notes"},                      {},      "notes"},
  // The adjusted path is tested, not the candidate.
  {"a.png",           OutputFormat::Jpg,    false, {"a.png"},                      {},      "a.jpg"},
  {"a.png",           OutputFormat::Bmp,    false, {"a.bmp"},                      {},      "a.tarnex.bmp"},
  {"a.tarnex",        kNone,                false, {"a.tarnex"},                   {},      "a.tarnex.tarnex"},
  // A folder in front is kept; the new name follows the main separator.
  {"photos/a.png",    OutputFormat::Jpg,    false, {"photos/a.jpg"},               {},      "photos/a.tarnex.jpg"},
  {"photos/a.png",    OutputFormat::Jpg,    false, {},                             {"photos"}, "photos/a.jpg"},
  {"photos//a.png",   OutputFormat::Jpg,    false, {"photos/a.jpg"},               {},      "photos/a.tarnex.jpg"},
  {"photos//a.png",   OutputFormat::Jpg,    false, {},                             {"photos"}, "photos//a.jpg"},
};
// clang-format on

class OutputNaming : public InTempDir {
 protected:
  // The pool through which derive_output_path checks whether a name is taken. A pool that is shut
  // down makes every name count as free.
  BlockingPool pool_{2};
};

TEST_F(OutputNaming, CandidatesAgainstTheFileSystem) {
  for (std::size_t i = 0; i < std::size(kNamingCases); ++i) {
    const auto& c = kNamingCases[i];
    SCOPED_TRACE(testing::Message() << "row " << i << ": " << c.candidate);
    // Each row in a fresh folder of its own.
    fs::path row = tmp_.path() / ("row" + std::to_string(i));
    fs::create_directory(row);
    // Relative candidates and the created entries then resolve inside this row's own folder, so no
    // row sees another row's files.
    fs::current_path(row);
    for (const auto& f : c.files) tmp_.touch(row / f);
    for (const auto& d : c.folders) tmp_.mkdir(row / d);

    // For example, the row "a.png" with Jpg and the file "a.png" gives "a.jpg". Only the adjusted
    // path is checked, and it is free.
    auto got = derive_output_path(c.candidate, c.format, c.overwrite, pool_);
    if (c.is_error) {
      // The message is streamed only when the assertion fails, that is, when got holds a path, so
      // dereferencing it here is only reached in that case.
      ASSERT_FALSE(got.has_value()) << got->native();
      EXPECT_EQ(got.error().message, c.expected);
      // Naming errors carry no chained causes.
      EXPECT_TRUE(got.error().causes.empty());
    } else {
      ASSERT_TRUE(got.has_value()) << got.error().message;
      EXPECT_EQ(got->native(), c.expected);
    }
  }
}

TEST_F(OutputNaming, DanglingLinkCountsAsFree) {
  // create_symlink(target, link) makes "a.jpg" point at a missing file. Because the check follows
  // the link, the name is free.
  fs::create_symlink("missing.jpg", "a.jpg");
  auto got = derive_output_path("a.png", OutputFormat::Jpg, false, pool_);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->native(), "a.jpg");
}

TEST_F(OutputNaming, LinkToAFileCountsAsTaken) {
  tmp_.touch("target.jpg");
  fs::create_symlink("target.jpg", "a.jpg");
  // The link resolves to an existing file, so the name is taken and ".tarnex" is inserted.
  auto got = derive_output_path("a.jpg", kNone, false, pool_);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->native(), "a.tarnex.jpg");
}

TEST_F(OutputNaming, PoolThatDeliversNoResultCountsAsFree) {
  tmp_.touch("a.jpg");
  pool_.shutdown();
  // Even though "a.jpg" exists, the shut-down pool gives no answer, and the name is treated as
  // free.
  auto got = derive_output_path("a.jpg", kNone, false, pool_);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->native(), "a.jpg");
}

TEST(OutputNamingQuery, OverwriteMakesNoQuery) {
  ExistenceQuery must_not_run = [](const fs::path& p) {
    ADD_FAILURE() << "queried " << p;
    return true;
  };
  const std::pair<const char*, const char*> cases[] = {
      {"a.jpg", "a.png"}, {"notes", "notes.png"}, {"..", ".."}, {"/", "/"}};
  for (const auto& [candidate, expected] : cases) {
    auto got = derive_output_path(candidate, OutputFormat::Png, true, must_not_run);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->native(), expected);
  }
  // With no format and overwrite on, a name without an extension is kept rather than failing as it
  // does when overwrite is off.
  auto kept = derive_output_path("notes", kNone, true, must_not_run);
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(kept->native(), "notes");
}

TEST(OutputNamingQuery, OneQueryOfTheAdjustedPath) {
  std::vector<fs::path> asked;
  ExistenceQuery taken = [&](const fs::path& p) {
    asked.push_back(p);
    return true;
  };
  // The format turns the candidate into "dir/a.tarnex.jpg". That name is taken, but it already
  // ends in ".tarnex" before its extension, so it is returned as it is and no second name is asked
  // about.
  auto got = derive_output_path("dir/a.tarnex.png", OutputFormat::Jpg, false, taken);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->native(), "dir/a.tarnex.jpg");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].native(), "dir/a.tarnex.jpg");
}

TEST(OutputNamingQuery, NamesThatAreNotValidUtf8) {
  ExistenceQuery taken = [](const fs::path&) { return true; };
  // Native bytes are kept as they are; the error text shows U+FFFD.
  auto moved = derive_output_path(std::string("ph\xFF.JPG"), kNone, false, taken);
  ASSERT_TRUE(moved.has_value());
  EXPECT_EQ(moved->native(), "ph\xFF.tarnex.JPG");
  auto failed = derive_output_path(std::string("n\xFFtes"), kNone, false, taken);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message, "Failed to get extension of n\xEF\xBF\xBDtes");
}

TEST(FileNameOf, NameOrError) {
  struct Case {
    std::string path;
    std::string expected;
    bool is_error;
  };
  // A trailing separator still yields the last name. "/", the empty path and a path ending in ".."
  // have no file name, and the error shows the path in display form.
  const Case cases[] = {
      {"photos/a.jpg", "a.jpg", false},
      {"photos/a.jpg/", "a.jpg", false},
      {"a.jpg", "a.jpg", false},
      {"/", "Failed to get file name of /", true},
      {"", "Failed to get file name of ", true},
      {"photos/..", "Failed to get file name of photos/..", true},
      {"ph\xFF/..", "Failed to get file name of ph\xEF\xBF\xBD/..", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto got = file_name_of(c.path);
    if (c.is_error) {
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(got.error().message, c.expected);
    } else {
      ASSERT_TRUE(got.has_value());
      EXPECT_EQ(got->native(), c.expected);
    }
  }
}

}  // namespace
}  // namespace tarnex::cli
