#include "os/file_io.h"

#include <sys/stat.h>

#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using platform_v618::os::create_dir_all;
using platform_v618::os::read_file;
using platform_v618::os::write_file_atomic;

namespace {

class FileIo : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("tarnex_file_io_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  static std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  static std::span<const std::uint8_t> as_bytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
  }
  // Nothing but the expected names: no temporary file left behind.
  std::size_t entry_count() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
  }

  fs::path dir_;
};

TEST_F(FileIo, ReadErrorsNameNoPath) {
  auto missing = read_file(dir_ / "missing.jpg");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "No such file or directory (os error 2)");
  auto folder = read_file(dir_);
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().message, "Is a directory (os error 21)");
}

TEST_F(FileIo, ReadsWholeFile) {
  std::string content(200'000, '\0');
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7);
  std::ofstream(dir_ / "a.bin", std::ios::binary) << content;
  auto bytes = read_file(dir_ / "a.bin");
  ASSERT_TRUE(bytes);
  EXPECT_EQ(std::string(bytes->begin(), bytes->end()), content);
  std::ofstream(dir_ / "empty.bin", std::ios::binary).close();
  auto empty = read_file(dir_ / "empty.bin");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

TEST_F(FileIo, CreateDirAll) {
  EXPECT_TRUE(create_dir_all(""));
  EXPECT_TRUE(create_dir_all(dir_ / "a" / "b" / "c"));
  EXPECT_TRUE(fs::is_directory(dir_ / "a" / "b" / "c"));
  EXPECT_TRUE(create_dir_all(dir_ / "a" / "b"));  // exists already
  std::ofstream(dir_ / "file").close();
  auto blocked = create_dir_all(dir_ / "file" / "sub");
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error().message, "Not a directory (os error 20)");
}

TEST_F(FileIo, WriteCreatesAndReplacesKeepingMode) {
  const fs::path out = dir_ / "out.png";
  ASSERT_TRUE(write_file_atomic(out, as_bytes("first")));
  EXPECT_EQ(slurp(out), "first");
  ASSERT_EQ(::chmod(out.c_str(), 0640), 0);
  ASSERT_TRUE(write_file_atomic(out, as_bytes("second, longer")));
  EXPECT_EQ(slurp(out), "second, longer");
  struct stat st;
  ASSERT_EQ(::stat(out.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(entry_count(), 1u);
}

TEST_F(FileIo, WriteThroughSymbolicLinkReplacesItsTarget) {
  fs::create_directories(dir_ / "real");
  std::ofstream(dir_ / "real" / "t.jpg") << "old";
  fs::create_symlink("real/t.jpg", dir_ / "link.jpg");
  ASSERT_TRUE(write_file_atomic(dir_ / "link.jpg", as_bytes("new")));
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.jpg"));
  EXPECT_EQ(slurp(dir_ / "real" / "t.jpg"), "new");
  // A dangling link: the file it names is created.
  fs::create_symlink("real/created.jpg", dir_ / "dangling.jpg");
  ASSERT_TRUE(write_file_atomic(dir_ / "dangling.jpg", as_bytes("made")));
  EXPECT_EQ(slurp(dir_ / "real" / "created.jpg"), "made");
}

TEST_F(FileIo, FailedWriteLeavesTargetAndNoTemporary) {
  // A folder at the target path: the rename fails, the folder stays, no temporary remains.
  fs::create_directories(dir_ / "taken.png");
  auto r = write_file_atomic(dir_ / "taken.png", as_bytes("x"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "Is a directory (os error 21)");
  EXPECT_TRUE(fs::is_directory(dir_ / "taken.png"));
  EXPECT_EQ(entry_count(), 1u);
  // A missing folder: nothing can be created.
  auto missing = write_file_atomic(dir_ / "no" / "such" / "a.png", as_bytes("x"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "No such file or directory (os error 2)");
}

TEST_F(FileIo, FullDiskKeepsTheOldFile) {
  // A 64 KiB file system of our own; mounting needs root, as CI has.
  const fs::path small = dir_ / "small";
  fs::create_directories(small);
  const std::string cmd = "mount -t tmpfs -o size=64k tmpfs '" + small.string() + "' 2>/dev/null";
  if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "cannot mount a small tmpfs here";
  const std::string good(10'000, 'g');
  const auto first = write_file_atomic(small / "keep.jpg", as_bytes(good));
  const auto second = write_file_atomic(small / "keep.jpg", as_bytes(std::string(200'000, 'x')));
  const std::string kept = slurp(small / "keep.jpg");
  const auto entries = std::distance(fs::directory_iterator(small), fs::directory_iterator());
  std::system(("umount '" + small.string() + "'").c_str());
  ASSERT_TRUE(first);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().message, "No space left on device (os error 28)");
  EXPECT_EQ(kept, good);
  EXPECT_EQ(entries, 1);
}

}  // namespace
