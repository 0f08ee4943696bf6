// The fused stretch and blend against the two steps it replaces, byte for
// byte, on odd sizes and any thread count.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "../imaging/test_util.h"
#include "imaging/detail/fast_paths.h"
#include "imaging/detail/stretch_blend.h"
#include "imaging/imaging.h"

namespace platform_v618::imaging {
namespace {

using test::pattern_image;
using test::same_bytes;
using test::ScopedThreadCount;

struct Size {
  std::uint32_t width, height;
};
// 512 x 512 is the copy without filtering; 513 x 512 filters one axis only.
constexpr Size kSizes[] = {{1, 1},  {97, 61}, {53, 79},   {211, 43},  {1, 67},
                           {67, 1}, {1, 600}, {600, 1},   {513, 512}, {512, 512}};
constexpr PixelFormat kFormats[] = {PixelFormat::Rgb8, PixelFormat::Rgba8, PixelFormat::L8};
constexpr unsigned kThreadCounts[] = {1, 3, 8};

/// A 512 x 512 layer of random colours whose alpha is 0 or 255 over whole
/// blocks (so the stretched alpha is 0 or 255 there too) and random elsewhere.
Image random_layer() {
  Image layer = pattern_image(512, 512, PixelFormat::Rgba8, 21);
  auto s = layer.samples<std::uint8_t>();
  for (std::uint32_t y = 0; y < 512; ++y) {
    for (std::uint32_t x = 0; x < 512; ++x) {
      std::uint8_t& alpha = s[(std::size_t{y} * 512 + x) * 4 + 3];
      switch ((x / 48 + y / 40) % 3) {
        case 0: alpha = 0; break;
        case 1: alpha = 255; break;
        default: break;
      }
    }
  }
  return layer;
}

/// What the opaque compositing step did before the fusion: the whole
/// stretched layer, then the blend.
Image unfused(const Image& photo, const Image& layer, std::uint32_t width, std::uint32_t height) {
  Image out = photo;
  blend_over(out, resample_lanczos3(layer, width, height));
  return out;
}

std::string label(std::uint32_t width, std::uint32_t height, PixelFormat format, unsigned threads) {
  return std::to_string(width) + "x" + std::to_string(height) + " " + std::string(pixel_format_name(format)) +
         " threads " + std::to_string(threads);
}

TEST(StretchBlendOverFast, MatchesStretchThenBlend) {
  const Image layer = random_layer();
  for (const Size size : kSizes) {
    for (const PixelFormat format : kFormats) {
      const Image photo = pattern_image(size.width, size.height, format, size.width * 7 + size.height);
      const Image expected = unfused(photo, layer, size.width, size.height);
      for (const unsigned threads : kThreadCounts) {
        ScopedThreadCount count(threads);
        Image fused = photo;
        ASSERT_TRUE(detail::stretch_blend_over_fast(fused, layer, size.width, size.height));
        EXPECT_TRUE(same_bytes(fused, expected)) << label(size.width, size.height, format, threads);
      }
    }
  }
}

// blend_over works on the overlap; so must the fused pass when the photograph
// and the stretched size differ.
TEST(StretchBlendOverFast, BlendsTheOverlapOnly) {
  const Image layer = random_layer();
  constexpr Size kPairs[][2] = {{{50, 40}, {97, 61}}, {{97, 61}, {50, 40}}, {{30, 70}, {70, 30}}, {{20, 20}, {0, 0}}};
  for (const auto& pair : kPairs) {
    const Size photo_size = pair[0];
    const Size stretched = pair[1];
    for (const PixelFormat format : kFormats) {
      const Image photo = pattern_image(photo_size.width, photo_size.height, format, 5);
      const Image expected = unfused(photo, layer, stretched.width, stretched.height);
      ScopedThreadCount count(3);
      Image fused = photo;
      ASSERT_TRUE(detail::stretch_blend_over_fast(fused, layer, stretched.width, stretched.height));
      EXPECT_TRUE(same_bytes(fused, expected)) << label(photo_size.width, photo_size.height, format, 3) << " under "
                                               << stretched.width << "x" << stretched.height;
    }
  }
}

TEST(StretchBlendOverFast, DeclinesOtherFormats) {
  const Image layer = random_layer();
  for (const PixelFormat format : kAllPixelFormats) {
    if (format == PixelFormat::Rgb8 || format == PixelFormat::Rgba8 || format == PixelFormat::L8) continue;
    const Image photo = pattern_image(9, 7, format, 3);
    Image untouched = photo;
    EXPECT_FALSE(detail::stretch_blend_over_fast(untouched, layer, 9, 7)) << pixel_format_name(format);
    EXPECT_TRUE(same_bytes(untouched, photo)) << pixel_format_name(format);
  }
  // Only an Rgba8 top carries the coverage.
  const Image photo = pattern_image(9, 7, PixelFormat::Rgb8, 3);
  Image untouched = photo;
  EXPECT_FALSE(detail::stretch_blend_over_fast(untouched, pattern_image(512, 512, PixelFormat::Rgb8, 4), 9, 7));
  EXPECT_TRUE(same_bytes(untouched, photo));
}

}  // namespace
}  // namespace platform_v618::imaging
