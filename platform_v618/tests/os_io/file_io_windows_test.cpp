// Files on Windows: whole-file reads, folders made with their parents, folder
// listings and file types, and how whole-file writes treat what is already at
// the target.
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "os/dir.h"
#include "os/error.h"
#include "os/file_io.h"

namespace fs = std::filesystem;
using platform_v618::os_error;
using platform_v618::os::write_file_atomic;

namespace {

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void spit(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

DWORD attributes_of(const fs::path& p) { return ::GetFileAttributesW(p.c_str()); }

// The names the file has; 0 when it cannot be asked.
DWORD link_count(const fs::path& p) {
  const HANDLE h = ::CreateFileW(p.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 0;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool ok = ::GetFileInformationByHandle(h, &info) != 0;
  ::CloseHandle(h);
  return ok ? info.nNumberOfLinks : 0;
}

struct Case {
  const char* name;
  /// Makes what stands at the target before the write; returns the target.
  std::function<fs::path(const fs::path& dir)> arrange;
  /// The Windows code the write fails with, if it must fail.
  std::optional<int> refused;
  /// What must hold afterwards, besides the target's content.
  std::function<void(const fs::path& dir, const fs::path& target)> check;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// The entries of `dir`, without the backup that Wine's ReplaceFileW makes
// (GetTempFileNameW, prefix "rf") and leaves behind when it fails.
std::size_t entries_of(const fs::path& dir) {
  std::size_t n = 0;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::wstring name = e.path().filename().native();
    n += !(name.starts_with(L"rf") && name.ends_with(L".tmp"));
  }
  return n;
}

// A handle a case keeps open on its target until its check.
HANDLE held = INVALID_HANDLE_VALUE;

const std::string kOld = "old bytes, longer than the new ones";
const std::string kNew = "new bytes";

class WriteRules : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("tarnex_write_rules_" + std::to_string(::GetCurrentProcessId()) + "_" + GetParam().name);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    fs::current_path(fs::temp_directory_path());
    // Read-only files must open again before removal.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir_, ec)) ::SetFileAttributesW(e.path().c_str(), FILE_ATTRIBUTE_NORMAL);
    fs::remove_all(dir_, ec);
  }
  fs::path dir_;
};

}  // namespace

TEST_P(WriteRules, TargetEndsAsItMust) {
  const Case& c = GetParam();
  const fs::path target = c.arrange(dir_);
  const bool existed = fs::exists(target);
  const std::size_t entries_before = entries_of(dir_);

  const auto written = write_file_atomic(target, {reinterpret_cast<const std::uint8_t*>(kNew.data()), kNew.size()});

  if (c.refused) {
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().message, os_error(*c.refused).message);
  } else {
    ASSERT_TRUE(written) << written.error().message;
    EXPECT_EQ(slurp(target), kNew);
  }
  // No temporary file is left behind, whatever happened.
  const std::size_t entries_after = entries_of(dir_);
  EXPECT_EQ(entries_after, entries_before + (existed || c.refused ? 0 : 1));
  if (c.check) c.check(dir_, target);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Targets, WriteRules, ::testing::Values(
    Case{"New", [](const fs::path& dir) { return dir / "new.png"; }, std::nullopt, nullptr},
    Case{"Plain", [](const fs::path& dir) { spit(dir / "plain.png", kOld); return dir / "plain.png"; },
         std::nullopt, nullptr},
    // Wine running as root would open it for writing: the attribute itself must refuse it.
    Case{"ReadOnlyIsRefusedAndUnchanged",
         [](const fs::path& dir) {
           spit(dir / "locked.png", kOld);
           ::SetFileAttributesW((dir / "locked.png").c_str(), FILE_ATTRIBUTE_READONLY);
           return dir / "locked.png";
         },
         ERROR_ACCESS_DENIED,
         [](const fs::path&, const fs::path& target) {
           EXPECT_EQ(slurp(target), kOld);
           EXPECT_NE(attributes_of(target) & FILE_ATTRIBUTE_READONLY, 0u);
         }},
    Case{"FolderIsRefused",
         [](const fs::path& dir) { fs::create_directory(dir / "folder.png"); return dir / "folder.png"; },
         ERROR_ACCESS_DENIED,
         [](const fs::path&, const fs::path& target) { EXPECT_TRUE(fs::is_directory(target)); }},
    // A replacement would leave the other name with the old bytes.
    Case{"HardLinkedIsWrittenInPlace",
         [](const fs::path& dir) {
           spit(dir / "first.png", kOld);
           EXPECT_TRUE(::CreateHardLinkW((dir / "second.png").c_str(), (dir / "first.png").c_str(), nullptr));
           return dir / "first.png";
         },
         std::nullopt,
         [](const fs::path& dir, const fs::path&) {
           EXPECT_EQ(slurp(dir / "second.png"), kNew);
           EXPECT_EQ(link_count(dir / "first.png"), 2u);
         }},
    Case{"AttributesAreKept",
         [](const fs::path& dir) {
           spit(dir / "hidden.png", kOld);
           const DWORD wanted = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
           EXPECT_TRUE(::SetFileAttributesW((dir / "hidden.png").c_str(), wanted));
           EXPECT_EQ(attributes_of(dir / "hidden.png") & wanted, wanted);
           return dir / "hidden.png";
         },
         std::nullopt,
         [](const fs::path&, const fs::path& target) {
           const DWORD wanted = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
           EXPECT_EQ(attributes_of(target) & wanted, wanted);
         }},
    // The replacement is made and cannot be put in place: it is removed again.
    Case{"HeldWithoutDeleteSharingIsRefusedAndUnchanged",
         [](const fs::path& dir) {
           spit(dir / "held.png", kOld);
           held = ::CreateFileW((dir / "held.png").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
           EXPECT_NE(held, INVALID_HANDLE_VALUE);
           return dir / "held.png";
         },
         ERROR_SHARING_VIOLATION,
         [](const fs::path&, const fs::path& target) {
           ::CloseHandle(std::exchange(held, INVALID_HANDLE_VALUE));
           EXPECT_EQ(slurp(target), kOld);
         }},
    // A name without a folder is in the current one, as when a photo overwrites itself.
    Case{"NameWithoutFolder",
         [](const fs::path& dir) {
           spit(dir / "here.png", kOld);
           fs::current_path(dir);
           return fs::path("here.png");
         },
         std::nullopt, nullptr},
    // The temporary name is cut so that it fits wherever the name does.
    Case{"LongestName",
         [](const fs::path& dir) {
           const fs::path target = dir / (std::wstring(251, L'n') + L".png");
           spit(target, kOld);
           return target;
         },
         std::nullopt, nullptr}),
    [](const auto& param_info) { return std::string(param_info.param.name); });
// clang-format on

namespace {

class WindowsFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::temp_directory_path() / ("tarnex_files_" + std::to_string(::GetCurrentProcessId()) + "_" + info->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  fs::path dir_;
};

// The names FindFirstFileW and FindNextFileW give, in their order, without ".", "..".
std::vector<std::wstring> system_listing(const fs::path& folder) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW data{};
  const HANDLE find = ::FindFirstFileW((folder.native() + L"\\*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = data.cFileName;
    if (name != L"." && name != L"..") names.push_back(name);
  } while (::FindNextFileW(find, &data));
  ::FindClose(find);
  return names;
}

}  // namespace

TEST_F(WindowsFiles, ReadsTheWholeFile) {
  // Empty, one byte, the size at which a read without a size hint grows, and several MiB.
  for (std::size_t size : {std::size_t(0), std::size_t(1), std::size_t(1) << 16, (std::size_t(3) << 20) + 7}) {
    SCOPED_TRACE(size);
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131) ^ (i >> 9));
    spit(dir_ / "photo.png", bytes);
    const auto read = platform_v618::os::read_file(dir_ / "photo.png");
    ASSERT_TRUE(read) << read.error().message;
    EXPECT_EQ(std::string(read->begin(), read->end()), bytes);
  }
}

TEST_F(WindowsFiles, ReadsAFileAnotherHandleIsWriting) {
  const fs::path path = dir_ / "busy.jpg";
  const HANDLE writer = ::CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  ASSERT_TRUE(::WriteFile(writer, "abc", 3, &written, nullptr));
  const auto read = platform_v618::os::read_file(path);
  ::CloseHandle(writer);
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(std::string(read->begin(), read->end()), "abc");
}

TEST_F(WindowsFiles, ReadErrorsAreTheSystemsCodes) {
  fs::create_directory(dir_ / "folder.jpg");
  struct Case {
    fs::path path;
    int code;
  };
  const Case cases[] = {
      {dir_ / "missing.jpg", ERROR_FILE_NOT_FOUND},
      {dir_ / "missing" / "a.jpg", ERROR_PATH_NOT_FOUND},
      {dir_ / "folder.jpg", ERROR_ACCESS_DENIED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.string());
    const auto read = platform_v618::os::read_file(c.path);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().message, os_error(c.code).message);
  }
}

TEST_F(WindowsFiles, CreatesFoldersWithTheirParents) {
  spit(dir_ / "file.txt", "x");
  fs::create_directory(dir_ / "there");
  struct Case {
    fs::path path;
    std::optional<int> code;
  };
  const Case cases[] = {
      {dir_ / "a" / "b" / "c", std::nullopt},
      {dir_.native() + L"/d/e/f", std::nullopt},  // either separator
      {dir_.native() + L"\\g/h\\", std::nullopt},  // a trailing separator
      {dir_ / "there", std::nullopt},             // an existing folder is no error
      {dir_ / "there" / "new", std::nullopt},
      {dir_ / "file.txt", ERROR_ALREADY_EXISTS},
      {dir_ / "file.txt" / "below" / "deeper", ERROR_ALREADY_EXISTS},  // the file in the way is the error
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.string());
    const auto made = platform_v618::os::create_dir_all(c.path);
    if (c.code) {
      ASSERT_FALSE(made);
      EXPECT_EQ(made.error().message, os_error(*c.code).message);
    } else {
      ASSERT_TRUE(made) << made.error().message;
      EXPECT_TRUE(fs::is_directory(c.path));
    }
  }
  EXPECT_TRUE(fs::is_regular_file(dir_ / "file.txt"));
  // The empty path is the current folder: nothing to make.
  EXPECT_TRUE(platform_v618::os::create_dir_all(fs::path()));
}

TEST_F(WindowsFiles, ListsEveryEntryInTheSystemsOrder) {
  for (const wchar_t* name : {L"b.jpg", L"a.png", L"C.TIFF", L"notes.txt", L"\u00e9t\u00e9.webp", L"\u5199\u771f.bmp", L"z"})
    spit(dir_ / name, "x");
  fs::create_directory(dir_ / "sub.png");
  ::SetFileAttributesW((dir_ / "z").c_str(), FILE_ATTRIBUTE_HIDDEN);

  for (const std::wstring& folder : {dir_.native(), dir_.native() + L"\\", dir_.native() + L"/"}) {
    SCOPED_TRACE(fs::path(folder).string());
    auto listing = platform_v618::os::read_directory(folder);
    ASSERT_TRUE(listing) << listing.error().message;
    std::vector<std::wstring> names;
    while (auto entry = listing->next()) {
      ASSERT_TRUE(*entry) << (*entry).error().message;
      // Joined with one separator, the folder's text unchanged.
      const bool ends_in_separator = folder.back() == L'\\' || folder.back() == L'/';
      EXPECT_EQ((*entry)->path.native(), folder + (ends_in_separator ? L"" : L"\\") + (*entry)->file_name.native());
      names.push_back((*entry)->file_name.native());
    }
    EXPECT_EQ(names, system_listing(dir_));
    EXPECT_EQ(names.size(), 8u);
    EXPECT_FALSE(listing->next().has_value());  // stays at the end
  }
}

TEST_F(WindowsFiles, ListingFailures) {
  fs::create_directory(dir_ / "empty");
  auto empty = platform_v618::os::read_directory(dir_ / "empty");
  ASSERT_TRUE(empty) << empty.error().message;
  EXPECT_FALSE(empty->next().has_value());

  spit(dir_ / "file.jpg", "x");
  // What the system answers for a file where a folder should be (Wine and Windows differ).
  WIN32_FIND_DATAW data{};
  ASSERT_EQ(::FindFirstFileW((dir_ / "file.jpg" / "*").c_str(), &data), INVALID_HANDLE_VALUE);
  const int file_code = static_cast<int>(::GetLastError());
  struct Case {
    fs::path path;
    int code;
  };
  const Case cases[] = {
      {fs::path(), ERROR_PATH_NOT_FOUND},
      {dir_ / "missing", ERROR_PATH_NOT_FOUND},
      {dir_ / "file.jpg", file_code},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.string());
    auto listing = platform_v618::os::read_directory(c.path);
    ASSERT_FALSE(listing);
    EXPECT_EQ(listing.error().message, os_error(c.code).message);
  }
}

// Symbolic links cannot be made under Wine 8 (CreateSymbolicLinkW does nothing,
// reparse points are not supported): the cases here are the plain kinds.
TEST_F(WindowsFiles, RegularFilesAndExistence) {
  const fs::path file = dir_ / "a.jpg";
  spit(file, "x");
  spit(dir_ / "hidden.jpg", "x");
  ::SetFileAttributesW((dir_ / "hidden.jpg").c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
  spit(dir_ / "locked.jpg", "x");
  ::SetFileAttributesW((dir_ / "locked.jpg").c_str(), FILE_ATTRIBUTE_READONLY);
  fs::create_directory(dir_ / "z.png");
  struct Case {
    fs::path path;
    bool regular;
    bool exists;
  };
  const Case cases[] = {
      {file, true, true},
      {dir_.native() + L"/a.jpg", true, true},
      {dir_ / "hidden.jpg", true, true},
      {dir_ / "locked.jpg", true, true},
      {dir_ / "z.png", false, true},
      {dir_ / "missing.jpg", false, false},
      {file / "below", false, false},
      {fs::path(), false, false},
      {fs::path(file.native() + std::wstring(L"\0x", 2)), false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.string());
    EXPECT_EQ(platform_v618::os::is_regular_file(c.path), c.regular);
    EXPECT_EQ(platform_v618::os::metadata_exists(c.path), c.exists);
  }
  ::SetFileAttributesW((dir_ / "locked.jpg").c_str(), FILE_ATTRIBUTE_NORMAL);
}
