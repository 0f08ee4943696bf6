// convert_to_rgb8 for all ten pixel formats, at the rounding boundaries.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "imaging/imaging.h"
#include "test_util.h"

namespace platform_v618::imaging {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies the converted bytes out so that whole rows can be compared as vectors.
Bytes rgb_bytes(const Image& image) { return {image.bytes().begin(), image.bytes().end()}; }

// Builds a one-row image and fills its samples in order. The sample_count expectation catches a
// list whose length is not width times channel count.
template <class T>
Image make(std::uint32_t width, PixelFormat format, const std::vector<T>& samples) {
  Image image(width, 1, format);
  EXPECT_EQ(image.sample_count(), samples.size());
  for (std::size_t i = 0; i < samples.size(); ++i) image.samples<T>()[i] = samples[i];
  return image;
}

// Grey is copied into all three channels, and 8-bit samples pass through unscaled.
TEST(ConvertToRgb8, EightBitFormats) {
  EXPECT_EQ(rgb_bytes(convert_to_rgb8(make<std::uint8_t>(2, PixelFormat::L8, {0, 200}))),
            (Bytes{0, 0, 0, 200, 200, 200}));
  EXPECT_EQ(rgb_bytes(convert_to_rgb8(make<std::uint8_t>(2, PixelFormat::La8, {7, 0, 255, 9}))),
            (Bytes{7, 7, 7, 255, 255, 255}));
  EXPECT_EQ(rgb_bytes(convert_to_rgb8(make<std::uint8_t>(2, PixelFormat::Rgb8, {1, 2, 3, 4, 5, 6}))),
            (Bytes{1, 2, 3, 4, 5, 6}));
  // Alpha is dropped, not composited: a transparent pixel keeps its colour.
  EXPECT_EQ(rgb_bytes(convert_to_rgb8(make<std::uint8_t>(2, PixelFormat::Rgba8, {10, 20, 30, 0, 40, 50, 60, 128}))),
            (Bytes{10, 20, 30, 40, 50, 60}));
}

// (s + 128) / 257 steps up at s = 257 k - 128.
TEST(ConvertToRgb8, SixteenBitFormatsDivideBy257) {
  // Pairs of samples straddle each step. 128 gives 256/257 = 0 while 129 gives 257/257 = 1. 385
  // gives 513/257 = 1 while 386 gives 2. 65406 gives 254 and 65407 gives 255.
  const std::vector<std::uint16_t> grey = {0, 127, 128, 129, 385, 386, 25700, 65406, 65407, 65535};
  const Bytes grey8 = {0, 0, 0, 1, 1, 2, 100, 254, 255, 255};
  Bytes expected;
  for (auto b : grey8) expected.insert(expected.end(), {b, b, b});
  EXPECT_EQ(rgb_bytes(convert_to_rgb8(make<std::uint16_t>(10, PixelFormat::L16, grey))), expected);

  std::vector<std::uint16_t> la;
  // Every alpha is opaque, and since alpha is dropped the result must match the L16 result
  // exactly.
  for (auto s : grey) la.insert(la.end(), {s, 65535});
  EXPECT_EQ(rgb_bytes(convert_to_rgb8(make<std::uint16_t>(10, PixelFormat::La16, la))), expected);

  EXPECT_EQ(rgb_bytes(convert_to_rgb8(make<std::uint16_t>(2, PixelFormat::Rgb16, {128, 129, 65535, 386, 385, 0}))),
            (Bytes{0, 1, 255, 2, 1, 0}));
  // The zero alpha is ignored, so the colour survives unchanged.
  EXPECT_EQ(rgb_bytes(convert_to_rgb8(make<std::uint16_t>(1, PixelFormat::Rgba16, {25700, 65407, 129, 0}))),
            (Bytes{100, 255, 1}));
}

// min(1, max(0, f)) x 255 in float, then half away from zero; NaN gives 0.
TEST(ConvertToRgb8, FloatFormatsClampScaleAndRound) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Just below and just above the product 0.5, and the product 127.5
  // exactly (both checked in float first).
  const float below_half = std::nextafter(0.5f / 255.0f, 0.0f);
  const float above_half = std::nextafter(0.5f / 255.0f, 1.0f);
  ASSERT_LT(below_half * 255.0f, 0.5f);
  ASSERT_GE(above_half * 255.0f, 0.5f);
  ASSERT_EQ(0.5f * 255.0f, 127.5f);
  // Every three values make one pixel. NaN and -inf give 0, inf and 1.5 give 255, and -0.0 gives
  // 0. 0.5 scales to 127.5, which rounds away from zero to 128.
  const std::vector<float> values = {-1.0f, 0.0f, below_half, above_half, 0.5f, 1.0f, 1.5f, nan, inf, -inf,
                                     -0.0f, 100.0f / 255.0f};
  const Bytes grey8 = {0, 0, 0, 1, 128, 255, 255, 0, 255, 0, 0, 100};
  ASSERT_EQ(values.size() % 3, 0u);
  const auto n = static_cast<std::uint32_t>(values.size() / 3);

  EXPECT_EQ(rgb_bytes(convert_to_rgb8(make<float>(n, PixelFormat::Rgb32F, values))), grey8);
  std::vector<float> rgba;
  // Alpha is NaN in every pixel, which shows it is discarded and never enters the colour
  // calculation.
  for (std::size_t p = 0; p < n; ++p) rgba.insert(rgba.end(), {values[3 * p], values[3 * p + 1], values[3 * p + 2], nan});
  EXPECT_EQ(rgb_bytes(convert_to_rgb8(make<float>(n, PixelFormat::Rgba32F, rgba))), grey8);
}

// Width and height survive even when zero, and the output format is always Rgb8 whatever the input
// format.
TEST(ConvertToRgb8, KeepsSizeIncludingEmpty) {
  for (auto [w, h] : {std::pair{0u, 0u}, std::pair{0u, 3u}, std::pair{5u, 3u}}) {
    const Image result = convert_to_rgb8(Image(w, h, PixelFormat::La16));
    EXPECT_EQ(result.width(), w);
    EXPECT_EQ(result.height(), h);
    EXPECT_EQ(result.format(), PixelFormat::Rgb8);
  }
}

}  // namespace
}  // namespace platform_v618::imaging
