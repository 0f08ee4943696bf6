// The opaque compositing step's stretch and blend in one pass.
#pragma once

#include <cstdint>

#include "imaging/image.h"

namespace platform_v618::imaging::detail {

/// The bytes of blend_over(bottom, resample_lanczos3_fast(top, width,
/// height)) for an Rgb8, Rgba8 or L8 bottom and an Rgba8 top, without the
/// stretched image: each band of rows is stretched into a buffer of its
/// thread's own and blended at once. Returns false, leaving `bottom` alone,
/// for any other bottom or top format.
bool stretch_blend_over_fast(Image& bottom, const Image& top, std::uint32_t width, std::uint32_t height);

}  // namespace platform_v618::imaging::detail
