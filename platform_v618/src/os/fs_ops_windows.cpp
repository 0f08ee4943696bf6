// Single file-system operations on Windows.
#include <windows.h>

#include <atomic>
#include <string>
#include <utility>

#include "os/fs_ops.h"
#include "os/win_files.h"

namespace platform_v618::os {

// Any failure of GetFileAttributesW, such as a denied access or a bad name, reads as nothing being
// there.
bool entry_exists(const std::filesystem::path& path) {
  return ::GetFileAttributesW(detail::win32_path(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

Result<bool> is_directory(const std::filesystem::path& path) {
  // A link to a folder is marked a folder even when its target is gone: ask the target.
  const auto attributes = detail::followed_attributes(path);
  if (!attributes) return std::unexpected(attributes.error());
  return (*attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

Result<bool> rename_if_exists(const std::filesystem::path& from, const std::filesystem::path& to) {
  // Without MOVEFILE_COPY_ALLOWED, moving to another volume fails instead of copying.
  // MOVEFILE_REPLACE_EXISTING lets the move overwrite a file at `to`.
  if (::MoveFileExW(detail::win32_path(from).c_str(), detail::win32_path(to).c_str(), MOVEFILE_REPLACE_EXISTING)) {
    return true;
  }
  // Only a missing `from` gives false. A missing folder in either path gives ERROR_PATH_NOT_FOUND,
  // which stays an error, unlike ENOENT on POSIX.
  if (::GetLastError() == ERROR_FILE_NOT_FOUND) return false;
  return std::unexpected(last_os_error());
}

Result<std::filesystem::path> make_temp_dir(std::string_view prefix) {
  std::error_code ec;
  const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  if (ec) return std::unexpected(os_error(ec.value()));
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    // For example, process 4 and tick count 1000 with the counter at 0 give (4 << 20) ^ (1000 <<
    // 8) ^ 0 = 4194304 ^ 256000 = 4450304, so the name is prefix + "4450304". Each retry takes the
    // next counter value.
    const unsigned long long tag = (static_cast<unsigned long long>(::GetCurrentProcessId()) << 20) ^
                                   (::GetTickCount64() << 8) ^ counter.fetch_add(1);
    std::filesystem::path dir = base / (std::string(prefix) + std::to_string(tag));
    if (::CreateDirectoryW(detail::win32_path(dir).c_str(), nullptr)) return dir;
    if (::GetLastError() != ERROR_ALREADY_EXISTS) return std::unexpected(last_os_error());
  }
  // All 100 names were already taken.
  return std::unexpected(os_error(ERROR_ALREADY_EXISTS));
}

Result<void> remove_file(const std::filesystem::path& path) {
  if (!::DeleteFileW(detail::win32_path(path).c_str())) return std::unexpected(last_os_error());
  return {};
}

Result<void> remove_dir(const std::filesystem::path& path) {
  if (!::RemoveDirectoryW(detail::win32_path(path).c_str())) return std::unexpected(last_os_error());
  return {};
}

}  // namespace platform_v618::os
