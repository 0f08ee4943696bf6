// The parallel PNG encoder's settings and its row filters.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imaging/detail/codec_common.h"

namespace platform_v618::imaging::detail {

/// The PNG filter applied to every row, or `adaptive`: per row the one whose
/// output has the smallest sum of magnitudes, as libpng chooses by default.
enum class PngFilter : std::uint8_t { none, sub, up, average, paeth, adaptive };

/// The defaults were measured on real photographs against libpng's (zlib level
/// 6, adaptive filters): textured ones, smooth upscaled portraits and cut-outs,
/// as RGB and RGBA (bench/README.md). Up at level 4 with Z_FILTERED stays
/// within a few per cent of libpng's size, or below it, at a fifth of its work
/// on one core; levels 1 to 3 and Z_RLE lose 15 to 60 % on some of them.
struct PngSettings {
  PngFilter filter = PngFilter::up;
  /// zlib level, 0 to 9.
  int level = 4;
  /// zlib strategy (Z_DEFAULT_STRATEGY, Z_FILTERED, Z_RLE, ...); 1 is Z_FILTERED.
  int strategy = 1;
  /// Bytes of image rows compressed as one strip, at least one row; strips
  /// are compressed at the same time, so the output depends on this value
  /// but never on the number of threads.
  std::size_t strip_bytes = std::size_t{1} << 20;
};

/// PNG with `settings`; what encode_png(image) does with the defaults.
Encoded encode_png(const Image& image, const PngSettings& settings);

/// Writes the filter type byte and the `n` filtered bytes of `row` to `out`
/// (n + 1 bytes); `prev` is the row above (all zero for the first row) and
/// `bpp` the bytes per pixel, at least 1.
void png_filter_row(PngFilter filter, const std::uint8_t* row, const std::uint8_t* prev, std::size_t n,
                    std::size_t bpp, std::uint8_t* out);

}  // namespace platform_v618::imaging::detail
