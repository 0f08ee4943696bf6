// Helpers shared by the resize paths: the Lanczos3 kernel, the per-axis
// weight tables and the conversion of a filtered value to a sample.
//
// Arithmetic, fixed here so every path gives the same bytes:
// - Tap geometry (ratio, scale, support, centre c, the window and the kernel
//   argument (i - c + 0.5) / scale) is computed in double, so positions stay
//   exact on axes longer than float's 24-bit mantissa; K itself is computed in
//   double and rounded to float.
// - Normalisation is in float: the float weights are summed with i ascending,
//   then each weight is divided by that sum.
// - Each pass sums float(sample) x weight into a float that starts at 0, taps
//   in ascending source order, one rounding per multiply and per add (the build
//   forbids contraction into fused multiply-adds).
// - The intermediate of the column pass stays float; only the row pass's
//   results become samples: integer formats clamped to their range and
//   rounded half away from zero, float formats stored as they are.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <type_traits>
#include <vector>

#include "imaging/image.h"

namespace platform_v618::imaging::detail {

/// Lanczos3: sinc(x) x sinc(x / 3) for |x| below 3, else 0.
inline double lanczos3(double x) {
  constexpr double pi = 3.14159265358979323846;
  if (x == 0.0) return 1.0;
  if (std::fabs(x) >= 3.0) return 0.0;
  const double px = pi * x;
  const double px3 = pi * (x / 3.0);
  return (std::sin(px) / px) * (std::sin(px3) / px3);
}

/// The taps of every result sample along one axis of n source samples
/// resized to m: result o reads source samples first[o] .. first[o] +
/// count[o] - 1 with the weights starting at weights[offset[o]].
struct AxisWeights {
  std::vector<std::uint32_t> first;
  std::vector<std::uint32_t> count;
  std::vector<std::size_t> offset;
  std::vector<float> weights;

  const float* weights_of(std::size_t o) const { return weights.data() + offset[o]; }
};

/// The normalised Lanczos3 weights for n source samples to m results; n, m > 0.
inline AxisWeights lanczos3_axis_weights(std::uint32_t n, std::uint32_t m) {
  AxisWeights axis;
  axis.first.resize(m);
  axis.count.resize(m);
  axis.offset.resize(m);
  const double ratio = static_cast<double>(n) / static_cast<double>(m);
  const double scale = std::max(1.0, ratio);
  const double support = 3.0 * scale;
  // About 2 x support + 1 taps per result, fewer at the edges.
  axis.weights.reserve(static_cast<std::size_t>(m) * (static_cast<std::size_t>(2.0 * support) + 2));
  for (std::uint32_t o = 0; o < m; ++o) {
    const double c = (static_cast<double>(o) + 0.5) * ratio;
    const auto lo = std::max<std::int64_t>(0, static_cast<std::int64_t>(std::floor(c - support)));
    const auto hi = std::min<std::int64_t>(n, static_cast<std::int64_t>(std::ceil(c + support)));
    axis.first[o] = static_cast<std::uint32_t>(lo);
    axis.count[o] = static_cast<std::uint32_t>(hi - lo);
    axis.offset[o] = axis.weights.size();
    float sum = 0.0f;
    for (std::int64_t i = lo; i < hi; ++i) {
      const float w = static_cast<float>(lanczos3((static_cast<double>(i) - c + 0.5) / scale));
      axis.weights.push_back(w);
      sum = sum + w;
    }
    // The tap nearest c lies within 0.5 of it, so its weight is above 0.6 and
    // the sum stays positive.
    for (std::size_t k = axis.offset[o]; k < axis.weights.size(); ++k) axis.weights[k] = axis.weights[k] / sum;
  }
  return axis;
}

/// A filtered value as a sample of type T: integers clamped to their range
/// and rounded half away from zero, floats unchanged.
template <class T>
inline T to_sample(float v) {
  if constexpr (std::is_floating_point_v<T>) {
    return v;
  } else {
    constexpr float top = static_cast<float>(std::numeric_limits<T>::max());
    // Also sends a NaN to 0: no cast of a NaN to an integer.
    if (!(v > 0.0f)) return 0;
    if (v >= top) return std::numeric_limits<T>::max();
    // For 0 < v < 2^23, v - trunc(v) is exact, so this is round half away
    // from zero without a call to roundf.
    const auto whole = static_cast<std::uint32_t>(v);
    const float fraction = v - static_cast<float>(whole);
    return static_cast<T>(fraction >= 0.5f ? whole + 1 : whole);
  }
}

/// The result of a resize that needs no filtering: a copy when the size is
/// unchanged, an all-zero image when either image has no pixels.
inline std::optional<Image> resize_without_filter(const Image& image, std::uint32_t width,
                                                  std::uint32_t height) {
  if (image.width() == width && image.height() == height) return image;
  if (width == 0 || height == 0 || image.width() == 0 || image.height() == 0) {
    return Image(width, height, image.format());
  }
  return std::nullopt;
}

}  // namespace platform_v618::imaging::detail
