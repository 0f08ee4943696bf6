// Whole-file reads, folder creation and atomic whole-file writes on Windows.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <string>
#include <utility>

#include "os/file_io.h"
#include "os/win_files.h"

namespace platform_v618::os {
namespace {

// Closes a handle on every path out of a function.
class Handle {
 public:
  explicit Handle(HANDLE h) : h_(h) {}
  ~Handle() { close(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return h_; }
  bool valid() const { return h_ != INVALID_HANDLE_VALUE; }
  bool close() {
    if (!valid()) return true;
    return ::CloseHandle(std::exchange(h_, INVALID_HANDLE_VALUE)) != 0;
  }

 private:
  HANDLE h_;
};

constexpr DWORD kChunk = 1u << 30;

Result<void> write_all(HANDLE h, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    DWORD written = 0;
    const DWORD n = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), kChunk));
    if (!::WriteFile(h, bytes.data(), n, &written, nullptr)) return std::unexpected(last_os_error());
    bytes = bytes.subspan(written);
  }
  return {};
}

bool is_folder(const std::filesystem::path& path) {
  const DWORD attributes = ::GetFileAttributesW(detail::win32_path(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

HANDLE open_for_writing(const std::filesystem::path& path) {
  return ::CreateFileW(detail::win32_path(path).c_str(), GENERIC_WRITE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The whole buffer into the existing file, which ends where the buffer does.
Result<void> write_in_place(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  Handle file(open_for_writing(path));
  if (!file.valid()) return std::unexpected(last_os_error());
  if (auto w = write_all(file.get(), bytes); !w) return w;
  if (!::SetEndOfFile(file.get())) return std::unexpected(last_os_error());
  if (!::FlushFileBuffers(file.get())) return std::unexpected(last_os_error());
  if (!file.close()) return std::unexpected(last_os_error());
  return {};
}

bool low_surrogate(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

std::wstring temporary_name(const std::wstring& name) {
  // Uniqueness comes from CREATE_NEW; the noise only makes collisions rare.
  static std::atomic<std::uint64_t> counter{0};
  LARGE_INTEGER now{};
  ::QueryPerformanceCounter(&now);
  const std::uint64_t noise = (counter.fetch_add(1) + 1) * 0x9E3779B97F4A7C15ull ^
                              (static_cast<std::uint64_t>(::GetCurrentProcessId()) << 32) ^
                              static_cast<std::uint64_t>(now.QuadPart);
  constexpr std::size_t kNameMax = 255;  // UTF-16 units in one name
  return detail::temporary_name<wchar_t>(name, kNameMax, noise, &low_surrogate);
}

// How replacing ended. `unlike_target`: no replacement could be made in the
// folder, and nothing was changed; `result` holds why.
struct Replacement {
  Result<void> result;
  bool unlike_target = false;
};

// A temporary file beside `target`, filled, flushed and put in its place:
// ReplaceFileW over an existing target keeps its attributes and ACLs.
Replacement replace(const std::filesystem::path& target, std::optional<DWORD> old_attributes,
                    std::span<const std::uint8_t> bytes) {
  const bool exists = old_attributes.has_value();
  // The replacement starts with the target's attributes: Wine's ReplaceFileW
  // does not carry them over.
  constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                          FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
  const DWORD attributes = exists && (*old_attributes & kKept) != 0 ? *old_attributes & kKept : FILE_ATTRIBUTE_NORMAL;
  const std::filesystem::path dir = target.parent_path();
  std::filesystem::path tmp;
  HANDLE created = INVALID_HANDLE_VALUE;
  DWORD err = ERROR_FILE_EXISTS;
  for (int attempt = 0; attempt < 100 && created == INVALID_HANDLE_VALUE; ++attempt) {
    tmp = dir / temporary_name(target.filename().native());
    // 15 units longer than the target: it may need the long form where the target does not.
    created = ::CreateFileW(detail::win32_path(tmp).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, attributes,
                            nullptr);
    if (created == INVALID_HANDLE_VALUE) {
      err = ::GetLastError();
      if (err != ERROR_FILE_EXISTS && err != ERROR_ALREADY_EXISTS) break;
    }
  }
  if (created == INVALID_HANDLE_VALUE) {
    return {std::unexpected(os_error(static_cast<int>(err))), err == ERROR_ACCESS_DENIED};
  }
  Handle file(created);
  auto fail = [&](Error e) -> Replacement {
    file.close();
    ::DeleteFileW(detail::win32_path(tmp).c_str());
    return {std::unexpected(std::move(e))};
  };
  if (auto w = write_all(file.get(), bytes); !w) return fail(w.error());
  // The data must be on disk before the name points at it.
  if (!::FlushFileBuffers(file.get())) return fail(last_os_error());
  if (!file.close()) return fail(last_os_error());
  // Wine's ReplaceFileW fails with ERROR_DIRECTORY for a name without a folder.
  const bool placed =
      exists ? ::ReplaceFileW(detail::win32_full_path(target).c_str(), detail::win32_full_path(tmp).c_str(),
                              nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) != 0
             : ::MoveFileExW(detail::win32_path(tmp).c_str(), detail::win32_path(target).c_str(),
                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  if (!placed) return fail(last_os_error());
  return {{}};
}

}  // namespace

Result<std::vector<std::uint8_t>> read_file(const std::filesystem::path& path) {
  Handle file(::CreateFileW(detail::win32_path(path).c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file.valid()) return std::unexpected(last_os_error());
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(file.get(), &size)) return std::unexpected(last_os_error());
  // The size is a hint: read until the end, growing as needed.
  std::vector<std::uint8_t> bytes(size.QuadPart > 0 ? static_cast<std::size_t>(size.QuadPart) + 1 : 1 << 16);
  std::size_t used = 0;
  for (;;) {
    if (used == bytes.size()) bytes.resize(bytes.size() * 2);
    DWORD got = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - used, kChunk));
    if (!::ReadFile(file.get(), bytes.data() + used, want, &got, nullptr)) return std::unexpected(last_os_error());
    if (got == 0) break;
    used += got;
  }
  bytes.resize(used);
  return bytes;
}

Result<void> create_dir_all(const std::filesystem::path& path) {
  if (path.empty()) return {};
  if (::CreateDirectoryW(detail::win32_path(path).c_str(), nullptr)) return {};
  DWORD err = ::GetLastError();
  if (err == ERROR_PATH_NOT_FOUND && path.has_relative_path() && path.parent_path() != path) {
    if (auto parent = create_dir_all(path.parent_path()); !parent) return parent;
    if (::CreateDirectoryW(detail::win32_path(path).c_str(), nullptr)) return {};
    err = ::GetLastError();
  }
  // Someone else's folder of that name, made just now or long ago, will do.
  if (is_folder(path)) return {};
  return std::unexpected(os_error(static_cast<int>(err)));
}

Result<void> write_file_atomic(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  detail::WriteTarget facts;
  const DWORD attributes = ::GetFileAttributesW(detail::win32_path(path).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    facts.exists = true;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      facts.refusal = os_error(ERROR_ACCESS_DENIED);
    } else if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
      // What opening it for writing gives; checked here because Wine running
      // as root opens a read-only file for writing all the same.
      facts.refusal = os_error(ERROR_ACCESS_DENIED);
    } else {
      // The open a truncating write would make, so the system judges it as it
      // would judge truncation: ACLs, sharing, read-only volumes.
      Handle probe(open_for_writing(path));
      if (!probe.valid()) {
        facts.refusal = last_os_error();
      } else {
        BY_HANDLE_FILE_INFORMATION info{};
        if (!::GetFileInformationByHandle(probe.get(), &info)) return std::unexpected(last_os_error());
        facts.links = info.nNumberOfLinks;
      }
    }
  }

  auto way = detail::choose_write_way(facts);
  if (!way) return std::unexpected(way.error());
  if (*way == detail::WriteWay::in_place) return write_in_place(path, bytes);
  // ReplaceFileW would put a plain file in place of a link; the open follows
  // the link, so the file it names is the one written.
  if (facts.exists && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return write_in_place(path, bytes);

  Replacement replaced =
      replace(path, facts.exists ? std::optional<DWORD>(attributes) : std::nullopt, bytes);
  if (replaced.unlike_target && detail::may_write_in_place_instead(facts)) return write_in_place(path, bytes);
  return replaced.result;
}

}  // namespace platform_v618::os
