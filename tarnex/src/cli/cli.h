// The options record and the command line that fills it.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cli/output_format.h"
#include "cmdline/cmdline.h"

namespace tarnex::cli {

/// The colour that replaces the background; alpha 255 is opaque.
struct BackgroundColor {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  std::uint8_t alpha = 0;

  friend bool operator==(const BackgroundColor&, const BackgroundColor&) = default;
};

/// The options record, one per run.
struct Cli {
  std::optional<std::filesystem::path> in_dir;
  std::optional<std::filesystem::path> out_dir;
  std::optional<std::filesystem::path> in_file;
  std::optional<std::filesystem::path> out_file;
  BackgroundColor background;
  bool overwrite = false;
  bool show_system_info = false;
  std::uint8_t jpeg_quality = 95;
  std::optional<OutputFormat> output_format;
};

// ---- Value parsers --------------------------------------------------------

/// The five formats in declaration order.
const std::array<OutputFormat, 5>& output_format_values();

/// The format whose text equals `text` (ASCII letter case folded when
/// `ignore_case`); otherwise the parser's invalid-value error.
std::expected<OutputFormat, platform_v618::cmdline::ValueError> parse_output_format(
    std::string_view text, bool ignore_case);

/// A CSS colour to bytes: each channel times 255 in float, rounded half away
/// from zero, clamped (NaN as 0). Fails with "Invalid color".
std::expected<BackgroundColor, std::string> parse_background_color(std::string_view text);

/// A decimal integer in 0..=255. Fails with the integer parse error
/// ("invalid digit found in string", "cannot parse integer from empty string",
/// "number too large to fit in target type", "number too small to fit in
/// target type") or "N is not in 0..=255".
std::expected<std::uint8_t, std::string> parse_jpeg_quality(std::string_view text);

/// The command-line adapters: bytes that are not UTF-8 give the invalid-UTF-8
/// error; other refusals become the parser's value-validation error.
std::expected<BackgroundColor, platform_v618::cmdline::ValueError> background_value_parser(
    std::string_view raw);
std::expected<std::uint8_t, platform_v618::cmdline::ValueError> jpeg_quality_value_parser(
    std::string_view raw);

/// "95" and "false", each built once per process.
const std::string& default_jpeg_quality_text();
const std::string& default_overwrite_text();

// ---- The command ------------------------------------------------------------

/// The command "tarnex" with its nine options in help-screen order.
platform_v618::cmdline::Command build_command();

/// Moves each option's value out of `matches`, in declaration order.
std::expected<Cli, platform_v618::cmdline::Error> cli_from_matches(
    platform_v618::cmdline::Matches& matches);

/// Writes the text of a help request or usage error and ends the process.
[[noreturn]] void exit_on_parse_error(const platform_v618::cmdline::Exit& exit);

/// The whole parse without printing or exiting: `argv` holds the program
/// name first; gives the record or the exit that ends the process instead.
std::expected<Cli, platform_v618::cmdline::Exit> try_parse_command_line(
    std::span<const std::string> argv, platform_v618::cmdline::Terminals terminals);

/// Parses the process's arguments (os/args.h); prints and exits (0 or 2) on
/// help, usage errors and an empty command line.
Cli parse_command_line(std::span<const std::string> args);

}  // namespace tarnex::cli
