// Single file-system operations on Windows.
#include <windows.h>

#include "os/fs_ops.h"

namespace platform_v618::os {

bool entry_exists(const std::filesystem::path& path) {
  return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

Result<bool> is_directory(const std::filesystem::path& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return std::unexpected(last_os_error());
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

Result<bool> rename_if_exists(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
  if (::GetLastError() == ERROR_FILE_NOT_FOUND) return false;
  return std::unexpected(last_os_error());
}

Result<void> remove_file(const std::filesystem::path& path) {
  if (!::DeleteFileW(path.c_str())) return std::unexpected(last_os_error());
  return {};
}

}  // namespace platform_v618::os
