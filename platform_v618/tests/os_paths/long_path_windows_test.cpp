// The form of a path the Win32 calls receive, with the system's own full paths:
// relative paths resolved against the current folder, "/" made "\", "." and
// ".." resolved, only what is long prefixed.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "os/win_files.h"

namespace platform_v618::os::detail {
namespace {

namespace fs = std::filesystem;

std::wstring x(std::size_t n) { return std::wstring(n, L'x'); }

class Win32PathForm : public ::testing::Test {
 protected:
  void SetUp() override {
    old_cwd_ = fs::current_path();
    fs::current_path(fs::temp_directory_path());
    cwd_ = fs::current_path().native();
    if (cwd_.ends_with(L'\\')) cwd_.pop_back();
  }
  void TearDown() override { fs::current_path(old_cwd_); }
  fs::path old_cwd_;
  std::wstring cwd_;  // without a trailing backslash
};

TEST_F(Win32PathForm, LongPathsAreMadeFullAndVerbatim) {
  ASSERT_LT(cwd_.size() + 1, 247u) << "the current folder leaves no room for the threshold rows";
  const std::wstring drive = cwd_.substr(0, 2);
  const std::size_t under = 247 - cwd_.size() - 1;  // a name whose full form is one under the threshold
  struct Case {
    const char* what;
    std::wstring given;
    std::wstring expected;
  };
  const Case cases[] = {
      {"short relative", L"a.png", L"a.png"},
      {"relative", x(300), L"\\\\?\\" + cwd_ + L"\\" + x(300)},
      {"relative, full form one under", x(under), x(under)},
      {"relative, full form at the threshold", x(under + 1), L"\\\\?\\" + cwd_ + L"\\" + x(under + 1)},
      {"relative, full form one over", x(under + 2), L"\\\\?\\" + cwd_ + L"\\" + x(under + 2)},
      {"absolute", L"C:\\" + x(300), L"\\\\?\\C:\\" + x(300)},
      {"drive-relative", drive + x(260), L"\\\\?\\" + cwd_ + L"\\" + x(260)},
      {"forward slashes", L"C:/" + x(260) + L"/a.png", L"\\\\?\\C:\\" + x(260) + L"\\a.png"},
      {"dot and dot-dot", L"C:\\a\\.\\..\\" + x(260), L"\\\\?\\C:\\" + x(260)},
      {"UNC", L"\\\\server\\share\\" + x(260), L"\\\\?\\UNC\\server\\share\\" + x(260)},
      {"UNC with forward slashes", L"//server/share/" + x(260), L"\\\\?\\UNC\\server\\share\\" + x(260)},
      // Wine's GetFullPathNameW would resolve this "..": it never sees the path.
      {"verbatim", L"\\\\?\\C:\\" + x(260) + L"\\..\\b", L"\\\\?\\C:\\" + x(260) + L"\\..\\b"},
      {"device", L"\\\\.\\C:\\" + x(260), L"\\\\.\\C:\\" + x(260)},
      {"object manager", L"\\??\\C:\\" + x(260), L"\\??\\C:\\" + x(260)},
      {"empty", L"", L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(win32_path(fs::path(c.given)), c.expected);
  }
}

// ReplaceFileW is given full paths, long or short.
TEST_F(Win32PathForm, FullPathsAreFullEvenWhenShort) {
  EXPECT_EQ(win32_full_path(fs::path(L"a.png")), cwd_ + L"\\a.png");
  EXPECT_EQ(win32_full_path(fs::path(L"sub/../a.png")), cwd_ + L"\\a.png");
  EXPECT_EQ(win32_full_path(fs::path(x(300))), L"\\\\?\\" + cwd_ + L"\\" + x(300));
  EXPECT_EQ(win32_full_path(fs::path(L"\\\\?\\C:\\" + x(10))), L"\\\\?\\C:\\" + x(10));
}

}  // namespace
}  // namespace platform_v618::os::detail
