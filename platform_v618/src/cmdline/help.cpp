// The help screen: usage line, then one line per option with its help text.
#include <algorithm>
#include <vector>

#include "cmdline/cmdline.h"
#include "cmdline/internal.h"
#include "os/utf8.h"

namespace platform_v618::cmdline {
namespace detail {

const Arg& help_arg() {
  static const Arg arg{.id = "help",
                       .kind = ArgKind::flag,
                       .short_name = 'h',
                       .long_name = "help",
                       .help = "Print help",
                       .parser = flag_value};
  return arg;
}

std::string arg_display(const Arg& arg) {
  std::string out = "--";
  out.append(arg.long_name);
  if (arg.kind == ArgKind::value) {
    out.append(" <").append(arg.value_name).append(">");
  }
  return out;
}

void append_arg_display(StyledText& text, const Arg& arg, Style name_style) {
  text.styled(name_style, std::string("--").append(arg.long_name));
  if (arg.kind == ArgKind::value) {
    text.plain(" ").placeholder(std::string("<").append(arg.value_name).append(">"));
  }
}

std::size_t display_width(std::string_view text) { return os::to_code_points(text).size(); }

std::string quote_if_spaced(std::string_view text) {
  const bool spaced = std::any_of(text.begin(), text.end(), [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
  });
  if (!spaced) return std::string(text);
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

}  // namespace detail

namespace {

// Help is laid out for a console of this many columns; text is never wrapped.
constexpr std::size_t kTermWidth = 100;
constexpr std::size_t kNextLineIndent = 10;

/// The bracketed additions after a help text: default, then possible values.
std::string spec_values(const Arg& arg) {
  std::vector<std::string> parts;
  if (arg.kind == ArgKind::value && arg.default_text) {
    parts.push_back("[default: " + detail::quote_if_spaced(*arg.default_text) + "]");
  }
  if (!arg.possible_values.empty()) {
    std::string list;
    for (std::string_view value : arg.possible_values) {
      if (!list.empty()) list.append(", ");
      list.append(detail::quote_if_spaced(value));
    }
    parts.push_back("[possible values: " + list + "]");
  }
  std::string out;
  for (const auto& part : parts) {
    if (!out.empty()) out.push_back(' ');
    out.append(part);
  }
  return out;
}

std::string help_body(const Arg& arg) {
  std::string body(arg.help);
  const std::string extra = spec_values(arg);
  if (!extra.empty()) {
    if (!body.empty()) body.push_back(' ');
    body.append(extra);
  }
  return body;
}

}  // namespace

std::string help_text(const Command& command, std::string_view program_name, bool styled) {
  std::vector<const Arg*> shown;
  for (const Arg& arg : command.args) shown.push_back(&arg);
  shown.push_back(&detail::help_arg());

  std::size_t longest = 0;
  for (const Arg* arg : shown) {
    longest = std::max(longest, detail::display_width(detail::arg_display(*arg)));
  }
  // Two spaces, "-x, " (or four spaces), the long part, two spaces.
  const std::size_t taken = longest + 8;
  // Help texts move to lines of their own when the option column is wide and
  // some help text would not fit beside it.
  const bool next_line = std::any_of(shown.begin(), shown.end(), [&](const Arg* arg) {
    const std::size_t width = detail::display_width(help_body(*arg));
    return kTermWidth >= taken && static_cast<double>(taken) / kTermWidth > 0.40 &&
           width > kTermWidth - taken;
  });

  detail::StyledText text(styled);
  text.header("Usage:").plain(" ").literal(program_name).plain(" [OPTIONS]\n\n");
  text.header("Options:").plain("\n");
  for (const Arg* arg : shown) {
    text.plain("  ");
    if (arg->short_name != '\0') {
      text.literal(std::string{'-', arg->short_name}).plain(", ");
    } else {
      text.plain("    ");
    }
    detail::append_arg_display(text, *arg);
    const std::string body = help_body(*arg);
    if (!body.empty()) {
      if (next_line) {
        text.plain("\n").plain(std::string(kNextLineIndent, ' '));
      } else {
        const std::size_t width = detail::display_width(detail::arg_display(*arg));
        text.plain(std::string(longest - width + 2, ' '));
      }
      text.plain(body);
    }
    text.plain("\n");
  }
  return text.take();
}

}  // namespace platform_v618::cmdline
