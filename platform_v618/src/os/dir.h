// Folder listings and file-type queries, through a seam over the system calls.
#pragma once

#if !defined(_WIN32)
#include <dirent.h>
#include <sys/stat.h>
#endif

#include <filesystem>
#include <optional>

#include "os/error.h"

namespace platform_v618::os {

#if !defined(_WIN32)
namespace detail {

/// The system calls the listing and the queries make. Tests swap entries to
/// drive failures; `restore()` puts the real ones back.
struct Sys {
  DIR* (*opendir)(const char* path);
  dirent* (*readdir)(DIR* dir);
  int (*closedir)(DIR* dir);
  int (*stat)(const char* path, struct stat* out);

  static Sys& current();
  static void restore();
};

}  // namespace detail
#endif

/// One entry of a listing: its name and the listed folder joined with it.
struct DirEntry {
  std::filesystem::path path;
  std::filesystem::path file_name;
};

/// An open listing of one folder; "." and ".." are never delivered.
class DirListing {
 public:
  DirListing(DirListing&& other) noexcept;
  DirListing& operator=(DirListing&& other) noexcept;
  DirListing(const DirListing&) = delete;
  DirListing& operator=(const DirListing&) = delete;
  ~DirListing();

  /// The next entry in the order the system delivers them; an error when a read
  /// of the listing fails; none at the end. A failed read leaves the listing
  /// open, and the next call reads again from where it stood, so a listing
  /// that cannot be read any more fails on every call: callers bound retries.
  std::optional<Result<DirEntry>> next();

 private:
  friend Result<DirListing> read_directory(const std::filesystem::path& path);
  void close();

#if defined(_WIN32)
  DirListing(void* find, std::filesystem::path folder, std::filesystem::path first)
      : dir_(find), folder_(std::move(folder)), first_(std::move(first)) {}

  void* dir_ = nullptr;  // the FindFirstFileW handle
  std::filesystem::path folder_;
  std::filesystem::path first_;  // FindFirstFileW's entry, not yet delivered
#else
  DirListing(DIR* dir, std::filesystem::path folder) : dir_(dir), folder_(std::move(folder)) {}

  DIR* dir_ = nullptr;
  std::filesystem::path folder_;
#endif
};

/// Opens the listing of `path`. Fails with the system's error, e.g. "No such file
/// or directory (os error 2)", also for the empty path.
Result<DirListing> read_directory(const std::filesystem::path& path);

/// True when `path`, following links, names a regular file; any failure gives false.
bool is_regular_file(const std::filesystem::path& path);

/// True when the metadata of `path`, following links, can be read.
bool metadata_exists(const std::filesystem::path& path);

}  // namespace platform_v618::os
