// Folder listings and file-type queries on POSIX.
#include "os/dir.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "os/path.h"

namespace platform_v618::os {

namespace detail {

namespace {

int system_stat(const char* path, struct stat* out) { return ::stat(path, out); }

Sys real_sys() { return Sys{&::opendir, &::readdir, &::closedir, &system_stat}; }

}  // namespace

Sys& Sys::current() {
  // The function pointers are built once on first use. Tests overwrite the entries in place, and
  // `restore` assigns the real ones again.
  static Sys sys = real_sys();
  return sys;
}

void Sys::restore() { current() = real_sys(); }

}  // namespace detail

namespace {

// The C calls would stop at an embedded NUL and name another file.
bool has_nul(const std::filesystem::path& path) {
  return path.native().find('\0') != std::string::npos;
}

}  // namespace

DirListing::DirListing(DirListing&& other) noexcept
    : dir_(std::exchange(other.dir_, nullptr)), folder_(std::move(other.folder_)) {}

DirListing& DirListing::operator=(DirListing&& other) noexcept {
  if (this != &other) {
    // The stream this listing holds is closed first. The source is left with a null stream, so its
    // destructor closes nothing.
    close();
    dir_ = std::exchange(other.dir_, nullptr);
    folder_ = std::move(other.folder_);
  }
  return *this;
}

DirListing::~DirListing() { close(); }

void DirListing::close() {
  if (dir_) {
    detail::Sys::current().closedir(dir_);
    dir_ = nullptr;
  }
}

std::optional<Result<DirEntry>> DirListing::next() {
  while (dir_) {
    // readdir returns null both at the end and on failure. Only errno tells them apart, so it is
    // cleared first.
    errno = 0;
    dirent* entry = detail::Sys::current().readdir(dir_);
    if (!entry) {
      const int err = errno;
      // A failed getdents leaves the stream where it was: the next call tries again.
      if (err != 0) return Result<DirEntry>(std::unexpected(os_error(err)));
      // At the end the stream is closed, so any later call skips the loop and returns none.
      close();
      return std::nullopt;
    }
    std::string_view name(entry->d_name);
    // Dot entries are skipped inside the loop, so the next entry is read in the same call.
    if (name == "." || name == "..") continue;
    std::filesystem::path file_name{std::string(name)};
    return Result<DirEntry>(DirEntry{join(folder_, file_name), std::move(file_name)});
  }
  return std::nullopt;
}

Result<DirListing> read_directory(const std::filesystem::path& path) {
  // An embedded NUL fails with EINVAL before any system call.
  if (has_nul(path)) return std::unexpected(os_error(EINVAL));
  errno = 0;
  DIR* dir = detail::Sys::current().opendir(path.c_str());
  // If opendir fails but errno is 0, as a replaced function might leave it, the error becomes
  // ENOENT.
  if (!dir) return std::unexpected(os_error(errno ? errno : ENOENT));
  return DirListing(dir, path);
}

bool is_regular_file(const std::filesystem::path& path) {
  if (has_nul(path)) return false;
  struct stat st {};
  // Any stat failure, including a dangling link, counts as not a regular file.
  if (detail::Sys::current().stat(path.c_str(), &st) != 0) return false;
  return S_ISREG(st.st_mode);
}

bool metadata_exists(const std::filesystem::path& path) {
  if (has_nul(path)) return false;
  struct stat st {};
  return detail::Sys::current().stat(path.c_str(), &st) == 0;
}

}  // namespace platform_v618::os
