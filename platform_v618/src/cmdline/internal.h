// Pieces shared by the help screen and the parser.
#pragma once

#include <string>
#include <string_view>

#include "cmdline/cmdline.h"
#include "cmdline/styled_text.h"

namespace platform_v618::cmdline::detail {

/// The automatic help option.
const Arg& help_arg();

/// The option as the help screen shows it: "--long" and, for an option with a
/// value, " <VALUE>".
std::string arg_display(const Arg& arg);

/// Appends the styled form of `arg_display`: the long name in `name_style`, the
/// value name plain.
void append_arg_display(StyledText& text, const Arg& arg, Style name_style = Style::literal);

/// Width in columns (code points) of a text.
std::size_t display_width(std::string_view text);

/// `text` in double quotes when it holds whitespace.
std::string quote_if_spaced(std::string_view text);

}  // namespace platform_v618::cmdline::detail
