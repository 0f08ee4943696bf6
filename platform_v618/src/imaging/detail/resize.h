// The two paths behind resample_lanczos3; the fast one must give the
// reference's bytes exactly.
#pragma once

#include <cstdint>

#include "imaging/image.h"

namespace platform_v618::imaging::detail {

/// The formula plainly, one thread, every pixel format.
Image resample_lanczos3_reference(const Image& image, std::uint32_t width, std::uint32_t height);
/// Weight tables once per axis, rows spread over detail::thread_count()
/// threads, vectorised across output samples; every pixel format.
Image resample_lanczos3_fast(const Image& image, std::uint32_t width, std::uint32_t height);

}  // namespace platform_v618::imaging::detail
