// Lookup of the CSS named colours.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace platform_v618::css_color::detail {

/// 0xRRGGBB of a colour name, letter case ignored.
std::optional<std::uint32_t> find_named_color(std::string_view name);

std::size_t named_color_total();

}  // namespace platform_v618::css_color::detail
