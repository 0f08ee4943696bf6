// Libraries loaded from the executable's folder: found, missing, not a library, and a
// missing export.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "os/fs_ops.h"
#include "os/library.h"

namespace platform_v618::os {
namespace {

namespace fs = std::filesystem;

// The test executables' folder, resolved by the standard library, as UTF-8.
std::string executable_folder() {
  const std::u8string folder = fs::absolute(fs::path(TARNEX_BINARY_DIR)).make_preferred().u8string();
  return std::string(folder.begin(), folder.end());
}

// Every test executable has onnxruntime.dll beside it, as the program does.
TEST(LibraryBesideExecutable, GivesTheExportOrTheSystemsError) {
  auto found = library_symbol_beside_executable(L"onnxruntime.dll", "OrtGetApiBase");
  ASSERT_TRUE(found) << found.error().message;
  EXPECT_NE(*found, nullptr);

  auto missing = library_symbol_beside_executable(L"tarnex-no-such-library.dll", "OrtGetApiBase");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().message.ends_with(" (os error 126)")) << missing.error().message;
  EXPECT_TRUE(missing.error().missing);
  EXPECT_EQ(missing.error().folder, executable_folder());

  auto no_export = library_symbol_beside_executable(L"onnxruntime.dll", "NoSuchExport");
  ASSERT_FALSE(no_export);
  EXPECT_TRUE(no_export.error().message.ends_with(" (os error 127)")) << no_export.error().message;
  EXPECT_FALSE(no_export.error().missing);
}

// A file that is there but does not load is not missing: the system's error says why.
TEST(LibraryBesideExecutable, AFileThatIsNoLibraryIsNotMissing) {
  const fs::path fake = fs::path(TARNEX_BINARY_DIR) / "tarnex-not-a-library.dll";
  { std::ofstream(fake) << "not a library\n"; }
  ASSERT_TRUE(fs::exists(fake));
  auto loaded = library_symbol_beside_executable(L"tarnex-not-a-library.dll", "OrtGetApiBase");
  std::error_code ec;
  fs::remove(fake, ec);
  ASSERT_FALSE(loaded);
  EXPECT_FALSE(loaded.error().missing) << loaded.error().message;
  EXPECT_TRUE(loaded.error().message.ends_with(" (os error 193)")) << loaded.error().message;
  EXPECT_EQ(loaded.error().folder, executable_folder());
}

// Only the executable's folder is searched: a library in the current folder, where
// a photograph's folder could plant one, is never taken, and counts as missing.
TEST(LibraryBesideExecutable, NeverTakesOneFromTheCurrentFolder) {
  auto made = make_temp_dir("tarnex_library_");
  ASSERT_TRUE(made) << made.error().message;
  const fs::path old_current = fs::current_path();
  fs::copy_file(fs::path(TARNEX_BINARY_DIR) / "onnxruntime.dll", *made / "tarnex-planted.dll");
  fs::current_path(*made);
  auto planted = library_symbol_beside_executable(L"tarnex-planted.dll", "OrtGetApiBase");
  fs::current_path(old_current);
  std::error_code ec;
  fs::remove_all(*made, ec);
  ASSERT_FALSE(planted);
  EXPECT_TRUE(planted.error().message.ends_with(" (os error 126)")) << planted.error().message;
  EXPECT_TRUE(planted.error().missing);
}

// The folder a message names, from the paths GetModuleFileNameW can give: one started
// by a "\\?\" path gets its own path in that form.
TEST(LibraryBesideExecutable, FolderAsTheUserWouldTypeIt) {
  struct Case {
    const wchar_t* executable;
    const wchar_t* folder;
  };
  const Case cases[] = {
      {L"C:\\Tools\\tarnex\\tarnex.exe", L"C:\\Tools\\tarnex"},
      {L"C:\\tarnex.exe", L"C:\\"},
      {L"\\\\?\\C:\\Tools\\tarnex\\tarnex.exe", L"C:\\Tools\\tarnex"},
      {L"\\\\?\\C:\\tarnex.exe", L"C:\\"},
      {L"\\\\?\\UNC\\server\\share\\tools\\tarnex.exe", L"\\\\server\\share\\tools"},
      {L"\\\\?\\UNC\\server\\share\\tarnex.exe", L"\\\\server\\share"},
      {L"\\\\server\\share\\tarnex.exe", L"\\\\server\\share"},
      {L"Z:\\work\\Mes outils \u00e9\\tarnex.exe", L"Z:\\work\\Mes outils \u00e9"},
      // A "\\?\" path to no drive letter has no plain form.
      {L"\\\\?\\Volume{0a1b}\\tools\\tarnex.exe", L"\\\\?\\Volume{0a1b}\\tools"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::wstring(c.executable)));
    EXPECT_EQ(detail::folder_as_typed(c.executable), c.folder);
  }
}

}  // namespace
}  // namespace platform_v618::os
