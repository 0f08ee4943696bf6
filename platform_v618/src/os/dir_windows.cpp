// Folder listings and file-type queries on Windows.
#include <windows.h>

#include <utility>

#include "os/dir.h"
#include "os/path.h"
#include "os/win_files.h"

namespace platform_v618::os {

namespace {

bool is_dot_name(std::wstring_view name) { return name == L"." || name == L".."; }

// The Win32 calls would stop at an embedded NUL and name another file.
bool has_nul(const std::filesystem::path& path) { return path.native().find(L'\0') != std::wstring::npos; }

}  // namespace

// Reads the attributes and follows a reparse point. Without the reparse flag the plain attributes
// answer. Otherwise the target is opened with no access rights, and with backup semantics so
// folders open too, and its attributes are read through the handle.
Result<unsigned long> detail::followed_attributes(const std::filesystem::path& path) {
  if (has_nul(path)) return std::unexpected(os_error(ERROR_INVALID_NAME));
  const std::wstring call_path = detail::win32_path(path);
  const DWORD attributes = ::GetFileAttributesW(call_path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return std::unexpected(last_os_error());
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return attributes;
  const HANDLE h = ::CreateFileW(call_path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::unexpected(last_os_error());
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(h, &info)) {
    // The error is taken before CloseHandle, which could overwrite the last error.
    Error failure = last_os_error();
    ::CloseHandle(h);
    return std::unexpected(std::move(failure));
  }
  ::CloseHandle(h);
  return info.dwFileAttributes;
}

DirListing::DirListing(DirListing&& other) noexcept
    : dir_(std::exchange(other.dir_, nullptr)),
      folder_(std::move(other.folder_)),
      first_(std::move(other.first_)) {}

DirListing& DirListing::operator=(DirListing&& other) noexcept {
  if (this != &other) {
    close();
    dir_ = std::exchange(other.dir_, nullptr);
    folder_ = std::move(other.folder_);
    first_ = std::move(other.first_);
  }
  return *this;
}

DirListing::~DirListing() { close(); }

void DirListing::close() {
  if (dir_) {
    ::FindClose(static_cast<HANDLE>(dir_));
    dir_ = nullptr;
  }
}

std::optional<Result<DirEntry>> DirListing::next() {
  while (dir_) {
    std::filesystem::path file_name;
    // first_ holds the entry that FindFirstFileExW returned. It is delivered once, then cleared.
    // It stays empty if that entry was a dot name.
    if (!first_.empty()) {
      file_name = std::exchange(first_, {});
    } else {
      WIN32_FIND_DATAW data{};
      if (!::FindNextFileW(static_cast<HANDLE>(dir_), &data)) {
        const DWORD err = ::GetLastError();
        // Only the normal end closes the handle. Every other failure is returned and the handle
        // kept.
        if (err == ERROR_NO_MORE_FILES) {
          close();
          return std::nullopt;
        }
        // The handle stays open: the next call reads again from where it stood.
        return Result<DirEntry>(std::unexpected(os_error(static_cast<int>(err))));
      }
      // Dot names are skipped inside the loop, so the next entry is read in the same call.
      if (is_dot_name(data.cFileName)) continue;
      file_name = data.cFileName;
    }
    return Result<DirEntry>(DirEntry{join(folder_, file_name), std::move(file_name)});
  }
  return std::nullopt;
}

Result<DirListing> read_directory(const std::filesystem::path& path) {
  // Unlike POSIX, an empty path is rejected here before any call, with ERROR_PATH_NOT_FOUND.
  if (path.empty() || has_nul(path)) return std::unexpected(os_error(ERROR_PATH_NOT_FOUND));
  std::wstring pattern = path.native();
  // A separator goes in only when needed: "C:\logs" gives "C:\logs\*", while "C:\logs\" and "C:"
  // give "C:\logs\*" and "C:*".
  if (pattern.back() != L'\\' && pattern.back() != L'/' && pattern.back() != L':') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW data{};
  // The pattern is what the call measures; the entries are joined to the folder as given.
  const HANDLE find = ::FindFirstFileExW(detail::win32_path(pattern).c_str(), FindExInfoBasic, &data,
                                         FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) {
    const DWORD err = ::GetLastError();
    // A folder without a single entry (a drive's root can be one).
    if (err == ERROR_FILE_NOT_FOUND) return DirListing(nullptr, path, {});
    return std::unexpected(os_error(static_cast<int>(err)));
  }
  std::filesystem::path first;
  // A dot name as the first entry leaves first_ empty, so `next` goes on to FindNextFileW.
  if (!is_dot_name(data.cFileName)) first = data.cFileName;
  return DirListing(find, path, std::move(first));
}

bool is_regular_file(const std::filesystem::path& path) {
  const auto attributes = detail::followed_attributes(path);
  // Anything that is not a folder counts as a regular file. A failure to read attributes gives
  // false.
  return attributes && (*attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The path exists when its followed attributes can be read.
bool metadata_exists(const std::filesystem::path& path) { return detail::followed_attributes(path).has_value(); }

}  // namespace platform_v618::os
