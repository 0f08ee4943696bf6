// The levelled logging facade. A record is built only when its level passes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>

namespace platform_v618::logger {

enum class Level : std::uint8_t { Error = 1, Warn, Info, Debug, Trace };

/// One key-value of a record; `value` is already in its debug form.
struct KeyValue {
  std::string_view key;
  std::string value;
};

/// Whether a record of `level` for `target` passes the installed filter.
/// False while no logger is installed.
bool enabled(Level level, std::string_view target);

/// Writes a record that passed `enabled` to every destination.
void write_record(Level level, std::string_view target, std::string_view module_path,
                  const char* file, std::uint32_t line, std::initializer_list<KeyValue> kvs,
                  std::string_view message);

/// The debug form of a path: double quotes, backslashes doubled, control
/// characters escaped, bytes that are not UTF-8 escaped as \xNN; on Windows an
/// unpaired surrogate is U+FFFD.
std::string debug_path(const std::filesystem::path& path);

/// The debug form of a text, by the same rules as `debug_path`.
std::string debug_str(std::string_view text);

}  // namespace platform_v618::logger

/// TARNEX_LOG(level, target, message, {"key", value}...): the message and the
/// values are evaluated only when the record passes. The module path is the target.
#define TARNEX_LOG(level, target, message, ...)                                                  \
  do {                                                                                           \
    if (::platform_v618::logger::enabled((level), (target)))                                     \
      ::platform_v618::logger::write_record((level), (target), (target), __FILE__, __LINE__,     \
                                            {__VA_ARGS__}, (message));                           \
  } while (0)

#define TARNEX_LOG_ERROR(target, message, ...) \
  TARNEX_LOG(::platform_v618::logger::Level::Error, target, message __VA_OPT__(, ) __VA_ARGS__)
#define TARNEX_LOG_WARN(target, message, ...) \
  TARNEX_LOG(::platform_v618::logger::Level::Warn, target, message __VA_OPT__(, ) __VA_ARGS__)
#define TARNEX_LOG_INFO(target, message, ...) \
  TARNEX_LOG(::platform_v618::logger::Level::Info, target, message __VA_OPT__(, ) __VA_ARGS__)
#define TARNEX_LOG_DEBUG(target, message, ...) \
  TARNEX_LOG(::platform_v618::logger::Level::Debug, target, message __VA_OPT__(, ) __VA_ARGS__)
#define TARNEX_LOG_TRACE(target, message, ...) \
  TARNEX_LOG(::platform_v618::logger::Level::Trace, target, message __VA_OPT__(, ) __VA_ARGS__)
