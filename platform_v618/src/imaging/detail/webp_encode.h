// The lossless WebP encoder's two settings and the test that chooses between
// them by the image's content.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imaging/detail/codec_common.h"

namespace platform_v618::imaging::detail {

/// `quick`: libwebp's method 0, a fixed predictor and no colour cache, several
/// times faster; within 5 % of `thorough` on textured photographs, far larger
/// on smooth ones and on cut-outs. `thorough`: method 1 at quality 30, within
/// 1 % of libwebp's defaults on every kind of image.
enum class WebpEffort : std::uint8_t { quick, thorough };

/// Where the content test looks: `strips` bands of `rows` rows, one centred
/// in each of as many equal parts of the image's height. An image of no more
/// than strips x rows rows is judged on the whole of it.
struct WebpSampling {
  std::uint32_t strips = 8;
  std::uint32_t rows = 32;
};

/// The sample's bytes with each effort, summed over its strips; both 0 when
/// some strip cannot be encoded.
struct WebpSampleSizes {
  std::size_t quick = 0;
  std::size_t thorough = 0;
};
WebpSampleSizes measure_webp_sample(const Image& image, const WebpSampling& sampling = {});

/// The effort an L8, La8, Rgb8 or Rgba8 image calls for: `quick` when it is
/// opaque and its sample, encoded both ways, comes out at most a few per cent
/// larger with `quick`; otherwise, and when the sample cannot be encoded,
/// `thorough`.
WebpEffort choose_webp_effort(const Image& image, const WebpSampling& sampling = {});

/// Lossless WebP of an L8, La8, Rgb8 or Rgba8 image with `effort`, keeping
/// the colour of transparent pixels; what encode_webp(image) does with the
/// effort chosen for it.
Encoded encode_webp(const Image& image, WebpEffort effort);

}  // namespace platform_v618::imaging::detail
