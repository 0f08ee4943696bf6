// Libraries loaded from the executable's folder: found, missing, and a missing export.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "os/fs_ops.h"
#include "os/library.h"

namespace platform_v618::os {
namespace {

// Every test executable has onnxruntime.dll beside it, as the program does.
TEST(LibraryBesideExecutable, GivesTheExportOrTheSystemsError) {
  auto found = library_symbol_beside_executable(L"onnxruntime.dll", "OrtGetApiBase");
  ASSERT_TRUE(found) << found.error().message;
  EXPECT_NE(*found, nullptr);

  auto missing = library_symbol_beside_executable(L"tarnex-no-such-library.dll", "OrtGetApiBase");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().message.ends_with(" (os error 126)")) << missing.error().message;

  auto no_export = library_symbol_beside_executable(L"onnxruntime.dll", "NoSuchExport");
  ASSERT_FALSE(no_export);
  EXPECT_TRUE(no_export.error().message.ends_with(" (os error 127)")) << no_export.error().message;
}

// Only the executable's folder is searched: a library in the current folder, where
// a photograph's folder could plant one, is never taken.
TEST(LibraryBesideExecutable, NeverTakesOneFromTheCurrentFolder) {
  namespace fs = std::filesystem;
  auto made = make_temp_dir("tarnex_library_");
  ASSERT_TRUE(made) << made.error().message;
  const fs::path executable_folder = fs::current_path();
  fs::copy_file(fs::path(TARNEX_BINARY_DIR) / "onnxruntime.dll", *made / "tarnex-planted.dll");
  fs::current_path(*made);
  auto planted = library_symbol_beside_executable(L"tarnex-planted.dll", "OrtGetApiBase");
  fs::current_path(executable_folder);
  std::error_code ec;
  fs::remove_all(*made, ec);
  ASSERT_FALSE(planted);
  EXPECT_TRUE(planted.error().message.ends_with(" (os error 126)")) << planted.error().message;
}

}  // namespace
}  // namespace platform_v618::os
