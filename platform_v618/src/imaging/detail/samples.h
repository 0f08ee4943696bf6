// Conversions of one sample to 8 bits, shared by the 8-bit conversions and
// the blend's read of a pixel.
#pragma once

#include <algorithm>
#include <cstdint>

namespace platform_v618::imaging::detail {

/// (s + 128) / 257, the fraction cut off: 128 gives 0, 129 gives 1.
inline std::uint8_t u16_to_u8(std::uint16_t s) {
  return static_cast<std::uint8_t>((static_cast<std::uint32_t>(s) + 128u) / 257u);
}

/// min(1, max(0, f)) x 255 in float, rounded half away from zero; a NaN
/// gives 0.
inline std::uint8_t unit_float_to_u8(float f) {
  // Written so a NaN fails the comparison and lands on 0.
  const float clamped = f > 0.0f ? std::min(1.0f, f) : 0.0f;
  const float scaled = clamped * 255.0f;
  // scaled lies in [0, 255]: truncation plus the exact fraction rounds half
  // away from zero.
  const auto whole = static_cast<std::uint32_t>(scaled);
  const float fraction = scaled - static_cast<float>(whole);
  return static_cast<std::uint8_t>(fraction >= 0.5f ? whole + 1 : whole);
}

}  // namespace platform_v618::imaging::detail
