// Single file-system operations on POSIX.
#include "os/fs_ops.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace platform_v618::os {

// lstat does not follow a final symbolic link, so a link whose target is gone still counts. Any
// failure, not only a missing entry, reads as false.
bool entry_exists(const std::filesystem::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// stat follows links, so a dangling link or an unreadable path gives the error rather than false.
Result<bool> is_directory(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::unexpected(last_os_error());
  return S_ISDIR(st.st_mode);
}

// On POSIX, rename replaces a file already at `to`. ENOENT also comes back when a folder on the
// way to `to` is missing, and that case reads as false as well.
Result<bool> rename_if_exists(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (std::rename(from.c_str(), to.c_str()) == 0) return true;
  if (errno == ENOENT) return false;
  return std::unexpected(last_os_error());
}

Result<std::filesystem::path> make_temp_dir(std::string_view prefix) {
  std::error_code ec;
  const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  if (ec) return std::unexpected(os_error(ec.value()));
  // mkdtemp overwrites the six trailing X's in the buffer itself, so `pattern` holds the created
  // folder's name afterwards.
  std::string pattern = (base / (std::string(prefix) + "XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) return std::unexpected(last_os_error());
  return std::filesystem::path(pattern);
}

Result<void> remove_file(const std::filesystem::path& path) {
  if (::unlink(path.c_str()) != 0) return std::unexpected(last_os_error());
  return {};
}

Result<void> remove_dir(const std::filesystem::path& path) {
  if (::rmdir(path.c_str()) != 0) return std::unexpected(last_os_error());
  return {};
}

}  // namespace platform_v618::os
