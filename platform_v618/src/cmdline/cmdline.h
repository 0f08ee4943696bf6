// A declarative command-line parser: option rows, help screen, usage errors.
//
// The parser knows nothing of any program's options. A `Command` holds a table of
// `Arg` rows; `parse` takes the raw argument bytes (WTF-8 on Windows, see
// os/args.h) and gives either the parsed values or an `Exit`: the text to write,
// its stream and the exit code. Only the caller writes and ends the process.
#pragma once

#include <any>
#include <compare>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "os/fd.h"

namespace platform_v618::cmdline {

struct Arg;

/// Why a value parser refused a value.
struct ValueError {
  enum class Kind {
    /// The value is not valid UTF-8 and the parser needs text.
    invalid_utf8,
    /// The value is not one of the argument's possible values.
    invalid_value,
    /// The parser rejected the value; `reason` says why.
    validation,
  };
  Kind kind = Kind::validation;
  std::string reason;

  static ValueError invalid_utf8() { return {Kind::invalid_utf8, {}}; }
  static ValueError invalid_value() { return {Kind::invalid_value, {}}; }
  static ValueError validation(std::string why) { return {Kind::validation, std::move(why)}; }
};

/// Turns the raw bytes of a value into a typed value, boxed.
using ValueParser = std::expected<std::any, ValueError> (*)(const Arg& arg, std::string_view raw);

enum class ArgKind {
  /// Takes exactly one value.
  value,
  /// Takes no value; its parser gets "true" when present, else its default text
  /// or "false".
  flag,
};

/// One option of a command: its spellings, help line and value parser.
struct Arg {
  /// The name its value is stored under in `Matches`.
  std::string_view id{};
  ArgKind kind = ArgKind::value;
  /// '\0' for none.
  char short_name = '\0';
  /// Without the leading dashes; every option has one.
  std::string_view long_name{};
  /// Shown between angle brackets; unused by flags.
  std::string_view value_name{};
  /// Parsed, exactly as if typed, when the option is not given.
  std::optional<std::string_view> default_text{};
  /// A closed list of values, shown in help and in errors; the value parser
  /// decides what it accepts and refuses others with `invalid_value`.
  std::span<const std::string_view> possible_values{};
  bool ignore_case = false;
  std::string_view help{};
  ValueParser parser = nullptr;
};

/// A command: its name, its settings and its options in help-screen order.
/// An automatic `-h, --help` option ("Print help") follows the declared ones.
struct Command {
  /// Used in usage lines when no program name is known.
  std::string_view name;
  /// An empty command line shows the help as an error.
  bool arg_required_else_help = false;
  std::vector<Arg> args;
};

enum class Stream { out, err };

/// What ends the process instead of a parse result.
struct Exit {
  Stream stream = Stream::err;
  std::string text;
  int exit_code = 2;

  friend bool operator==(const Exit&, const Exit&) = default;
};

/// Whether each output stream is a terminal (styling is only used on one).
struct Terminals {
  bool out = false;
  bool err = false;
};

/// Looks at the process's standard output and error: `styled_terminals` of the
/// streams that are terminals.
Terminals detect_terminals();

/// Of `terminals`, the ones that show styles: all of them where the terminal shows
/// colour sequences (a Windows console once its virtual-terminal processing is on,
/// which this switches on when it is off), none where the console refuses. Asks the
/// console nothing when no stream is a terminal.
Terminals styled_terminals(Terminals terminals, const os::detail::ConsoleSys& sys);

/// Whether text for a stream should carry ANSI styles: never when NO_COLOR is
/// set non-empty; always when CLICOLOR_FORCE is set to something other than "0";
/// never when CLICOLOR is "0" or TERM is "dumb"; else when it is a terminal.
bool use_styles(bool is_terminal);

enum class ValueSource { command_line, default_value };

/// The parsed values, by argument id.
class Matches {
 public:
  void insert(std::string_view id, std::any value, ValueSource source);
  bool contains(std::string_view id) const;
  std::optional<ValueSource> source(std::string_view id) const;

  /// Moves the value stored under `id` out; nothing when there is none.
  /// A value of another type is a programming error and aborts.
  template <class T>
  std::optional<T> remove_one(std::string_view id) {
    auto it = values_.find(id);
    if (it == values_.end()) return std::nullopt;
    T* typed = std::any_cast<T>(&it->second.value);
    if (typed == nullptr) type_mismatch(id);
    std::optional<T> out(std::move(*typed));
    values_.erase(it);
    return out;
  }

 private:
  [[noreturn]] static void type_mismatch(std::string_view id);

  struct Entry {
    std::any value;
    ValueSource source;
  };
  std::map<std::string, Entry, std::less<>> values_;
};

/// An error found after parsing (for example by the code that reads `Matches`).
struct Error {
  enum class Kind { missing_required_argument };
  Kind kind = Kind::missing_required_argument;
  std::string message;
};

/// Parses `argv` (the program name first) against `command`.
/// The program name shown in usage lines is the file name of argv[0] under the
/// platform's path rules when argv[0] is valid UTF-8 and has one, else the
/// command's name.
std::expected<Matches, Exit> parse(const Command& command, std::span<const std::string> argv,
                                   Terminals terminals);

/// The help screen of `command`, as `-h` and `--help` print it.
std::string help_text(const Command& command, std::string_view program_name, bool styled);

/// Renders an error found after parsing against `command` (usage line with the
/// command's name).
Exit render_error(const Command& command, const Error& error, Terminals terminals);

/// Writes the exit's text to its stream and ends the process with its code.
/// A failed write does not change the exit code.
[[noreturn]] void exit_with(const Exit& exit);

/// The usual value parsers.
/// A path: any argument accepted, kept exactly (std::filesystem::path).
std::expected<std::any, ValueError> path_value(const Arg& arg, std::string_view raw);
/// A flag's state: "true" or "false" (bool).
std::expected<std::any, ValueError> flag_value(const Arg& arg, std::string_view raw);

/// A similarity as an exact fraction, so that thresholds and ties are compared
/// without rounding (7/10 is not above 7/10).
struct Similarity {
  std::uint64_t numerator = 0;
  std::uint64_t denominator = 1;

  friend std::strong_ordering operator<=>(const Similarity& x, const Similarity& y);
  friend bool operator==(const Similarity& x, const Similarity& y) { return (x <=> y) == 0; }
};

/// The Jaro similarity of two texts, over their code points: 1 for equal texts,
/// 0 when nothing matches (or exactly one is empty). Exact while the product of
/// the two lengths and the number of matches stays below 2^62 (for example two
/// texts of up to a million code points each).
Similarity jaro_similarity(std::string_view a, std::string_view b);

/// The candidate most similar to `typed` when its similarity exceeds 0.7; among
/// equally similar ones, the last.
std::optional<std::string> best_suggestion(std::string_view typed,
                                           std::span<const std::string_view> candidates);

}  // namespace platform_v618::cmdline
