// The fast blends against the plain formula, byte for byte, on odd sizes and
// any thread count.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "../imaging/test_util.h"
#include "imaging/detail/blend.h"
#include "imaging/detail/fast_paths.h"
#include "imaging/imaging.h"

namespace platform_v618::imaging {
namespace {

using test::pattern_image;
using test::same_bytes;
using test::ScopedFastPaths;
using test::ScopedThreadCount;

struct Size {
  std::uint32_t width, height;
};
// Odd widths and heights, a single row, a single column and tiny images, so vector blocks, tails
// and one-pixel edges all occur.
constexpr Size kSizes[] = {{1, 1}, {97, 61}, {53, 79}, {211, 43}, {1, 67}, {67, 1}, {5, 3}, {4, 2}};
constexpr auto& kAllFormats = kAllPixelFormats;
// Single-threaded, an odd count and more threads than most of the small images have rows.
constexpr unsigned kThreadCounts[] = {1, 3, 8};

/// Byte `channel` of every pixel of an 8-bit four- or one-channel image set
/// by groups of four pixels: all 0, all 255, or left random (which holds 0
/// and 255 too), so the vector path meets whole groups of each and mixed ones.
void stripe_alpha(Image& image, std::size_t channel) {
  // The stride is the channel count, so alpha of Rgba8 is every fourth byte from 3 and an L8 mask
  // is every byte from 0.
  const std::size_t step = image.channels();
  auto s = image.samples<std::uint8_t>();
  for (std::uint32_t y = 0; y < image.height(); ++y) {
    for (std::uint32_t x = 0; x < image.width(); ++x) {
      const std::size_t i = (std::size_t{y} * image.width() + x) * step + channel;
      // Each group is four pixels wide and each row shifts the pattern one group; for example, x =
      // 5, y = 0 gives group 1 (255) and x = 5, y = 2 gives group 3 (left random).
      switch ((x / 4 + y) % 4) {
        case 0: s[i] = 0; break;
        case 1: s[i] = 255; break;
        // The random byte is folded by its value modulo 3, so 0 or 255 appear inside mixed groups:
        // 7 becomes 255, 9 becomes 0 and 8 stays 8.
        case 2: s[i] = static_cast<std::uint8_t>(s[i] % 3 == 0 ? 0 : s[i] % 3 == 1 ? 255 : s[i]); break;
        default: break;
      }
    }
  }
}

std::string label(Size size, PixelFormat format, unsigned threads) {
  return std::to_string(size.width) + "x" + std::to_string(size.height) + " " +
         std::string(pixel_format_name(format)) + " threads " + std::to_string(threads);
}

TEST(BlendOverFast, MatchesReference) {
  for (const Size size : kSizes) {
    Image top = pattern_image(size.width, size.height, PixelFormat::Rgba8, 7);
    stripe_alpha(top, 3);
    for (const PixelFormat format : kAllFormats) {
      const Image original = pattern_image(size.width, size.height, format, 11);
      // blend_over works in place, so the reference starts from a copy; it is made once with fast
      // paths off through the public call.
      Image reference = original;
      {
        ScopedFastPaths off(false);
        blend_over(reference, top);
      }
      for (const unsigned threads : kThreadCounts) {
        ScopedThreadCount count(threads);
        // A fresh copy for each thread count, so results never build on an earlier blend.
        Image fast = original;
        blend_over(fast, top);
        EXPECT_TRUE(same_bytes(fast, reference)) << label(size, format, threads);
      }
    }
  }
}

// An Rgba8 bottom with random alphas of its own, 0 and 255 among them.
TEST(BlendOverFast, MatchesReferenceOverTranslucentBottoms) {
  for (const Size size : kSizes) {
    Image top = pattern_image(size.width, size.height, PixelFormat::Rgba8, 3);
    stripe_alpha(top, 3);
    Image original = pattern_image(size.width, size.height, PixelFormat::Rgba8, 5);
    stripe_alpha(original, 3);
    Image reference = original;
    // Here the detail functions are called directly; blend_over_fast must report that it handled
    // an Rgba8 bottom.
    detail::blend_over_reference(reference, top);
    for (const unsigned threads : kThreadCounts) {
      ScopedThreadCount count(threads);
      Image fast = original;
      ASSERT_TRUE(detail::blend_over_fast(fast, top));
      EXPECT_TRUE(same_bytes(fast, reference)) << label(size, PixelFormat::Rgba8, threads);
    }
  }
}

// Every top alpha against every bottom alpha, with colours that vary too.
TEST(BlendOverFast, MatchesReferenceForEveryAlphaPair) {
  // Top alpha is x and bottom alpha is y, so each of the 256 x 256 alpha pairs occurs exactly
  // once.
  Image top(256, 256, PixelFormat::Rgba8);
  Image bottom(256, 256, PixelFormat::Rgba8);
  for (std::uint32_t y = 0; y < 256; ++y) {
    for (std::uint32_t x = 0; x < 256; ++x) {
      std::uint8_t* t = top.bytes().data() + (std::size_t{y} * 256 + x) * 4;
      std::uint8_t* b = bottom.bytes().data() + (std::size_t{y} * 256 + x) * 4;
      // The uint8_t casts wrap, giving colours that vary over the whole byte range.
      t[0] = static_cast<std::uint8_t>(x * 7 + y);
      t[1] = static_cast<std::uint8_t>(255 - x);
      t[2] = static_cast<std::uint8_t>(y * 3);
      t[3] = static_cast<std::uint8_t>(x);
      b[0] = static_cast<std::uint8_t>(y * 5 + x);
      b[1] = static_cast<std::uint8_t>(x ^ y);
      b[2] = static_cast<std::uint8_t>(255 - y);
      b[3] = static_cast<std::uint8_t>(y);
    }
  }
  Image reference = bottom;
  detail::blend_over_reference(reference, top);
  Image fast = bottom;
  ASSERT_TRUE(detail::blend_over_fast(fast, top));
  EXPECT_TRUE(same_bytes(fast, reference));
}

TEST(BlendOverFast, LeavesOtherFormatsToTheReference) {
  Image bottom = pattern_image(3, 3, PixelFormat::Rgb16);
  const Image before = bottom;
  // For an Rgb16 bottom the fast blend must return false and leave the bottom untouched.
  EXPECT_FALSE(detail::blend_over_fast(bottom, fill_rgba8(3, 3, {1, 2, 3, 128})));
  EXPECT_TRUE(same_bytes(bottom, before));
}

/// The unfused steps: a plain colour image under the photo read as Rgba8 with
/// the mask as its alpha.
Image chain(const Image& photo, const Image& mask, Rgba colour) {
  // The colour image is the bottom layer; the photo converted to Rgba8 becomes the top.
  Image colour_image = fill_rgba8(photo.width(), photo.height(), colour);
  Image subject = convert_to_rgba8(photo);
  // The L8 mask has one byte per pixel, so mask byte i becomes the alpha byte 4i + 3 of pixel i.
  for (std::size_t i = 0; i < subject.pixel_count(); ++i) subject.bytes()[4 * i + 3] = mask.bytes()[i];
  detail::blend_over_reference(colour_image, subject);
  return colour_image;
}

TEST(CompositeMaskedOverColourFast, MatchesTheChain) {
  // Colour alphas 128, 0, 254 and 1 give a half, an empty and two nearly opaque or nearly clear
  // bottoms.
  constexpr Rgba kColours[] = {{230, 230, 230, 128}, {200, 100, 50, 0}, {9, 250, 77, 254}, {0, 0, 0, 1}};
  for (const Size size : kSizes) {
    Image mask = pattern_image(size.width, size.height, PixelFormat::L8, 13);
    stripe_alpha(mask, 0);
    for (const PixelFormat format : kAllFormats) {
      const Image photo = pattern_image(size.width, size.height, format, 17);
      for (const Rgba colour : kColours) {
        const Image expected = chain(photo, mask, colour);
        for (const unsigned threads : kThreadCounts) {
          ScopedThreadCount count(threads);
          // The fused call rewrites the photo in place; same_bytes also checks format, so it must
          // come out Rgba8 like the chain's result.
          Image fused = photo;
          ASSERT_TRUE(detail::composite_masked_over_colour_fast(fused, mask, colour));
          EXPECT_TRUE(same_bytes(fused, expected))
              << label(size, format, threads) << " colour alpha " << int(colour[3]);
        }
      }
    }
  }
}

TEST(CompositeMaskedOverColourFast, RefusesAMaskOfAnotherShape) {
  const Image original = pattern_image(4, 4, PixelFormat::Rgb8);
  Image photo = original;
  // A mask one row short, then one with two channels, must both be refused.
  EXPECT_FALSE(detail::composite_masked_over_colour_fast(photo, Image(4, 3, PixelFormat::L8), {1, 2, 3, 4}));
  EXPECT_FALSE(detail::composite_masked_over_colour_fast(photo, Image(4, 4, PixelFormat::La8), {1, 2, 3, 4}));
  // A refused call must leave the photo's bytes and format as they were.
  EXPECT_TRUE(same_bytes(photo, original));
  Image empty(0, 0, PixelFormat::Rgb8);
  // Matching empty shapes succeed, and even with no pixels the image is changed to Rgba8.
  EXPECT_TRUE(detail::composite_masked_over_colour_fast(empty, Image(0, 0, PixelFormat::L8), {1, 2, 3, 4}));
  EXPECT_EQ(empty.format(), PixelFormat::Rgba8);
}

}  // namespace
}  // namespace platform_v618::imaging
