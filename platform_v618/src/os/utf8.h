// UTF-8 decoding for the byte strings the program meets: arguments, paths, log fields.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform_v618::os {

/// One decoded code point and the number of bytes it took.
struct DecodedChar {
  char32_t code_point;
  std::size_t length;
};

/// Decodes the code point at the start of `bytes`; nothing when the bytes
/// there are not well-formed UTF-8 (or `bytes` is empty).
std::optional<DecodedChar> decode_utf8_char(std::string_view bytes);

/// Whether `bytes` is well-formed UTF-8 (no surrogates, no overlong forms).
bool is_valid_utf8(std::string_view bytes);

/// `bytes` with each maximal ill-formed subsequence replaced by U+FFFD.
std::string to_utf8_lossy(std::string_view bytes);

/// The code points of `text`, ill-formed parts as U+FFFD.
std::u32string to_code_points(std::string_view text);

}  // namespace platform_v618::os
