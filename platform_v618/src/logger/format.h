// The two line formats: the log file's and standard error's.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "logger/record.h"

namespace platform_v618::logger {

/// "ERROR", "WARN", "INFO", "DEBUG" or "TRACE".
std::string_view level_word(Level level);

/// The 256-colour foreground of a level, or 0 for none (INFO).
int level_colour(Level level);

/// `text` wrapped in ESC[38;5;Nm ... ESC[0m, or unchanged for colour 0.
std::string styled(int colour, std::string_view text);

/// "%Y-%m-%d %H:%M:%S%.6f %:z", e.g. "2025-01-24 09:15:02.123456 +01:00".
std::string format_timestamp(const LocalTime& t);

/// Nothing without key-values, else "{" + key=value joined by ", " + "} ".
std::string key_value_block(std::span<const KeyValue> kvs);

/// "[time] LEVEL [module] file:line: {kvs} message", without the line end.
std::string file_line_format(const Record& record, const LocalTime& now);

/// "LEVEL [module] {kvs} message", level word and message coloured by level,
/// without the line end.
std::string console_line_format(const Record& record);

}  // namespace platform_v618::logger
