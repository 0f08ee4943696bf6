// Line formats and the debug form of strings and paths.
#include "logger/format.h"

#include <cstdint>
#include <cstdlib>

#include <fmt/format.h>

#include "os/path.h"
#include "os/utf8.h"

namespace platform_v618::logger {

namespace {

constexpr std::string_view kUnnamed = "<unnamed>";

}  // namespace

std::string debug_str(std::string_view text) {
  std::string out;
  // Room for the text and the two quotes; escapes may grow it further.
  out.reserve(text.size() + 2);
  out.push_back('"');
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = os::decode_utf8_char(text.substr(i));
    if (!c) {
      // Not UTF-8: shown byte by byte so the line stays valid text.
      out += fmt::format("\\x{:02X}", static_cast<unsigned char>(text[i]));
      ++i;
      continue;
    }
    const std::uint32_t cp = c->code_point;
    const std::size_t len = c->length;
    switch (cp) {
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\0': out += "\\0"; break;
      default:
        if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) {
          out += fmt::format("\\u{{{:x}}}", cp);
        } else {
          // Valid characters keep their original bytes, so a multi-byte character passes through
          // unchanged.
          out.append(text.substr(i, len));
        }
    }
    i += len;
  }
  out.push_back('"');
  return out;
}

std::string debug_path(const std::filesystem::path& path) {
  // A Windows name is UTF-16: an unpaired surrogate shows as U+FFFD, as in its text form.
  return debug_str(os::kNativeRules == os::PathRules::Windows ? os::path_text(path) : os::path_bytes(path));
}

std::string_view level_word(Level level) {
  switch (level) {
    case Level::Error: return "ERROR";
    case Level::Warn: return "WARN";
    case Level::Info: return "INFO";
    case Level::Debug: return "DEBUG";
    case Level::Trace: return "TRACE";
  }
  // Reached for a value that no case above matches.
  return "TRACE";
}

int level_colour(Level level) {
  switch (level) {
    case Level::Error: return 196;
    case Level::Warn: return 208;
    case Level::Info: return 0;
    case Level::Debug: return 27;
    case Level::Trace: return 8;
  }
  return 0;
}

std::string styled(int colour, std::string_view text) {
  // Colour 0 means no escape codes at all, which is what INFO gets.
  if (colour == 0) return std::string(text);
  return fmt::format("\x1b[38;5;{}m{}\x1b[0m", colour, text);
}

std::string format_timestamp(const LocalTime& t) {
  // Integer division truncates toward zero: -5,400 s gives -90 minutes and "-01:30", while -30 s
  // gives 0 and "+00:00".
  const std::int32_t offset_minutes = t.utc_offset_seconds / 60;
  const char sign = offset_minutes < 0 ? '-' : '+';
  const std::int32_t abs_minutes = std::abs(offset_minutes);
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}.{:06} {}{:02}:{:02}", t.year, t.month,
                     t.day, t.hour, t.minute, t.second, t.microsecond, sign, abs_minutes / 60,
                     abs_minutes % 60);
}

std::string key_value_block(std::span<const KeyValue> kvs) {
  if (kvs.empty()) return {};
  std::string out = "{";
  bool first = true;
  for (const KeyValue& kv : kvs) {
    if (!first) out += ", ";
    first = false;
    out.append(kv.key);
    out.push_back('=');
    out += kv.value;
  }
  // The trailing space lets the message follow directly; with no pairs nothing is inserted, so no
  // double space appears.
  out += "} ";
  return out;
}

std::string file_line_format(const Record& record, const LocalTime& now) {
  // An empty module path or a null file pointer shows as "<unnamed>" rather than as a blank.
  const std::string_view module = record.module_path.empty() ? kUnnamed : record.module_path;
  const std::string_view file = record.file != nullptr ? std::string_view(record.file) : kUnnamed;
  return fmt::format("[{}] {} [{}] {}:{}: {}{}", format_timestamp(now), level_word(record.level),
                     module, file, record.line, key_value_block(record.kvs), record.message);
}

std::string console_line_format(const Record& record) {
  const std::string_view module = record.module_path.empty() ? kUnnamed : record.module_path;
  const int colour = level_colour(record.level);
  // Only the level word and the message are coloured; the module and key-values stay plain.
  return fmt::format("{} [{}] {}{}", styled(colour, level_word(record.level)), module,
                     key_value_block(record.kvs), styled(colour, record.message));
}

}  // namespace platform_v618::logger
