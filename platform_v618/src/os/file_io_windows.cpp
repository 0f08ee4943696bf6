// Whole-file reads, folder creation and atomic whole-file writes on Windows.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <utility>

#include "os/file_io.h"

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
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

Result<std::vector<std::uint8_t>> read_file(const std::filesystem::path& path) {
  Handle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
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
  if (::CreateDirectoryW(path.c_str(), nullptr)) return {};
  DWORD err = ::GetLastError();
  if (err == ERROR_PATH_NOT_FOUND && path.has_relative_path() && path.parent_path() != path) {
    if (auto parent = create_dir_all(path.parent_path()); !parent) return parent;
    if (::CreateDirectoryW(path.c_str(), nullptr)) return {};
    err = ::GetLastError();
  }
  // Someone else's folder of that name, made just now or long ago, will do.
  if (is_folder(path)) return {};
  return std::unexpected(os_error(static_cast<int>(err)));
}

Result<void> write_file_atomic(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  static std::atomic<unsigned> counter{0};
  const std::filesystem::path dir = path.parent_path();
  std::filesystem::path tmp;
  HANDLE created = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 100 && created == INVALID_HANDLE_VALUE; ++attempt) {
    const unsigned long long tag = (static_cast<unsigned long long>(::GetCurrentProcessId()) << 32) ^
                                   ::GetTickCount64() ^ (counter.fetch_add(1) * 0x9E3779B9ull);
    tmp = dir / (L"." + path.filename().native() + L".tarnex-" + std::to_wstring(tag % 1000000007ull));
    created = ::CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (created == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS) {
      return std::unexpected(last_os_error());
    }
  }
  if (created == INVALID_HANDLE_VALUE) return std::unexpected(os_error(ERROR_FILE_EXISTS));
  Handle file(created);
  auto fail = [&](Error e) -> Result<void> {
    file.close();
    ::DeleteFileW(tmp.c_str());
    return std::unexpected(std::move(e));
  };
  if (auto w = write_all(file.get(), bytes); !w) return fail(w.error());
  // The data must be on disk before the name points at it.
  if (!::FlushFileBuffers(file.get())) return fail(last_os_error());
  if (!file.close()) return fail(last_os_error());
  if (!::MoveFileExW(tmp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return fail(last_os_error());
  }
  return {};
}

}  // namespace platform_v618::os
