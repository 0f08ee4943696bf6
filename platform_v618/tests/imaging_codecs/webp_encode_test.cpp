// The lossless WebP encoder's two efforts: which one the content test picks
// for noise, scattered colours and cut-outs, exact round trips with either,
// and output that does not depend on the number of threads.
#include <gtest/gtest.h>

#include <string>

#include "codec_fixtures.h"
#include "imaging/detail/fast_paths.h"
#include "imaging/detail/webp_encode.h"
#include "imaging/imaging.h"

namespace {

using namespace codec_test;
using platform_v618::imaging::convert_to_rgb8;
using platform_v618::imaging::decode_image;
using platform_v618::imaging::encode_by_extension;
using platform_v618::imaging::pixel_format_name;
using platform_v618::imaging::detail::choose_webp_effort;
using platform_v618::imaging::detail::encode_webp;
using platform_v618::imaging::detail::set_thread_count;
using platform_v618::imaging::detail::WebpEffort;
using platform_v618::imaging::detail::WebpSampling;

struct Threads {
  explicit Threads(unsigned n) { set_thread_count(n); }
  ~Threads() { set_thread_count(0); }
};

std::uint32_t lcg(std::uint32_t& state) {
  state = state * 1103515245u + 12345u;
  return state >> 8;
}

/// Every sample random: nothing for predictors or a colour cache to find,
/// so the quick effort loses nothing. Some alpha is 0 and some 255.
Image noise(std::uint32_t w, std::uint32_t h, PixelFormat format) { return pattern(w, h, format); }

Image opaque_noise(std::uint32_t w, std::uint32_t h, PixelFormat format) {
  Image image = pattern(w, h, format);
  const std::size_t channels = image.channels();
  auto s = image.samples<std::uint8_t>();
  if (channels == 2 || channels == 4) {
    for (std::size_t p = 0; p < image.pixel_count(); ++p) s[p * channels + channels - 1] = 255;
  }
  return image;
}

/// 300 colours scattered at random: too many for a palette, but a colour
/// cache codes each pixel in a few bits, which the quick effort lacks.
Image scattered_colours(std::uint32_t w, std::uint32_t h, PixelFormat format) {
  std::uint32_t colours[300];
  std::uint32_t state = 99;
  for (auto& c : colours) c = lcg(state) | 0xFF000000u;
  Image image(w, h, format);
  const std::size_t channels = image.channels();
  auto s = image.samples<std::uint8_t>();
  for (std::size_t p = 0; p < image.pixel_count(); ++p) {
    const std::uint32_t c = colours[lcg(state) % 300];
    for (std::size_t k = 0; k < channels; ++k) s[p * channels + k] = static_cast<std::uint8_t>(c >> (8 * (3 - k)));
  }
  return image;
}

struct EffortCase {
  const char* name;
  Image (*make)(std::uint32_t, std::uint32_t, PixelFormat);
  PixelFormat format;
  WebpEffort expected;
};

// A cut-out (some alpha below 255) is never judged quick, whatever its content.
const EffortCase kCases[] = {
    {"noise", noise, PixelFormat::Rgb8, WebpEffort::quick},
    {"noise", opaque_noise, PixelFormat::Rgba8, WebpEffort::quick},
    {"noise with transparent pixels", noise, PixelFormat::Rgba8, WebpEffort::thorough},
    {"noise with transparent pixels", noise, PixelFormat::La8, WebpEffort::thorough},
    {"scattered colours", scattered_colours, PixelFormat::Rgb8, WebpEffort::thorough},
    {"scattered colours", scattered_colours, PixelFormat::Rgba8, WebpEffort::thorough},
};

Image decoded_webp(platform_v618::Result<Bytes> encoded) {
  EXPECT_TRUE(encoded.has_value()) << encoded.error().message;
  if (!encoded) return Image();
  auto decoded = decode_image(std::move(*encoded));
  EXPECT_TRUE(decoded.has_value()) << decoded.error().message;
  return decoded ? std::move(*decoded) : Image();
}

/// What the decoder gives back: RGB for grey, and no alpha where all of it is 255.
Image as_decoded(const Image& image) {
  const Image rgb =
      image.format() == PixelFormat::L8 || image.format() == PixelFormat::La8 ? grey_to_rgb(image) : image;
  if (rgb.format() != PixelFormat::Rgba8) return rgb;
  const auto s = rgb.samples<std::uint8_t>();
  for (std::size_t p = 0; p < rgb.pixel_count(); ++p) {
    if (s[4 * p + 3] != 255) return rgb;
  }
  return convert_to_rgb8(rgb);
}

std::string trace(const EffortCase& c) { return std::string(c.name) + " " + std::string(pixel_format_name(c.format)); }

TEST(WebPEncoder, ContentTestTakesTheQuickEffortOnlyWhereItCostsNoSize) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(trace(c));
    // Judged on the whole image, and on strips of it.
    const Image image = c.make(96, 64, c.format);
    EXPECT_EQ(choose_webp_effort(image), c.expected);
    EXPECT_EQ(choose_webp_effort(image, WebpSampling{3, 8}), c.expected);
  }
}

TEST(WebPEncoder, EitherEffortDecodesToThePixelsGiven) {
  for (const auto& c : kCases) {
    for (WebpEffort effort : {WebpEffort::quick, WebpEffort::thorough}) {
      SCOPED_TRACE(trace(c) + (effort == WebpEffort::quick ? " quick" : " thorough"));
      const Image image = c.make(37, 23, c.format);
      EXPECT_TRUE(decoded_webp(encode_webp(image, effort)) == as_decoded(image));
    }
  }
}

TEST(WebPEncoder, ImagesTallerThanTheSampleDecodeExactlyOnAnyThreadCount) {
  // Taller than the default sample's 8 strips of 32 rows: judged on strips,
  // then encoded whole.
  for (const auto& c : kCases) {
    SCOPED_TRACE(trace(c));
    const Image image = c.make(24, 300, c.format);
    Bytes one, three;
    {
      Threads threads(1);
      auto encoded = encode_by_extension(image, "webp");
      ASSERT_TRUE(encoded.has_value()) << encoded.error().message;
      one = *encoded;
    }
    {
      Threads threads(3);
      auto encoded = encode_by_extension(image, "webp");
      ASSERT_TRUE(encoded.has_value()) << encoded.error().message;
      three = *encoded;
    }
    EXPECT_EQ(one, three);
    EXPECT_EQ(choose_webp_effort(image), c.expected);
    auto chosen = encode_webp(image, c.expected);
    ASSERT_TRUE(chosen.has_value()) << chosen.error().message;
    EXPECT_EQ(one, *chosen);
    EXPECT_TRUE(decoded_webp(one) == as_decoded(image));
  }
}

}  // namespace
