// Shared pieces of the decoders and encoders: the per-format entry points,
// the allocation check and the refusal messages.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "imaging/image.h"
#include "os/error.h"

namespace platform_v618::imaging::detail {

using Bytes = std::span<const std::uint8_t>;
using Encoded = Result<std::vector<std::uint8_t>>;

inline constexpr std::string_view kMemoryLimitExceeded = "Memory limit exceeded";
inline constexpr std::string_view kFormatUnknown = "The image format could not be determined";

/// Whether width x height pixels of `bytes_per_pixel` bytes fit `limit`,
/// computed so that no product can wrap.
inline bool fits_memory_limit(std::uint64_t width, std::uint64_t height, std::uint64_t bytes_per_pixel,
                              std::uint64_t limit) {
  if (width == 0 || height == 0 || bytes_per_pixel == 0) return true;
  if (width > limit / bytes_per_pixel) return false;
  const std::uint64_t row = width * bytes_per_pixel;
  return height <= limit / row;
}

/// "The encoder or decoder for <codec> does not support the color type `X`".
inline Error unsupported_color_type(std::string_view codec, PixelFormat format) {
  std::string text = "The encoder or decoder for ";
  text += codec;
  text += " does not support the color type `";
  text += pixel_format_name(format);
  text += '`';
  return Error(std::move(text));
}

// Decoders: `data` starts with the format's signature; the result's pixel
// buffer is allocated only after its size was checked against `limit`.
Result<Image> decode_jpeg(Bytes data, std::uint64_t limit);
Result<Image> decode_png(Bytes data, std::uint64_t limit);
Result<Image> decode_webp(Bytes data, std::uint64_t limit);
Result<Image> decode_bmp(Bytes data, std::uint64_t limit);
Result<Image> decode_tiff(Bytes data, std::uint64_t limit);

// Encoders behind encode_by_extension.
Encoded encode_png(const Image& image);
Encoded encode_webp(const Image& image);
Encoded encode_bmp(const Image& image);
Encoded encode_tiff(const Image& image);

}  // namespace platform_v618::imaging::detail
