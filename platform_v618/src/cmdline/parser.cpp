// Parsing from left to right; the first problem met ends the parse.
#include <algorithm>
#include <vector>

#include "cmdline/cmdline.h"
#include "cmdline/internal.h"
#include "os/path.h"
#include "os/utf8.h"

namespace platform_v618::cmdline {
namespace {

using detail::StyledText;

/// A usage error before rendering: the message is built by a callback so that
/// it can be styled for the stream.
struct Failure {
  // argument_conflict, missing_value, invalid_value, value_validation and too_many_values read
  // `arg` to name the option in their message; unknown_argument and invalid_utf8 name none.
  enum class Kind {
    unknown_argument,
    argument_conflict,
    missing_value,
    invalid_value,
    value_validation,
    too_many_values,
    invalid_utf8,
  };
  Kind kind = Kind::unknown_argument;
  const Arg* arg = nullptr;
  /// The argument or value shown in the message (already valid UTF-8).
  std::string shown{};
  std::string reason{};
  std::optional<std::string> suggested_arg{};
  std::optional<std::string> suggested_value{};
  /// Options shown in the usage line in place of "[OPTIONS]".
  std::vector<const Arg*> used{};
  // Set for unknown arguments, repeated options, values given to flags and invalid UTF-8; missing
  // and refused values end with the try-help line alone.
  bool with_usage = false;
};

// E.g. argv[0] "/usr/local/bin/tool" gives "tool"; an empty argv, a name that is not UTF-8, or one
// file_name yields nothing for falls back to command.name.
std::string program_name_of(const Command& command, std::span<const std::string> argv) {
  if (argv.empty() || !os::is_valid_utf8(argv[0])) return std::string(command.name);
  // The file name as invoked, by the platform's rules: Windows starts programs by
  // full paths with either separator.
  const auto name = os::file_name(argv[0], os::kNativeRules);
  return name ? std::string(*name) : std::string(command.name);
}

// With no options to show the line ends in " [OPTIONS]"; otherwise each is listed as the help
// shows it, e.g. "Usage: tool --out <FILE>".
void append_usage(StyledText& text, std::string_view program, const std::vector<const Arg*>& used) {
  text.header("Usage:").plain(" ").literal(program);
  if (used.empty()) {
    text.plain(" [OPTIONS]");
    return;
  }
  for (const Arg* arg : used) {
    text.plain(" ");
    detail::append_arg_display(text, *arg);
  }
}

void append_try_help(StyledText& text) {
  text.plain("\n\nFor more information, try '").literal("--help").plain("'.\n");
}

void append_possible_values(StyledText& text, const Arg& arg) {
  if (arg.possible_values.empty()) return;
  text.plain("\n  [possible values: ");
  bool first = true;
  for (std::string_view value : arg.possible_values) {
    if (!first) text.plain(", ");
    first = false;
    text.valid(detail::quote_if_spaced(value));
  }
  text.plain("]");
}

// The text is "error: " and one message, then any argument tip and value tip, then the usage line
// when asked for, and always the try-help line.
std::string render_failure(const Failure& f, std::string_view program, bool styled) {
  StyledText text(styled);
  text.error("error:").plain(" ");
  // The option as the help shows it; its value name stays plain.
  const auto option = [&](detail::Style style) { detail::append_arg_display(text, *f.arg, style); };
  switch (f.kind) {
    case Failure::Kind::unknown_argument:
      text.plain("unexpected argument '").invalid(f.shown).plain("' found");
      break;
    case Failure::Kind::argument_conflict:
      text.plain("the argument '");
      option(detail::Style::invalid);
      text.plain("' cannot be used multiple times");
      break;
    case Failure::Kind::missing_value:
      text.plain("a value is required for '");
      option(detail::Style::literal);
      text.plain("' but none was supplied");
      append_possible_values(text, *f.arg);
      break;
    case Failure::Kind::invalid_value:
      text.plain("invalid value '").invalid(f.shown).plain("' for '");
      option(detail::Style::literal);
      text.plain("'");
      append_possible_values(text, *f.arg);
      break;
    case Failure::Kind::value_validation:
      text.plain("invalid value '").invalid(f.shown).plain("' for '");
      option(detail::Style::literal);
      text.plain("': ").plain(f.reason);
      break;
    case Failure::Kind::too_many_values:
      text.plain("unexpected value '").invalid(f.shown).plain("' for '");
      option(detail::Style::literal);
      text.plain("' found; no more were expected");
      break;
    case Failure::Kind::invalid_utf8:
      text.plain("invalid UTF-8 was detected in one or more arguments");
      break;
  }
  const auto tip = [&](std::string_view what, const std::string& suggestion) {
    text.plain("\n\n  ").valid("tip:").plain(" a similar ").plain(what).plain(" exists: '");
    text.valid(suggestion).plain("'");
  };
  if (f.suggested_arg) tip("argument", *f.suggested_arg);
  if (f.suggested_value) tip("value", *f.suggested_value);
  if (f.with_usage) {
    text.plain("\n\n");
    append_usage(text, program, f.used);
  }
  append_try_help(text);
  return text.take();
}

/// What a parse step can end with besides going on.
struct Stop {
  enum class Help { none, requested, empty_command_line };
  std::optional<Failure> failure;
  Help help = Help::none;
};

// Walks the words once, keeping at most one option that waits for its value in the next word. It
// keeps a reference to the Command and pointers into its args, so the Command must outlive it.
class Parser {
 public:
  Parser(const Command& command) : command_(command) {
    for (const Arg& arg : command.args) all_.push_back(&arg);
    // The help option is searched last, so a declared option with long name "help" or short name
    // 'h' shadows it.
    all_.push_back(&detail::help_arg());
  }

  /// Runs the parse; nothing on success.
  std::optional<Stop> run(std::span<const std::string> args) {
    // After "--" every later word is reported as unexpected, since the command takes no positional
    // values.
    bool escaped = false;
    for (const std::string& arg : args) {
      std::optional<Stop> stop;
      if (escaped) {
        stop = unknown_word(arg);
      } else if (arg == "--") {
        escaped = true;
      } else if (arg.starts_with("--")) {
        stop = long_option(arg);
      } else if (arg.size() > 1 && arg[0] == '-') {
        stop = short_options(arg);
      } else if (pending_ && !pending_->value) {
        pending_->value = arg;
      } else {
        stop = unknown_word(arg);
      }
      if (stop) return stop;
    }
    // A trailing option with no value, as in "tool --out", fails here with missing_value.
    if (auto failure = resolve_pending()) return Stop{std::move(failure)};
    // used_ holds only options given on the line, and help never enters it, so "tool --" counts as
    // empty and shows the help as an error.
    if (command_.arg_required_else_help && used_.empty()) {
      return Stop{std::nullopt, Stop::Help::empty_command_line};
    }
    // Options not given get their default text parsed as if typed; a flag without one gets
    // "false", a value option without one stays absent. A refused default ends the parse like a
    // bad typed value.
    for (const Arg& arg : command_.args) {
      if (matches_.contains(arg.id)) continue;
      std::string_view text = arg.default_text ? *arg.default_text : std::string_view();
      if (!arg.default_text) {
        if (arg.kind != ArgKind::flag) continue;
        text = "false";
      }
      if (auto failure = store(arg, text, ValueSource::default_value)) return Stop{std::move(failure)};
    }
    return std::nullopt;
  }

  Matches take_matches() { return std::move(matches_); }

 private:
  struct Pending {
    const Arg* arg;
    std::optional<std::string> value;
  };

  const Arg* find_long(std::string_view name) const {
    for (const Arg* arg : all_)
      if (arg->long_name == name) return arg;
    return nullptr;
  }

  const Arg* find_short(char32_t c) const {
    for (const Arg* arg : all_)
      if (arg->short_name != '\0' && static_cast<char32_t>(arg->short_name) == c) return arg;
    return nullptr;
  }

  // Any failure of the waiting option's value is dropped so that the stray word is what gets
  // reported; the usage line shows plain [OPTIONS].
  std::optional<Stop> unknown_word(const std::string& arg) {
    (void)resolve_pending();
    Failure f{.kind = Failure::Kind::unknown_argument, .shown = os::native_to_text(arg)};
    f.with_usage = true;
    return Stop{std::move(f)};
  }

  std::optional<Stop> long_option(const std::string& arg) {
    // For "--out=a=b" the name is "out" and the value "a=b"; "--out=" gives an empty value that is
    // still present, so it is stored rather than awaited.
    const std::string_view rest = std::string_view(arg).substr(2);
    const std::size_t eq = rest.find('=');
    const std::string_view name = rest.substr(0, eq);
    std::optional<std::string> value;
    if (eq != std::string_view::npos) value = std::string(rest.substr(eq + 1));

    const Arg* found = os::is_valid_utf8(name) && !name.empty() ? find_long(name) : nullptr;
    if (found == nullptr) {
      // A failure of the pending value gives way to this one.
      (void)resolve_pending();
      Failure f{.kind = Failure::Kind::unknown_argument, .shown = os::native_to_text(arg)};
      f.with_usage = true;
      // The usage line lists the options given so far and then the suggested one; a pending option
      // whose value just failed is included, since store records an option before parsing its
      // value.
      f.used = used_;
      if (!name.empty()) {
        std::vector<std::string_view> longs;
        for (const Arg* a : all_) longs.push_back(a->long_name);
        // Candidates include "help"; "--ouput" would suggest "--output", whose Jaro similarity (1
        // + 5/6 + 4/5) / 3 ≈ 0.88 is above 0.7.
        if (auto best = best_suggestion(os::native_to_text(name), longs)) {
          f.suggested_arg = "--" + *best;
          add_used(f.used, find_long(*best));
        }
      }
      return Stop{std::move(f)};
    }
    if (found->kind == ArgKind::flag && value) {
      (void)resolve_pending();
      Failure f{.kind = Failure::Kind::too_many_values, .arg = found, .shown = os::native_to_text(*value)};
      f.with_usage = true;
      f.used = used_;
      add_used(f.used, found);
      return Stop{std::move(f)};
    }
    return react(*found, std::move(value));
  }

  // Walks a cluster one UTF-8 character at a time: flags are stored and the walk continues, while
  // the first value option takes the rest of the word, so "-vofile" and "-vo=file" both give -o
  // "file", and a bare "-o" waits.
  std::optional<Stop> short_options(const std::string& arg) {
    std::string_view rest = std::string_view(arg).substr(1);
    while (!rest.empty()) {
      const auto c = os::decode_utf8_char(rest);
      const Arg* found = c ? find_short(c->code_point) : nullptr;
      // An unknown or undecodable character rejects the whole word as typed; flags earlier in the
      // cluster are already stored, but the parse ends.
      if (found == nullptr) {
        (void)resolve_pending();
        Failure f{.kind = Failure::Kind::unknown_argument, .shown = os::native_to_text(arg)};
        f.with_usage = true;
        return Stop{std::move(f)};
      }
      rest.remove_prefix(c->length);
      if (found->kind == ArgKind::flag) {
        if (auto stop = react(*found, std::nullopt)) return stop;
        continue;
      }
      std::optional<std::string> value;
      if (!rest.empty()) {
        if (rest.front() == '=') rest.remove_prefix(1);
        value = std::string(rest);
      }
      return react(*found, std::move(value));
    }
    return std::nullopt;
  }

  /// Acts on a declared option that was just reached.
  std::optional<Stop> react(const Arg& arg, std::optional<std::string> value) {
    // Settles the previous waiting option first, so "--out --verbose" reports the missing value of
    // --out.
    if (auto failure = resolve_pending()) return Stop{std::move(failure)};
    // Checked by address before the repetition test, so "-h -h" still prints help.
    if (&arg == &detail::help_arg()) return Stop{std::nullopt, Stop::Help::requested};
    // A repetition is known the moment the option is reached, before its value.
    if (std::find(used_.begin(), used_.end(), &arg) != used_.end()) {
      // An option enters used_ only when its value is stored, so "--out --out" is reported by
      // resolve_pending as a missing value rather than as a repeat.
      Failure f{.kind = Failure::Kind::argument_conflict, .arg = &arg};
      f.with_usage = true;
      return Stop{std::move(f)};
    }
    if (arg.kind == ArgKind::flag) {
      if (auto failure = store(arg, "true", ValueSource::command_line)) return Stop{std::move(failure)};
      return std::nullopt;
    }
    if (value) {
      if (auto failure = store(arg, *value, ValueSource::command_line)) return Stop{std::move(failure)};
      return std::nullopt;
    }
    pending_ = Pending{&arg, std::nullopt};
    return std::nullopt;
  }

  /// The option waiting for its value gets it now, or fails for want of one.
  std::optional<Failure> resolve_pending() {
    if (!pending_) return std::nullopt;
    // pending_ is cleared before storing, so after a failure no option is left waiting.
    Pending pending = std::move(*pending_);
    pending_.reset();
    if (!pending.value) return Failure{.kind = Failure::Kind::missing_value, .arg = pending.arg};
    return store(*pending.arg, *pending.value, ValueSource::command_line);
  }

  std::optional<Failure> store(const Arg& arg, std::string_view raw, ValueSource source) {
    // Only typed values count as used, which keeps defaults out of usage lines and out of the
    // empty-line check in run.
    if (source == ValueSource::command_line) used_.push_back(&arg);
    auto parsed = arg.parser(arg, raw);
    if (parsed) {
      matches_.insert(arg.id, std::move(*parsed), source);
      return std::nullopt;
    }
    Failure f{.arg = &arg, .shown = os::native_to_text(raw)};
    switch (parsed.error().kind) {
      case ValueError::Kind::invalid_utf8:
        f.kind = Failure::Kind::invalid_utf8;
        f.with_usage = true;
        break;
      case ValueError::Kind::invalid_value:
        f.kind = Failure::Kind::invalid_value;
        f.suggested_value = best_suggestion(f.shown, arg.possible_values);
        break;
      case ValueError::Kind::validation:
        f.kind = Failure::Kind::value_validation;
        f.reason = parsed.error().reason;
        break;
    }
    return f;
  }

  static void add_used(std::vector<const Arg*>& used, const Arg* arg) {
    if (arg != nullptr && std::find(used.begin(), used.end(), arg) == used.end()) used.push_back(arg);
  }

  const Command& command_;
  std::vector<const Arg*> all_;
  std::optional<Pending> pending_;
  /// Options the user gave, in the order first met.
  std::vector<const Arg*> used_;
  Matches matches_;
};

}  // namespace

std::expected<Matches, Exit> parse(const Command& command, std::span<const std::string> argv,
                                   Terminals terminals) {
  const std::string program = program_name_of(command, argv);
  Parser parser(command);
  const auto args = argv.empty() ? argv : argv.subspan(1);
  std::optional<Stop> stop = parser.run(args);
  // Success gives the matches; a usage failure goes to standard error with code 2, a help request
  // to standard output with code 0, and the help for an empty line to standard error with code 2.
  if (!stop) return parser.take_matches();
  if (stop->failure) {
    return std::unexpected(
        Exit{Stream::err, render_failure(*stop->failure, program, use_styles(terminals.err)), 2});
  }
  // A help request prints on standard output; the help shown for an empty
  // command line is an error.
  if (stop->help == Stop::Help::requested) {
    return std::unexpected(Exit{Stream::out, help_text(command, program, use_styles(terminals.out)), 0});
  }
  return std::unexpected(Exit{Stream::err, help_text(command, program, use_styles(terminals.err)), 2});
}

// Unlike parse, the usage line names command.name, never argv[0], and always shows [OPTIONS]; the
// message is printed plain.
Exit render_error(const Command& command, const Error& error, Terminals terminals) {
  StyledText text(use_styles(terminals.err));
  text.error("error:").plain(" ").plain(error.message).plain("\n\n");
  append_usage(text, command.name, {});
  append_try_help(text);
  return Exit{Stream::err, text.take(), 2};
}

}  // namespace platform_v618::cmdline
