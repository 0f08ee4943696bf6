// The image operations: one line each; each lives in a file of its own.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "imaging/image.h"
#include "os/error.h"

namespace platform_v618::imaging {

using Rgba = std::array<std::uint8_t, 4>;

// resize.cpp
/// Lanczos3 resize to exactly width x height, same pixel format; an image
/// already of that size is copied.
Image resample_lanczos3(const Image& image, std::uint32_t width, std::uint32_t height);

// convert.cpp
/// 8-bit RGB copy: alpha dropped, 16-bit by (s + 128) / 257, floats clamped and rounded.
Image convert_to_rgb8(const Image& image);
/// 8-bit RGBA copy, each pixel read as the blend reads it.
Image convert_to_rgba8(const Image& image);

// fill.cpp
/// An Rgba8 image with every pixel `pixel`.
Image fill_rgba8(std::uint32_t width, std::uint32_t height, Rgba pixel);

// blend.cpp
/// Source-over of one Rgba8 pixel onto another.
Rgba blend_pixel(Rgba bottom, Rgba top);
/// Draws the Rgba8 `top` over `bottom` (any format), top-left corners together;
/// a non-Rgba8 bottom is read as Rgba8 and written back in its own format.
void blend_over(Image& bottom, const Image& top);

// orient.cpp
Image flip_left_right(const Image& image);
Image flip_top_bottom(const Image& image);
Image rotate_cw_90(const Image& image);
Image rotate_180(const Image& image);
Image rotate_cw_270(const Image& image);

// decode.cpp and decode_<format>.cpp
/// Allocations allowed for one decoded image: 512 MiB.
inline constexpr std::uint64_t kDecodeMemoryLimit = 536'870'912;
/// Decodes by the content's signature (JPEG, PNG, WebP, BMP, TIFF), never by name.
/// Errors: "The image format could not be determined", "Memory limit exceeded",
/// or the codec's own message for damaged data.
Result<Image> decode_image(std::vector<std::uint8_t> bytes,
                           std::uint64_t memory_limit = kDecodeMemoryLimit);

// encode_<format>.cpp
/// JPEG into memory; 8-bit grey and RGB only; quality clamped to 1..100.
Result<std::vector<std::uint8_t>> encode_jpeg(const Image& image, std::uint8_t quality);
/// PNG, lossless WebP, BMP or TIFF into memory, chosen by `extension`
/// ("png", "webp", "bmp", "tif", "tiff", ASCII case ignored).
Result<std::vector<std::uint8_t>> encode_by_extension(const Image& image, std::string_view extension);

}  // namespace platform_v618::imaging
