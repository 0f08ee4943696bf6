// Descriptor I/O on Windows: C runtime descriptors over Win32 handles.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>

#include "os/fd.h"
#include "os/win_files.h"

namespace platform_v618::os {
namespace {

// The C runtime starts the standard streams in text mode, which would turn
// every "\n" into "\r\n": switch them to binary before the first byte.
const bool kBinaryStreams = [] {
  for (int fd : {kStdinFd, kStdoutFd, kStderrFd}) (void)::_setmode(fd, _O_BINARY);
  return true;
}();

// A standard stream the process was started without gives -2, which as a
// handle would be the current thread: treat it as no handle.
HANDLE handle_of(int fd) {
  const intptr_t h = ::_get_osfhandle(fd);
  return h == -2 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(h);
}

void* open_console_output() {
  // The console's screen buffer even when standard error is redirected.
  const HANDLE h = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, 0, nullptr);
  return h == INVALID_HANDLE_VALUE ? nullptr : h;
}

bool get_console_mode(void* console, std::uint32_t* mode) {
  DWORD m = 0;
  if (!::GetConsoleMode(console, &m)) return false;
  *mode = m;
  return true;
}

bool set_console_mode(void* console, std::uint32_t mode) { return ::SetConsoleMode(console, mode) != 0; }

void close_console(void* console) { ::CloseHandle(console); }

bool stream_is_console(void* stream) {
  DWORD mode = 0;
  return ::GetConsoleMode(stream, &mode) != 0;
}

bool write_console_units(void* console, const char16_t* units, std::uint32_t count, std::uint32_t* written) {
  DWORD n = 0;
  const bool ok = ::WriteConsoleW(console, reinterpret_cast<const wchar_t*>(units), count, &n, nullptr) != 0;
  *written = n;
  return ok;
}

bool write_file_bytes(void* file, const char* bytes, std::uint32_t count, std::uint32_t* written) {
  DWORD n = 0;
  const bool ok = ::WriteFile(file, bytes, count, &n, nullptr) != 0;
  *written = n;
  return ok;
}

}  // namespace

Result<void> write_fd(int fd, std::string_view text) {
  (void)kBinaryStreams;
  const HANDLE h = handle_of(fd);
  if (h == INVALID_HANDLE_VALUE) return std::unexpected(os_error(ERROR_INVALID_HANDLE));
  if (!detail::write_stream(h, text, detail::real_stream_sys())) return std::unexpected(last_os_error());
  return {};
}

Result<std::size_t> read_fd(int fd, std::span<char> buffer) {
  const HANDLE h = handle_of(fd);
  if (h == INVALID_HANDLE_VALUE) return std::unexpected(os_error(ERROR_INVALID_HANDLE));
  DWORD got = 0;
  const DWORD want = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), 1u << 30));
  if (!::ReadFile(h, buffer.data(), want, &got, nullptr)) {
    // The writer closing its end of a pipe is the end of input.
    if (::GetLastError() == ERROR_BROKEN_PIPE) return 0;
    return std::unexpected(last_os_error());
  }
  return got;
}

int fd_of(std::FILE* stream) { return ::_fileno(stream); }

bool is_terminal(int fd) { return stream_is_console(handle_of(fd)); }

Result<int> open_for_append(const std::filesystem::path& path) {
  // Shared for deletion, so the file can be renamed while it is open.
  const HANDLE h = ::CreateFileW(detail::win32_path(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::unexpected(last_os_error());
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_APPEND | _O_BINARY);
  if (fd < 0) {
    ::CloseHandle(h);
    return std::unexpected(os_error(ERROR_TOO_MANY_OPEN_FILES));
  }
  return fd;
}

Result<int> open_for_read(const std::filesystem::path& path) {
  const HANDLE h = ::CreateFileW(detail::win32_path(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::unexpected(last_os_error());
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    ::CloseHandle(h);
    return std::unexpected(os_error(ERROR_TOO_MANY_OPEN_FILES));
  }
  return fd;
}

Result<Pipe> make_pipe() {
  HANDLE r = nullptr, w = nullptr;
  if (!::CreatePipe(&r, &w, nullptr, 0)) return std::unexpected(last_os_error());
  const int rfd = ::_open_osfhandle(reinterpret_cast<intptr_t>(r), _O_RDONLY | _O_BINARY);
  if (rfd < 0) {
    ::CloseHandle(r);
    ::CloseHandle(w);
    return std::unexpected(os_error(ERROR_TOO_MANY_OPEN_FILES));
  }
  const int wfd = ::_open_osfhandle(reinterpret_cast<intptr_t>(w), _O_WRONLY | _O_BINARY);
  if (wfd < 0) {
    ::_close(rfd);
    ::CloseHandle(w);
    return std::unexpected(os_error(ERROR_TOO_MANY_OPEN_FILES));
  }
  return Pipe{rfd, wfd};
}

void close_fd(int fd) { ::_close(fd); }

// The C runtime's calls set errno, not the thread's last error: report the
// descriptor as invalid, which is what they refuse.
Result<int> duplicate_fd(int fd) {
  const int copy = ::_dup(fd);
  if (copy < 0) return std::unexpected(os_error(ERROR_INVALID_HANDLE));
  return copy;
}

Result<void> redirect_fd(int source, int target) {
  if (::_dup2(source, target) != 0) return std::unexpected(os_error(ERROR_INVALID_HANDLE));
  return {};
}

namespace detail {

const ConsoleSys& real_console_sys() {
  static const ConsoleSys sys{&open_console_output, &get_console_mode, &set_console_mode, &close_console};
  return sys;
}

const StreamSys& real_stream_sys() {
  // Constant-initialised: the fault path writes through it at any moment.
  static constinit const StreamSys sys{&stream_is_console, &write_console_units, &write_file_bytes};
  return sys;
}

}  // namespace detail

}  // namespace platform_v618::os
