/*
 * Tests read_file, create_dir_all and write_file_atomic on real folders. FileIo gives each test
 * its own folder under the system temporary directory, named by process id and test name. Its
 * TearDown unmounts anything mounted there, reopens read-only folders and removes the whole tree.
 * WriteTable is a parameterized table: each row builds a target, writes it as the current user, as
 * uid 65534 in a forked child, or as root, then compares content, inode, mode, owner, group, link
 * count and folder entries. The last test drives choose_write_way and may_write_in_place_instead
 * directly on WriteTarget values.
 */
#include "os/file_io.h"

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using platform_v618::os::create_dir_all;
using platform_v618::os::read_file;
using platform_v618::os::write_file_atomic;

namespace {

class FileIo : public ::testing::Test {
 protected:
  // The process id keeps concurrent runs apart. Parameterized test names contain '/', which is
  // replaced so the name stays a single path component. A leftover folder from an earlier run is
  // removed first.
  void SetUp() override {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '_');
    dir_ = fs::temp_directory_path() / ("tarnex_file_io_" + std::to_string(::getpid()) + "_" + name);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // Searchable by the ordinary user some tests switch to.
    fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  }
  // File systems are unmounted in reverse order of mounting. Every real folder then regains owner
  // permissions so remove_all can descend into folders a test made read-only. Symbolic links are
  // skipped, so that following them cannot change permissions outside dir_. The error_code
  // overloads keep teardown from throwing.
  void TearDown() override {
    for (auto it = mounts_.rbegin(); it != mounts_.rend(); ++it)
      std::system(("umount '" + it->string() + "'").c_str());
    // Folders made read-only by a test must open again before removal.
    std::error_code ec;
    for (auto& e : fs::recursive_directory_iterator(dir_, ec))
      if (e.is_directory() && !e.is_symlink()) fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir_, ec);
  }

  // Reads every byte in binary mode. A file that cannot be opened reads as an empty string.
  static std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // The span views the string's bytes without copying and is valid only while the string lives.
  // Each call here uses it within the same statement, or with a local that outlives the write.
  static std::span<const std::uint8_t> as_bytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
  }
  // Nothing but the expected names: no temporary file left behind.
  std::size_t entry_count() const {
    // Counts only the entries directly inside dir_, not recursively.
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
  }

  fs::path dir_;
  std::vector<fs::path> mounts_;
};

// Error messages carry the system text and errno value but no path.
TEST_F(FileIo, ReadErrorsNameNoPath) {
  auto missing = read_file(dir_ / "missing.jpg");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "No such file or directory (os error 2)");
  auto folder = read_file(dir_);
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().message, "Is a directory (os error 21)");
}

// Byte i is i*7 truncated to char. Because 7 is odd, all 256 values occur, including NUL, so the
// read must return the bytes exactly. An empty file reads as an empty result, not an error.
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

// An empty path succeeds. An existing folder succeeds again. A path passing through a plain file
// fails with ENOTDIR.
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

// The second write replaces the file but keeps the 0640 mode set between the writes. dir_ holds
// only the one file afterwards.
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

// The link's relative target is resolved from the link's own folder. The file it names gets the
// new bytes, while the link itself stays a symbolic link.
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
  // The only entry left is the folder itself.
  EXPECT_EQ(entry_count(), 1u);
  // A missing folder: nothing can be created.
  auto missing = write_file_atomic(dir_ / "no" / "such" / "a.png", as_bytes("x"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "No such file or directory (os error 2)");
}

// Writes that must keep what the target is: each row makes a target, writes
// it as some user, and says what the write must have done to it.

constexpr uid_t kNobody = 65534;

// Who performs the write in a table row.
enum class As {
  self,
  ordinary_user,  // when the tests run as root: uid and gid 65534 in a child process
  root,
};

// Checked by inode: replaced requires a new inode, while in_place and nothing require the old one.
enum class Done {
  replaced,  // a new file under the old name
  in_place,  // the same file, new bytes
  nothing,   // the write failed and the old file is whole
};

struct Target {
  fs::path write;                // the path handed to the write
  std::vector<fs::path> names;   // every name of the file, which must show the result
};

class WriteTable;

// One row: name, which becomes the test's suffix; who writes; whether preparing the target needs
// root; how to build it; the expected outcome; and the expected error message, which is empty on
// success. new_size is the length of the new content: 3 bytes unless a row needs more, as the full
// file system row does.
struct WriteCase {
  const char* name;
  As as;
  bool root_to_prepare;
  std::function<Target(WriteTable&)> make;
  Done done;
  std::string error;
  std::size_t new_size = 3;
};

// gtest calls PrintTo to show a parameter, so rows print as their name instead of raw bytes, which
// would include the std::function.
void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

class WriteTable : public FileIo, public ::testing::WithParamInterface<WriteCase> {
 public:
  // The user an ordinary write runs as, and who owns what it must be able to write.
  uid_t user() const { return ::geteuid() == 0 ? kNobody : ::geteuid(); }
  // Under root this is 65534, matching the child that write_as forks. Otherwise it is the current
  // effective group.
  gid_t group() const { return ::geteuid() == 0 ? kNobody : ::getegid(); }

  // Creates dir_/name. With the_users set, the folder is first given to user() and group() so an
  // ordinary-user write can create files in it. The mode is applied after that.
  fs::path folder(const char* name, mode_t mode = 0755, bool the_users = false) {
    const fs::path p = dir_ / name;
    fs::create_directories(p);
    if (the_users && ::chown(p.c_str(), user(), group()) != 0) ADD_FAILURE() << "chown " << p;
    ::chmod(p.c_str(), mode);
    return p;
  }
  // Writes kOld. The owner is changed only when it differs from the current process, so non-root
  // runs need no chown. The mode is set last.
  fs::path file(const fs::path& p, mode_t mode, uid_t uid, gid_t gid) {
    std::ofstream(p, std::ios::binary) << kOld;
    if ((uid != ::geteuid() || gid != ::getegid()) && ::chown(p.c_str(), uid, gid) != 0)
      ADD_FAILURE() << "chown " << p;
    ::chmod(p.c_str(), mode);
    return p;
  }
  // A 64 KiB file system of our own; mounting needs root, as CI has.
  std::optional<fs::path> small_file_system() {
    // Returns none when mount fails, which makes the row skip. A mounted path is recorded so
    // TearDown unmounts it before removing dir_.
    const fs::path p = folder("small");
    const std::string cmd = "mount -t tmpfs -o size=64k tmpfs '" + p.string() + "' 2>/dev/null";
    if (std::system(cmd.c_str()) != 0) return std::nullopt;
    mounts_.push_back(p);
    return p;
  }

  // kOld is longer than the 3-byte new content. An in-place write that did not shrink the file
  // would leave old bytes behind and fail the content check.
  static constexpr std::string_view kOld = "old bytes, more of them than the new";

 protected:
  // The write's error message, empty on success; none when the user cannot be switched to.
  std::optional<std::string> write_as(As as, const fs::path& path, std::span<const std::uint8_t> bytes) {
    // The write happens in this process unless an ordinary user is asked for while running as
    // root. In that case a forked child drops supplementary groups, then group, then user. setuid
    // comes last because afterwards the child could no longer change its group. Exit code 77 marks
    // a failed switch. Any nonzero exit makes write_as return none, and the row is skipped.
    if (as != As::ordinary_user || ::geteuid() != 0) {
      auto r = write_file_atomic(path, bytes);
      return r ? std::string() : r.error().message;
    }
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return std::nullopt;
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(pipe_fds[0]);
      if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(77);
      auto r = write_file_atomic(path, bytes);
      const std::string message = r ? "" : r.error().message;
      // On success an empty message is sent, so the parent reads "" and compares it with an empty
      // expected error.
      if (::write(pipe_fds[1], message.data(), message.size()) < 0) ::_exit(2);
      ::_exit(0);
    }
    ::close(pipe_fds[1]);
    std::string message;
    char buf[256];
    // Reads until the child's write end is closed by its exit, appending whatever arrives.
    for (ssize_t n; (n = ::read(pipe_fds[0], buf, sizeof buf)) > 0;) message.append(buf, static_cast<std::size_t>(n));
    ::close(pipe_fds[0]);
    int status = 0;
    // A failed fork gives a negative pid. Its pipe had no writer, so the read loop ended at once,
    // and the check here returns none.
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
      return std::nullopt;
    return message;
  }
};

// Rows needing root are skipped when not root. The target is built; an empty names list means it
// could not be made here. The first name's stat and its folder's entry count are recorded. Then
// the new bytes are written and the message, content, inode, mode, owner, group, link count and
// entry count are checked.
TEST_P(WriteTable, KeepsWhatTheTargetIs) {
  const WriteCase& c = GetParam();
  const bool root = ::geteuid() == 0;
  if ((c.as == As::root || c.root_to_prepare) && !root) GTEST_SKIP() << "needs root";
  const Target t = c.make(*this);
  if (t.names.empty()) GTEST_SKIP() << "cannot make this target here";
  const fs::path& file = t.names.front();
  struct stat before;
  ASSERT_EQ(::stat(file.c_str(), &before), 0);
  const auto entries_before = std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator());

  // The new content is c.new_size bytes of 'n', for example "nnn" for most rows.
  const std::string fresh(c.new_size, 'n');
  const auto message = write_as(c.as, t.write, as_bytes(fresh));
  if (!message) GTEST_SKIP() << "cannot switch to uid and gid " << kNobody;
  EXPECT_EQ(*message, c.error);

  struct stat after;
  ASSERT_EQ(::stat(file.c_str(), &after), 0);
  for (const auto& name : t.names) {
    // Every name must show the result: both names for hard links, kOld when nothing was to change,
    // otherwise the new bytes.
    EXPECT_EQ(slurp(name), c.done == Done::nothing ? std::string(kOld) : fresh) << name;
  }
  if (c.done == Done::replaced) {
    EXPECT_NE(after.st_ino, before.st_ino) << "not replaced";
  } else {
    EXPECT_EQ(after.st_ino, before.st_ino) << "not the same file";
  }
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
  EXPECT_EQ(after.st_nlink, before.st_nlink);
  // In the symbolic-link row the written path differs from the file and must still be a link
  // afterwards.
  if (t.write != file) {
    EXPECT_TRUE(fs::is_symlink(t.write));
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), entries_before)
      << "a temporary file stayed";
}

const WriteCase kWriteCases[] = {
    {"plain_file", As::self, false,
     [](WriteTable& w) {
       const fs::path f = w.file(w.folder("w") / "a.png", 0640, ::geteuid(), ::getegid());
       return Target{f, {f}};
     },
     Done::replaced, ""},
    {"read_only_file_as_ordinary_user", As::ordinary_user, false,
     [](WriteTable& w) {
       // The file is read-only but owned by the ordinary user, in a folder that user owns. The
       // write must fail with Permission denied and leave the file untouched.
       const fs::path f = w.file(w.folder("w", 0755, true) / "a.png", 0444, w.user(), w.group());
       return Target{f, {f}};
     },
     Done::nothing, "Permission denied (os error 13)"},
    {"read_only_file_as_root", As::root, false,
     [](WriteTable& w) {
       // Root may write a 0444 file owned by root. It gets a new inode that keeps mode 0444 and
       // root ownership.
       const fs::path f = w.file(w.folder("w") / "a.png", 0444, 0, 0);
       return Target{f, {f}};
     },
     Done::replaced, ""},
    {"writable_file_in_read_only_folder", As::ordinary_user, false,
     [](WriteTable& w) {
       // The folder is made 0555 only after the file exists, so no file can be created beside it.
       // The write must happen in place, with the same inode.
       const fs::path d = w.folder("w", 0755, true);
       const fs::path f = w.file(d / "a.png", 0644, w.user(), w.group());
       ::chmod(d.c_str(), 0555);
       return Target{f, {f}};
     },
     Done::in_place, ""},
    {"file_with_two_hard_links", As::self, false,
     [](WriteTable& w) {
       // Two names for one file. Writing in place keeps the link count at 2, and both names show
       // the new bytes.
       const fs::path d = w.folder("w");
       const fs::path f = w.file(d / "a.png", 0644, ::geteuid(), ::getegid());
       fs::create_hard_link(f, d / "b.png");
       return Target{f, {f, d / "b.png"}};
     },
     Done::in_place, ""},
    {"another_users_file_as_root", As::root, false,
     [](WriteTable& w) {
       // Root replacing a file owned by 65534 must give the new inode that same owner and group.
       const fs::path f = w.file(w.folder("w") / "a.png", 0640, kNobody, kNobody);
       return Target{f, {f}};
     },
     Done::replaced, ""},
    {"group_the_writer_cannot_give", As::ordinary_user, true,
     [](WriteTable& w) {
       // The user's own file in a group it is not in (root's): a replacement
       // could not be given that group.
       const fs::path f = w.file(w.folder("w", 0755, true) / "a.png", 0664, w.user(), 0);
       return Target{f, {f}};
     },
     Done::in_place, ""},
    {"symbolic_link", As::self, false,
     [](WriteTable& w) {
       // The link in w points to ../real/a.png. That file is replaced, with a new inode, while the
       // link remains.
       const fs::path f = w.file(w.folder("real") / "a.png", 0644, ::geteuid(), ::getegid());
       const fs::path link = w.folder("w") / "link.png";
       fs::create_symlink("../real/a.png", link);
       return Target{link, {f}};
     },
     Done::replaced, ""},
    {"full_file_system", As::root, false,
     [](WriteTable& w) {
       // On a 64 KiB tmpfs, 200,000 new bytes cannot fit. The write must fail with ENOSPC,
       // keep.jpg must keep kOld, and no entry may be added.
       const auto small = w.small_file_system();
       if (!small) return Target{};
       const fs::path f = w.file(*small / "keep.jpg", 0644, ::geteuid(), ::getegid());
       return Target{f, {f}};
     },
     Done::nothing, "No space left on device (os error 28)", 200'000},
};

// Test names end in the row name, for example Targets/WriteTable.KeepsWhatTheTargetIs/plain_file.
INSTANTIATE_TEST_SUITE_P(Targets, WriteTable, ::testing::ValuesIn(kWriteCases),
                         [](const auto& row) { return std::string(row.param.name); });

// Under umask 027 a plain create with 0666 gives 0640. The replacement must match that and be
// owned by the effective user. The umask is restored before any assertion can return early.
TEST_F(FileIo, NewFileGetsWhatAPlainCreateGives) {
  const mode_t mask = ::umask(027);
  const auto r = write_file_atomic(dir_ / "new.png", as_bytes("x"));
  ::umask(mask);
  ASSERT_TRUE(r);
  struct stat st;
  ASSERT_EQ(::stat((dir_ / "new.png").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(st.st_uid, ::geteuid());
}

// Names of 240, 241, 255 and 256 bytes. 255 is the usual longest file name, so up to that length
// creating and replacing must both succeed, including whatever temporary file the write makes. A
// 256-byte name fails with ENAMETOOLONG and leaves no entry.
TEST_F(FileIo, LongestNamesFitTheirTemporaryFile) {
  struct Case {
    std::size_t length;
    std::string error;
  };
  const Case cases[] = {{240, ""}, {241, ""}, {255, ""}, {256, "File name too long (os error 36)"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    // The length counts ".png", so 256 gives 252 'a' characters followed by ".png".
    const std::string name = std::string(c.length - 4, 'a') + ".png";
    const fs::path out = dir_ / name;
    const auto created = write_file_atomic(out, as_bytes("first"));
    const auto replaced = write_file_atomic(out, as_bytes("second"));
    if (c.error.empty()) {
      ASSERT_TRUE(created) << created.error().message;
      ASSERT_TRUE(replaced) << replaced.error().message;
      EXPECT_EQ(slurp(out), "second");
      EXPECT_EQ(entry_count(), 1u);
      fs::remove(out);
    } else {
      ASSERT_FALSE(created);
      EXPECT_EQ(created.error().message, c.error);
      EXPECT_EQ(entry_count(), 0u);
    }
  }
}

// Judging by the row names, a WriteTarget is given as whether the target exists, an optional
// refusal, and a link count. A new file is replaced and may not fall back to in place. A writable
// single-link file is replaced but may fall back. Two links force in place. Any refusal is
// returned as the error, whatever the link count.
TEST(ChooseWriteWay, RefusesSplitsOrReplaces) {
  using platform_v618::Error;
  using platform_v618::os::detail::choose_write_way;
  using platform_v618::os::detail::may_write_in_place_instead;
  using platform_v618::os::detail::WriteTarget;
  using platform_v618::os::detail::WriteWay;
  const Error denied("Permission denied (os error 13)");
  struct Case {
    const char* what;
    WriteTarget target;
    std::optional<WriteWay> way;  // none: refused with the target's refusal
    bool in_place_instead;
  };
  const Case cases[] = {
      {"new file", {false, std::nullopt, 1}, WriteWay::replace, false},
      {"writable file", {true, std::nullopt, 1}, WriteWay::replace, true},
      {"second hard link", {true, std::nullopt, 2}, WriteWay::in_place, true},
      {"not writable", {true, denied, 1}, std::nullopt, false},
      {"not writable, two links", {true, denied, 2}, std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto way = choose_write_way(c.target);
    if (c.way) {
      ASSERT_TRUE(way);
      EXPECT_EQ(*way, *c.way);
    } else {
      ASSERT_FALSE(way);
      EXPECT_EQ(way.error(), denied);
    }
    EXPECT_EQ(may_write_in_place_instead(c.target), c.in_place_instead);
  }
}

}  // namespace
