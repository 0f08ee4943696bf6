// UTF-8 and WTF-8 for the byte strings the program meets: arguments, paths, log fields.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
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

/// How far `utf16_prefix_from_utf8` got: bytes of the text taken, UTF-16 units made.
struct Utf16Prefix {
  std::size_t consumed;
  std::size_t produced;
};

/// The UTF-16 of the longest prefix of `utf8` that fits in `out`, ending only
/// between characters; each maximal ill-formed subsequence becomes U+FFFD, as in
/// `to_utf8_lossy`. Allocates nothing, so a process about to end may use it; `out`
/// needs room for two units to take any character.
Utf16Prefix utf16_prefix_from_utf8(std::string_view utf8, std::span<char16_t> out) noexcept;

// WTF-8: UTF-8 that also spells an unpaired surrogate, as its own three-byte
// sequence. It carries any UTF-16, valid Unicode or not, through byte strings.

/// `utf16` as WTF-8: pairs as four-byte sequences, unpaired surrogates as three.
std::string wtf8_from_utf16(std::u16string_view utf16);

/// The UTF-16 that `wtf8` spells; an ill-formed piece that is no surrogate
/// becomes U+FFFD, one per maximal ill-formed subsequence.
std::u16string utf16_from_wtf8(std::string_view wtf8);

/// `wtf8` as UTF-8 text, as a lossy decoding of its UTF-16 gives it: each
/// unpaired surrogate one U+FFFD, other ill-formed pieces as `to_utf8_lossy`.
std::string wtf8_to_utf8_lossy(std::string_view wtf8);

/// The program's own byte strings (arguments, the bytes of paths) as text.
/// They are WTF-8 on Windows and raw bytes elsewhere; either way every
/// ill-formed piece becomes U+FFFD.
std::string native_to_text(std::string_view bytes);

}  // namespace platform_v618::os
