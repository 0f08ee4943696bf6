// Folder listings and file-type queries against a real temporary folder.
#include "os/dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace platform_v618::os {
namespace {

namespace fs = std::filesystem;

// Owns a uniquely named temporary folder for one test and deletes it with its contents on
// destruction.
class TempDir {
 public:
  TempDir() {
    // mkdtemp rewrites the six X's in place, so the template must be a mutable buffer.
    std::string tmpl = (fs::temp_directory_path() / "tarnex_dir_XXXXXX").string();
    if (!mkdtemp(tmpl.data())) ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
    path_ = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }
  // Writes one byte; the temporary ofstream closes at the end of the statement, before the path is
  // returned.
  fs::path touch(const std::string& name) const {
    fs::path p = path_ / name;
    std::ofstream(p) << "x";
    return p;
  }

 private:
  fs::path path_;
};

// The names the system lists, in its order, read independently of the code under test.
std::vector<std::string> system_listing(const fs::path& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return names;
  while (dirent* e = ::readdir(dir)) {
    std::string name = e->d_name;
    // Dropping "." and ".." here means the first test requires read_directory to omit them too.
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  return names;
}

// Seven entries in all, including a folder and a dangling symlink. The dangling symlink must still
// be listed, and every name must come out in readdir's order rather than sorted.
TEST(ReadDirectory, ListsEveryEntryInSystemOrder) {
  TempDir tmp;
  for (const char* name : {"a.jpg", "b.txt", "c", "d.png", "e"}) tmp.touch(name);
  fs::create_directory(tmp.path() / "sub");
  fs::create_symlink(tmp.path() / "missing", tmp.path() / "dangling");

  auto listing = read_directory(tmp.path());
  ASSERT_TRUE(listing.has_value()) << listing.error().message;
  std::vector<std::string> names;
  while (auto entry = listing->next()) {
    ASSERT_TRUE(entry->has_value()) << (*entry).error().message;
    EXPECT_EQ((*entry)->path.native(), tmp.path().native() + "/" + (*entry)->file_name.native());
    names.push_back((*entry)->file_name.native());
  }
  EXPECT_EQ(names, system_listing(tmp.path()));
  EXPECT_EQ(names.size(), 7u);
  EXPECT_FALSE(listing->next().has_value());  // stays at the end
}

TEST(ReadDirectory, JoinsWithoutDoublingATrailingSeparator) {
  TempDir tmp;
  tmp.touch("a.jpg");
  auto listing = read_directory(tmp.path().native() + "/");
  ASSERT_TRUE(listing.has_value());
  auto entry = listing->next();
  ASSERT_TRUE(entry && entry->has_value());
  EXPECT_EQ((*entry)->path.native(), tmp.path().native() + "/a.jpg");
}

// Empty and missing paths expect ENOENT, a regular file ENOTDIR, and a path with an embedded NUL,
// which no C string can carry, EINVAL.
TEST(ReadDirectory, Failures) {
  TempDir tmp;
  fs::path file = tmp.touch("file.jpg");
  struct Case {
    fs::path path;
    std::string message;
  };
  const Case cases[] = {
      {"", "No such file or directory (os error 2)"},
      {tmp.path() / "missing", "No such file or directory (os error 2)"},
      {file, "Not a directory (os error 20)"},
      {fs::path(std::string("a\0b", 3)), "Invalid argument (os error 22)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.native());
    auto listing = read_directory(c.path);
    ASSERT_FALSE(listing.has_value());
    EXPECT_EQ(listing.error().message, c.message);
  }
}

// is_regular_file follows symlinks. metadata_exists is false for a dangling link, a name below a
// regular file, and empty or NUL-containing paths.
TEST(FileQueries, RegularFileAndExistence) {
  TempDir tmp;
  fs::path file = tmp.touch("a.jpg");
  fs::path folder = tmp.path() / "z.png";
  fs::create_directory(folder);
  fs::create_symlink(file, tmp.path() / "link.jpg");
  fs::create_symlink(tmp.path() / "missing.jpg", tmp.path() / "dangling.jpg");
  fs::create_symlink(folder, tmp.path() / "folder_link.png");
  // A pipe exists but is not a regular file; its .jpg name shows the extension plays no part.
  ASSERT_EQ(::mkfifo((tmp.path() / "pipe.jpg").c_str(), 0600), 0);

  struct Case {
    fs::path path;
    bool regular;
    bool exists;
  };
  const Case cases[] = {
      {file, true, true},
      {folder, false, true},
      {tmp.path() / "link.jpg", true, true},
      {tmp.path() / "dangling.jpg", false, false},
      {tmp.path() / "folder_link.png", false, true},
      {tmp.path() / "pipe.jpg", false, true},
      {tmp.path() / "missing.jpg", false, false},
      {file / "below", false, false},
      {"", false, false},
      {fs::path(file.native() + std::string("\0x", 2)), false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.native());
    // Qualified because an fs::path argument would also bring in std::filesystem::is_regular_file
    // by argument-dependent lookup, making the call ambiguous.
    EXPECT_EQ(os::is_regular_file(c.path), c.regular);
    EXPECT_EQ(metadata_exists(c.path), c.exists);
  }
}

// Drives the system calls through the seam; the real ones come back afterwards.
class SysSeam : public testing::Test {
 protected:
  // Runs even when an ASSERT ends a test early, so a replaced call never reaches the next test.
  void TearDown() override { detail::Sys::restore(); }
};

int g_readdir_calls = 0;
// Its name is overwritten on each successful call, so a returned pointer is only meaningful until
// the next call, as with the real readdir.
dirent g_entry;

// first.jpg, a failed read, second.jpg, then failed reads without end.
dirent* entry_failure_entry_then_failing(DIR*) {
  switch (++g_readdir_calls) {
    case 1:
      std::strcpy(g_entry.d_name, "first.jpg");
      return &g_entry;
    case 3:
      std::strcpy(g_entry.d_name, "second.jpg");
      return &g_entry;
    default:
      errno = EIO;
      return nullptr;
  }
}

TEST_F(SysSeam, AFailedReadLeavesTheListingOpen) {
  TempDir tmp;
  g_readdir_calls = 0;
  // Only readdir is replaced; the real opendir and closedir still work on the temporary folder.
  detail::Sys::current().readdir = &entry_failure_entry_then_failing;
  auto listing = read_directory(tmp.path());
  ASSERT_TRUE(listing.has_value());

  // An ASSERT here returns only from the lambda; the test body carries on after recording the
  // failure.
  auto expect_entry = [&](const char* name) {
    auto entry = listing->next();
    ASSERT_TRUE(entry && entry->has_value());
    EXPECT_EQ((*entry)->file_name, fs::path(name));
    EXPECT_EQ((*entry)->path, tmp.path() / name);
  };
  auto expect_failure = [&] {
    auto failed = listing->next();
    ASSERT_TRUE(failed.has_value());
    // A failed read comes back as a present optional holding an error, unlike the empty optional
    // that ends the listing.
    ASSERT_FALSE(failed->has_value());
    EXPECT_EQ(failed->error().message, "Input/output error (os error 5)");
  };
  expect_entry("first.jpg");
  expect_failure();
  expect_entry("second.jpg");
  // A listing that cannot be read any more fails on every call, each one a read.
  for (int i = 0; i < 3; ++i) expect_failure();
  // Three calls for the first three items plus three for the later failures, so no failure is
  // replayed without a fresh readdir.
  EXPECT_EQ(g_readdir_calls, 6);
}

int g_closedir_calls = 0;
int counting_closedir(DIR* dir) {
  ++g_closedir_calls;
  return ::closedir(dir);
}

TEST_F(SysSeam, ListingClosesItsStreamOnce) {
  TempDir tmp;
  tmp.touch("a.jpg");
  g_closedir_calls = 0;
  detail::Sys::current().closedir = &counting_closedir;
  {
    auto listing = read_directory(tmp.path());
    ASSERT_TRUE(listing.has_value());
    // The move must hand the stream over so that only one of the two listings ever closes it.
    DirListing moved = std::move(*listing);
    while (moved.next()) {
    }
    EXPECT_EQ(g_closedir_calls, 1);  // closed at the end of the stream
  }
  EXPECT_EQ(g_closedir_calls, 1);
  {
    auto listing = read_directory(tmp.path());
    ASSERT_TRUE(listing.has_value());
  }
  EXPECT_EQ(g_closedir_calls, 2);  // closed when dropped unread
}

// With both calls failing with EACCES, the queries answer false instead of reporting an error,
// even for "/".
TEST_F(SysSeam, OpendirAndStatErrors) {
  detail::Sys::current().opendir = [](const char*) -> DIR* {
    errno = EACCES;
    return nullptr;
  };
  detail::Sys::current().stat = [](const char*, struct stat*) {
    errno = EACCES;
    return -1;
  };
  auto listing = read_directory("anything");
  ASSERT_FALSE(listing.has_value());
  EXPECT_EQ(listing.error().message, "Permission denied (os error 13)");
  EXPECT_FALSE(os::is_regular_file("/"));
  EXPECT_FALSE(metadata_exists("/"));
}

}  // namespace
}  // namespace platform_v618::os
