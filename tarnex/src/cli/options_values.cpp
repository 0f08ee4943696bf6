// The value parsers of --output-format, --background and --jpeg-quality.
#include <cmath>
#include <cstdint>
#include <limits>

#include <fmt/format.h>

#include "cli/cli.h"
#include "os/utf8.h"
#include "css_color/css_color.h"

namespace tarnex::cli {

namespace cmdline = platform_v618::cmdline;
namespace os = platform_v618::os;

namespace {

// Folds only ASCII A to Z; every other byte, including UTF-8 multibyte bytes, is left as it is.
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Texts of different lengths never match, so a prefix of a format text is refused.
bool same_text(std::string_view a, std::string_view b, bool ignore_case) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const char x = ignore_case ? ascii_lower(a[i]) : a[i];
    const char y = ignore_case ? ascii_lower(b[i]) : b[i];
    if (x != y) return false;
  }
  return true;
}

/// One channel to a byte; separate statements keep the float32 product
/// exactly as computed (0.9f * 255 is 229.5 there, and rounds to 230).
std::uint8_t channel_byte(float channel) {
  const float scaled = channel * 255.0f;
  // A NaN product gives 0. Infinities fall to the clamps below: -inf gives 0 and +inf gives 255.
  if (std::isnan(scaled)) return 0;
  // std::round rounds halves away from zero: 229.5 gives 230, and -0.5 gives -1, which the next
  // clamp turns into 0.
  const float rounded = std::round(scaled);
  if (rounded <= 0.0f) return 0;
  if (rounded >= 255.0f) return 255;
  return static_cast<std::uint8_t>(rounded);
}

/// A signed 64-bit decimal: an optional sign and digits, nothing else. Errors
/// are reported as met from left to right.
std::expected<std::int64_t, std::string> parse_i64(std::string_view text) {
  // The sign is applied digit by digit, so "-9223372036854775808" fits, while the same digits
  // without a sign overflow.
  if (text.empty()) return std::unexpected("cannot parse integer from empty string");
  bool negative = false;
  std::size_t i = 0;
  if (text[0] == '+' || text[0] == '-') {
    negative = text[0] == '-';
    i = 1;
    // A lone "+" or "-" is reported as an invalid digit, not as an empty string.
    if (text.size() == 1) return std::unexpected("invalid digit found in string");
  }
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    // Spaces, a second sign or any other non-digit stop the parse here.
    if (c < '0' || c > '9') return std::unexpected("invalid digit found in string");
    const std::int64_t digit = c - '0';
    // The builtins store the wrapped result and return true on overflow, so no out-of-range value
    // is kept. "300" passes here and is refused later by parse_jpeg_quality's range check.
    if (__builtin_mul_overflow(value, std::int64_t{10}, &value) ||
        (negative ? __builtin_sub_overflow(value, digit, &value)
                  : __builtin_add_overflow(value, digit, &value))) {
      return std::unexpected(negative ? "number too small to fit in target type"
                                      : "number too large to fit in target type");
    }
  }
  return value;
}

}  // namespace

// parse_output_format returns the first match in this order.
const std::array<OutputFormat, 5>& output_format_values() {
  static constexpr std::array<OutputFormat, 5> kValues = {
      OutputFormat::Jpg, OutputFormat::Png, OutputFormat::Webp, OutputFormat::Bmp,
      OutputFormat::Tiff};
  return kValues;
}

// A linear scan of the five formats; when none matches, the result is ValueError::invalid_value,
// which carries no text of its own.
std::expected<OutputFormat, cmdline::ValueError> parse_output_format(std::string_view text,
                                                                     bool ignore_case) {
  for (OutputFormat format : output_format_values()) {
    if (same_text(text, output_format_text(format), ignore_case)) return format;
  }
  return std::unexpected(cmdline::ValueError::invalid_value());
}

// Indices 0 to 3 of the parsed colour fill red, green, blue and alpha in turn, each through
// channel_byte. Every refusal becomes the single message "Invalid color".
std::expected<BackgroundColor, std::string> parse_background_color(std::string_view text) {
  const auto rgba = platform_v618::css_color::parse_css_color(text);
  if (!rgba) return std::unexpected("Invalid color");
  return BackgroundColor{channel_byte((*rgba)[0]), channel_byte((*rgba)[1]),
                         channel_byte((*rgba)[2]), channel_byte((*rgba)[3])};
}

std::expected<std::uint8_t, std::string> parse_jpeg_quality(std::string_view text) {
  const auto value = parse_i64(text);
  if (!value) return std::unexpected(value.error());
  // The range check runs on the 64-bit value, so "-1" gives "-1 is not in 0..=255" instead of
  // wrapping to 255.
  if (*value < 0 || *value > 255) return std::unexpected(fmt::format("{} is not in 0..=255", *value));
  return static_cast<std::uint8_t>(*value);
}

// UTF-8 is checked first, so a raw value that is both invalid UTF-8 and no colour gets the
// invalid-UTF-8 error.
std::expected<BackgroundColor, cmdline::ValueError> background_value_parser(std::string_view raw) {
  if (!os::is_valid_utf8(raw)) return std::unexpected(cmdline::ValueError::invalid_utf8());
  auto color = parse_background_color(raw);
  if (!color) return std::unexpected(cmdline::ValueError::validation(std::move(color.error())));
  return *color;
}

// Same order as background_value_parser: the UTF-8 check comes first, then the integer parse,
// whose message becomes the validation error's text.
std::expected<std::uint8_t, cmdline::ValueError> jpeg_quality_value_parser(std::string_view raw) {
  if (!os::is_valid_utf8(raw)) return std::unexpected(cmdline::ValueError::invalid_utf8());
  auto quality = parse_jpeg_quality(raw);
  if (!quality) return std::unexpected(cmdline::ValueError::validation(std::move(quality.error())));
  return *quality;
}

// Built once on the first call; build_command keeps a string_view to this static as the option's
// default, and that view stays valid for the life of the process.
const std::string& default_jpeg_quality_text() {
  static constexpr std::uint8_t kDefaultQuality = 95;
  static const std::string text = fmt::to_string(kDefaultQuality);
  return text;
}

const std::string& default_overwrite_text() {
  static constexpr bool kDefaultOverwrite = false;
  // fmt writes a bool as "false" or "true", so this gives "false".
  static const std::string text = fmt::format("{}", kDefaultOverwrite);
  return text;
}

}  // namespace tarnex::cli
