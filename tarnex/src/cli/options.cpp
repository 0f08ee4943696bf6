// The command line of tarnex: the option table, the Cli record, the parse.
#include <any>
#include <utility>
#include <vector>

#include "cli/cli.h"

namespace tarnex::cli {

namespace cmdline = platform_v618::cmdline;
using cmdline::Arg;
using cmdline::ArgKind;
using cmdline::ValueError;

namespace {

// Wraps a typed parser result in the std::any the command table stores, passing an error on
// unchanged. The stored type is the parser's value type, the same type cli_from_matches later asks
// remove_one for (BackgroundColor, std::uint8_t, OutputFormat).
template <class T>
std::expected<std::any, ValueError> boxed(std::expected<T, ValueError> parsed) {
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  return std::any(std::move(*parsed));
}

// This adapter ignores the Arg and checks UTF-8 and the colour text through
// background_value_parser.
std::expected<std::any, ValueError> background_arg(const Arg&, std::string_view raw) {
  return boxed(background_value_parser(raw));
}

// This adapter ignores the Arg; the range 0..=255 is checked in parse_jpeg_quality.
std::expected<std::any, ValueError> jpeg_quality_arg(const Arg&, std::string_view raw) {
  return boxed(jpeg_quality_value_parser(raw));
}

// This is the only adapter that reads the Arg: the table's ignore-case column, true for
// output_format, decides whether upper-case letters in the value are folded before comparing.
std::expected<std::any, ValueError> output_format_arg(const Arg& arg, std::string_view raw) {
  return boxed(parse_output_format(raw, arg.ignore_case));
}

// The possible values of --output-format, listed in the same order as output_format_values().
constexpr std::array<std::string_view, 5> kOutputFormatTexts = {
    output_format_text(OutputFormat::Jpg), output_format_text(OutputFormat::Png),
    output_format_text(OutputFormat::Webp), output_format_text(OutputFormat::Bmp),
    output_format_text(OutputFormat::Tiff)};

// Short aliases that keep the table's columns aligned.
constexpr ArgKind kValue = ArgKind::value;
constexpr ArgKind kFlag = ArgKind::flag;
// An empty optional means the option has no default value.
constexpr std::optional<std::string_view> kNoDefault;
// An empty span means any value is allowed.
constexpr std::span<const std::string_view> kAnyValue;

// Builds the error cli_from_matches returns when an expected value is absent; `field` is the
// option id with underscores, not the long option name.
cmdline::Error missing(std::string_view field) {
  return {cmdline::Error::Kind::missing_required_argument,
          "The following required argument was not provided: " + std::string(field)};
}

}  // namespace

// Builds a fresh Command on each call; try_parse_command_line may build it twice, once to parse
// and once to render an error. The defaults of --jpeg-quality and --overwrite view the
// function-local statics of default_jpeg_quality_text and default_overwrite_text. The background
// default is a string literal, so every string_view in the table outlives this call.
cmdline::Command build_command() {
  const std::optional<std::string_view> quality = default_jpeg_quality_text();
  const std::optional<std::string_view> overwrite = default_overwrite_text();
  // clang-format off
  std::vector<Arg> args = {
    // id               kind    short long                value name       default               possible values     ignore case  help                                                                                                                 parser
    {"in_dir",           kValue, '\0', "in-dir",           "IN_DIR",        kNoDefault,           kAnyValue,          false,       "Path to the input directory with the graphic files to process. Ensure all files are in a valid graphic format", cmdline::path_value},
    {"out_dir",          kValue, '\0', "out-dir",          "OUT_DIR",       kNoDefault,           kAnyValue,          false,       "Path to the output directory for saving the processed graphic files",                                           cmdline::path_value},
    {"in_file",          kValue, 'i',  "in-file",          "IN_FILE",       kNoDefault,           kAnyValue,          false,       "Path to the input file to process. The file should be in a valid graphic format",                               cmdline::path_value},
    {"out_file",         kValue, 'o',  "out-file",         "OUT_FILE",      kNoDefault,           kAnyValue,          false,       "Path to the output file for saving the processed graphic",                                                      cmdline::path_value},
    {"background",       kValue, 'b',  "background",       "BACKGROUND",    "rgb(90%,90%,90%)",   kAnyValue,          false,       "Background color for the processed graphic in CSS format",                                                      background_arg},
    {"overwrite",        kFlag,  '\0', "overwrite",        "",              overwrite,            kAnyValue,          false,       "Overwrite the output file if it already exists. Files with .tarnex.* suffix always get overwritten",            cmdline::flag_value},
    {"show_system_info", kFlag,  '\0', "show-system-info", "",              kNoDefault,           kAnyValue,          false,       "Show system information",                                                                                       cmdline::flag_value},
    {"jpeg_quality",     kValue, '\0', "jpeg-quality",     "JPEG_QUALITY",  quality,              kAnyValue,          false,       "JPEG quality for the output file",                                                                              jpeg_quality_arg},
    {"output_format",    kValue, '\0', "output-format",    "OUTPUT_FORMAT", kNoDefault,           kOutputFormatTexts, true,        "Output format for the processed graphic",                                                                       output_format_arg},
  };
  // clang-format on
  return cmdline::Command{.name = "tarnex", .arg_required_else_help = true, .args = std::move(args)};
}

// The four paths and output_format stay empty when not given. For background, overwrite,
// show_system_info and jpeg_quality, an absent value ends the fill with missing(), naming the
// field id; values already moved out stay removed from `matches`.
std::expected<Cli, cmdline::Error> cli_from_matches(cmdline::Matches& matches) {
  using std::filesystem::path;
  Cli cli;
  cli.in_dir = matches.remove_one<path>("in_dir");
  cli.out_dir = matches.remove_one<path>("out_dir");
  cli.in_file = matches.remove_one<path>("in_file");
  cli.out_file = matches.remove_one<path>("out_file");
  auto background = matches.remove_one<BackgroundColor>("background");
  if (!background) return std::unexpected(missing("background"));
  cli.background = *background;
  auto overwrite = matches.remove_one<bool>("overwrite");
  if (!overwrite) return std::unexpected(missing("overwrite"));
  cli.overwrite = *overwrite;
  auto show_system_info = matches.remove_one<bool>("show_system_info");
  if (!show_system_info) return std::unexpected(missing("show_system_info"));
  cli.show_system_info = *show_system_info;
  auto jpeg_quality = matches.remove_one<std::uint8_t>("jpeg_quality");
  if (!jpeg_quality) return std::unexpected(missing("jpeg_quality"));
  cli.jpeg_quality = *jpeg_quality;
  cli.output_format = matches.remove_one<OutputFormat>("output_format");
  return cli;
}

// Delegates to cmdline::exit_with; the [[noreturn]] declaration relies on that call never
// returning.
void exit_on_parse_error(const cmdline::Exit& exit) { cmdline::exit_with(exit); }

// Nothing is printed and nothing exits here: a parse failure and a conversion failure both come
// back as a cmdline::Exit for the caller to act on.
std::expected<Cli, cmdline::Exit> try_parse_command_line(std::span<const std::string> argv,
                                                        cmdline::Terminals terminals) {
  // `argv` holds the program name first; the parser's own failures are already an Exit and pass
  // through unchanged.
  auto matches = cmdline::parse(build_command(), argv, terminals);
  if (!matches) return std::unexpected(std::move(matches.error()));
  auto cli = cli_from_matches(*matches);
  // Rendered against a fresh command, so the usage line names "tarnex".
  if (!cli) return std::unexpected(cmdline::render_error(build_command(), cli.error(), terminals));
  return std::move(*cli);
}

// On any Exit the process ends inside exit_on_parse_error, so the final move only runs on success.
Cli parse_command_line(std::span<const std::string> args) {
  auto cli = try_parse_command_line(args, cmdline::detect_terminals());
  if (!cli) exit_on_parse_error(cli.error());
  return std::move(*cli);
}

}  // namespace tarnex::cli
