// CSS colour text to four channels between 0 and 1.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace platform_v618::css_color {

/// Parses a CSS colour: #rgb, #rgba, #rrggbb, #rrggbbaa; rgb()/rgba() in the
/// comma and the space syntax; hsl()/hsla(); hwb(); the CSS named colours and
/// "transparent". Gives red, green, blue and alpha, each clamped to 0..1, or
/// nothing when the text is no such colour. The text is not trimmed.
std::optional<std::array<float, 4>> parse_css_color(std::string_view text);

/// The number of named colours known (without "transparent").
std::size_t named_color_count();

}  // namespace platform_v618::css_color
