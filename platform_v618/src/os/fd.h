// Descriptor-level I/O: the standard streams, the log file, terminal detection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string_view>

#include "os/error.h"

namespace platform_v618::os {

inline constexpr int kStdinFd = 0;
inline constexpr int kStdoutFd = 1;
inline constexpr int kStderrFd = 2;

/// Writes all of `text` to `fd`, continuing after partial writes and interruptions.
/// On Windows the standard streams are binary: "\n" goes out alone; and a console
/// is given the text as UTF-16 (`detail::write_stream`), so it shows the characters
/// whatever its code page.
Result<void> write_fd(int fd, std::string_view text);

/// Reads up to `buffer.size()` bytes; 0 at the end of input.
Result<std::size_t> read_fd(int fd, std::span<char> buffer);

/// The descriptor of a C stream.
int fd_of(std::FILE* stream);

/// True when `fd` is a terminal (a console on Windows).
bool is_terminal(int fd);

/// Opens `path` for appending, creating it when missing.
Result<int> open_for_append(const std::filesystem::path& path);

/// Opens an existing `path` for reading.
Result<int> open_for_read(const std::filesystem::path& path);

/// The read and the write end of a new pipe.
struct Pipe {
  int read_fd = -1;
  int write_fd = -1;
};
Result<Pipe> make_pipe();

void close_fd(int fd);

/// A new descriptor for what `fd` refers to (dup).
Result<int> duplicate_fd(int fd);

/// Makes `target` refer to what `source` refers to (dup2); tests redirect the
/// standard streams with it.
Result<void> redirect_fd(int source, int target);

namespace detail {

/// The console calls of `enable_virtual_terminal`, replaceable in tests: Wine
/// gives a test no console.
struct ConsoleSys {
  /// The console's output buffer, or null when the process has no console.
  void* (*open_output)();
  bool (*get_mode)(void* console, std::uint32_t* mode);
  bool (*set_mode)(void* console, std::uint32_t mode);
  void (*close)(void* console);
};

/// The real console (Windows); elsewhere there is never one to switch.
const ConsoleSys& real_console_sys();

/// The calls a write to a stream makes, replaceable in tests.
struct StreamSys {
  /// True when `stream` is a console (GetConsoleMode succeeds on it).
  bool (*is_console)(void* stream);
  bool (*write_console)(void* stream, const char16_t* units, std::uint32_t count, std::uint32_t* written);
  bool (*write_bytes)(void* stream, const char* bytes, std::uint32_t count, std::uint32_t* written);
};

/// Writes all of `text`, UTF-8, to `stream`. A console gets it as UTF-16 in pieces
/// that end between characters, each ill-formed piece as U+FFFD; anything else gets
/// the bytes unchanged. False when a call fails or takes nothing; the system's last
/// error then says why. Allocates nothing.
bool write_stream(void* stream, std::string_view text, const StreamSys& sys) noexcept;

#if defined(_WIN32)
/// GetConsoleMode, WriteConsoleW and WriteFile.
const StreamSys& real_stream_sys();
#endif

}  // namespace detail

/// The console mode bit that makes a console interpret colour sequences.
inline constexpr std::uint32_t kVirtualTerminalProcessing = 0x0004;

enum class VirtualTerminal { kNoConsole, kAlreadyOn, kSwitchedOn, kFailed };

/// Turns on virtual-terminal processing of the console's output buffer when it
/// is off. Callers may ignore the outcome: without it the colour sequences
/// show as text, nothing is lost.
VirtualTerminal enable_virtual_terminal(const detail::ConsoleSys& sys = detail::real_console_sys());

/// Whether a terminal shows colour sequences as colours, which on Windows first
/// needs the console's virtual-terminal processing (`enable_virtual_terminal`, so
/// this may switch it on). False when the console refuses; true where no console
/// mode governs the terminal (POSIX).
bool terminal_shows_colours(const detail::ConsoleSys& sys = detail::real_console_sys());

}  // namespace platform_v618::os
