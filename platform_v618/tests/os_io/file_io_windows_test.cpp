// How whole-file writes treat what is already at the target on Windows.
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>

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
  const std::size_t entries_before =
      static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));

  const auto written = write_file_atomic(target, {reinterpret_cast<const std::uint8_t*>(kNew.data()), kNew.size()});

  if (c.refused) {
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().message, os_error(*c.refused).message);
  } else {
    ASSERT_TRUE(written) << written.error().message;
    EXPECT_EQ(slurp(target), kNew);
  }
  // No temporary file is left behind, whatever happened.
  const std::size_t entries_after =
      static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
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
