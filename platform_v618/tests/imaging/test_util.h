// Shared test helpers for the imaging tests: byte-exact comparison with a
// useful report, switches for the fast paths, deterministic test images.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "imaging/detail/fast_paths.h"
#include "imaging/image.h"

namespace platform_v618::imaging::test {

/// Sets the fast-path switch for a scope and restores "on" afterwards.
class ScopedFastPaths {
 public:
  explicit ScopedFastPaths(bool enabled) { detail::set_fast_paths(enabled); }
  ~ScopedFastPaths() { detail::set_fast_paths(true); }
  ScopedFastPaths(const ScopedFastPaths&) = delete;
  ScopedFastPaths& operator=(const ScopedFastPaths&) = delete;
};

/// Sets the thread count for a scope and restores the default (0) afterwards.
class ScopedThreadCount {
 public:
  explicit ScopedThreadCount(unsigned count) { detail::set_thread_count(count); }
  ~ScopedThreadCount() { detail::set_thread_count(0); }
  ScopedThreadCount(const ScopedThreadCount&) = delete;
  ScopedThreadCount& operator=(const ScopedThreadCount&) = delete;
};

inline double sample_value(const Image& image, std::size_t i) {
  switch (bytes_per_sample(image.format())) {
    case 1: return image.samples<std::uint8_t>()[i];
    case 2: return image.samples<std::uint16_t>()[i];
    default: return image.samples<float>()[i];
  }
}

/// Succeeds when both images have the same size, format and bytes; otherwise
/// reports the count of differing samples, the largest difference and where
/// the first one is. Use as EXPECT_TRUE(same_bytes(fast, reference)).
inline ::testing::AssertionResult same_bytes(const Image& actual, const Image& expected) {
  if (actual.width() != expected.width() || actual.height() != expected.height() ||
      actual.format() != expected.format()) {
    return ::testing::AssertionFailure()
           << "shape differs: " << actual.width() << "x" << actual.height() << " "
           << pixel_format_name(actual.format()) << " against " << expected.width() << "x"
           << expected.height() << " " << pixel_format_name(expected.format());
  }
  if (actual.byte_size() == 0 ||
      std::memcmp(actual.bytes().data(), expected.bytes().data(), actual.byte_size()) == 0) {
    return ::testing::AssertionSuccess();
  }
  const std::size_t sample_bytes = bytes_per_sample(actual.format());
  const std::size_t channels = actual.channels();
  std::size_t differing = 0;
  std::size_t first = 0;
  double max_difference = 0;
  for (std::size_t i = 0; i < actual.sample_count(); ++i) {
    if (std::memcmp(actual.bytes().data() + i * sample_bytes, expected.bytes().data() + i * sample_bytes,
                    sample_bytes) == 0) {
      continue;
    }
    if (differing++ == 0) first = i;
    const double d = std::fabs(sample_value(actual, i) - sample_value(expected, i));
    // NaN against a number counts as infinitely far.
    max_difference = std::isnan(d) ? INFINITY : std::fmax(max_difference, d);
  }
  const std::size_t first_pixel = first / channels;
  return ::testing::AssertionFailure()
         << differing << " of " << actual.sample_count() << " samples differ, max difference "
         << max_difference << "; first at x=" << first_pixel % actual.width()
         << " y=" << first_pixel / actual.width() << " channel " << first % channels << ": "
         << sample_value(actual, first) << " against " << sample_value(expected, first);
}

/// An image of the given shape with deterministic pseudo-random samples
/// covering each format's whole range (floats in [-0.25, 1.25]).
inline Image pattern_image(std::uint32_t width, std::uint32_t height, PixelFormat format,
                           std::uint32_t seed = 1) {
  Image image(width, height, format);
  std::uint32_t state = seed * 2654435761u + 12345u;
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  };
  const std::size_t n = image.sample_count();
  switch (bytes_per_sample(format)) {
    case 1:
      for (auto& s : image.samples<std::uint8_t>()) s = static_cast<std::uint8_t>(next() >> 24);
      break;
    case 2:
      for (auto& s : image.samples<std::uint16_t>()) s = static_cast<std::uint16_t>(next() >> 16);
      break;
    default:
      for (std::size_t i = 0; i < n; ++i) {
        image.samples<float>()[i] = static_cast<float>(next() >> 8) / 16777216.0f * 1.5f - 0.25f;
      }
      break;
  }
  return image;
}

}  // namespace platform_v618::imaging::test
