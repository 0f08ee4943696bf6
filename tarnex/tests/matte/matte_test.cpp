// The matte and composite_background against worked values and hand-built expectations.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "imaging/detail/fast_paths.h"
#include "imaging/imaging.h"
#include "morvil_core/matte.h"

namespace tarnex::morvil_core {
namespace {

namespace imaging = platform_v618::imaging;
using imaging::Image;
using imaging::PixelFormat;
using imaging::Rgba;

// Opaque background colour used by most composites; its alpha of 255 is what keeps those tests off
// the translucent path that turns the photo into Rgba8.
constexpr Rgba kDefaultColour = {230, 230, 230, 255};

// A model output whose every value is `value`; 1.0 makes every matte byte 255 (all subject) and
// 0.0 makes every byte 0 (all background), as the quantisation cases show.
std::vector<float> constant_output(float value) { return std::vector<float>(MATTE_BYTES, value); }

/// A model value whose matte byte is `m`: the middle of [m, m + 1) over 255.
float value_for_byte(std::uint8_t m) { return (static_cast<float>(m) + 0.5f) / 255.0f; }

/// Model output whose matte byte at (x, y) is pattern(x, y).
template <class F>
std::vector<float> output_from(F pattern) {
  // Exactly MATTE_BYTES values, laid out row-major over the MODEL_INPUT_SIZE square.
  std::vector<float> out(MATTE_BYTES);
  for (std::uint32_t y = 0; y < MODEL_INPUT_SIZE; ++y) {
    for (std::uint32_t x = 0; x < MODEL_INPUT_SIZE; ++x) {
      // Row y starts at y × MODEL_INPUT_SIZE; each value is the middle of its byte's interval, so
      // truncating value × 255 gives pattern(x, y) back, e.g. byte 128 becomes 128.5 / 255, which
      // scales to 128.5 and truncates to 128.
      out[std::size_t{y} * MODEL_INPUT_SIZE + x] = value_for_byte(pattern(x, y));
    }
  }
  return out;
}

// Fills every sample by cycling through `pixel`, so a `pixel` with one entry per channel gives
// every pixel the same values, e.g. {1, 2, 3} in Rgb8.
template <class T>
Image filled(std::uint32_t width, std::uint32_t height, PixelFormat format, std::vector<T> pixel) {
  Image image(width, height, format);
  auto s = image.samples<T>();
  for (std::size_t i = 0; i < s.size(); ++i) s[i] = pixel[i % pixel.size()];
  return image;
}

// Reads four bytes per pixel with rows packed at width × 4, so it only means anything on Rgba8
// images.
Rgba rgba_at(const Image& image, std::uint32_t x, std::uint32_t y) {
  const std::uint8_t* p = image.bytes().data() + (std::size_t{y} * image.width() + x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

// Text form of a pixel, so a failing comparison prints all four channels instead of an opaque
// array.
std::string str(Rgba p) {
  return "(" + std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) + "," +
         std::to_string(p[3]) + ")";
}

// ---- the matte ----

TEST(Matte, QuantisesByTruncation) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float value;
    std::uint8_t expected;
  };
  const Case cases[] = {{0.5f, 127},  {1.0f, 255}, {1.2f, 255}, {-0.1f, 0}, {nan, 0},
                        {inf, 255},   {-inf, 0},   {0.0f, 0},   {127.9f / 255.0f, 127},
                        {1.0f / 255.0f, 1}};
  // Seven values more than a matte needs, to show that extra output is accepted; the 0.25 filler
  // quantises to 63.
  std::vector<float> output(MATTE_BYTES + 7, 0.25f);
  // Cases sit 1000 values apart, so each lands on its own matte byte and byte 1 keeps the filler.
  for (std::size_t i = 0; i < std::size(cases); ++i) output[i * 1000] = cases[i].value;
  auto matte = build_matte(output);
  ASSERT_TRUE(matte.has_value()) << matte.error().message;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(matte->bytes()[i * 1000], cases[i].expected) << "value " << cases[i].value;
  }
  // 0.25 x 255 = 63.75
  EXPECT_EQ(matte->bytes()[1], 63);
  // The matte is MATTE_BYTES long even though the output was longer.
  EXPECT_EQ(matte->bytes().size(), MATTE_BYTES);
}

// The two passes checked separately: scaling multiplies without clamping, then quantising clamps
// to 0..255 and truncates, so 254.999 gives 254 and 0.999 gives 0.
TEST(Matte, ScalesAndQuantisesPassByPass) {
  const std::vector<float> values = {0.5f, -2.0f, 3.0f};
  EXPECT_EQ(scale_model_output(values, 255.0f), (std::vector<float>{127.5f, -510.0f, 765.0f}));
  const std::vector<float> scaled = {127.5f, -510.0f, 765.0f, 254.999f, 0.999f};
  EXPECT_EQ(quantize_matte(scaled), (std::vector<std::uint8_t>{127, 0, 255, 254, 0}));
}

TEST(Matte, ModelOutputSize) {
  // One value short of 512 × 512 = 262144 is rejected, with the count in the message.
  const auto short_output = build_matte(std::vector<float>(MATTE_BYTES - 1, 1.0f));
  ASSERT_FALSE(short_output.has_value());
  EXPECT_EQ(short_output.error().message, "Model output has 262143 values, expected at least 262144");
  EXPECT_EQ(build_matte({}).error().message, "Model output has 0 values, expected at least 262144");

  // Values past the first 512 x 512 are not read.
  std::vector<float> long_output(MATTE_BYTES + 512, 1.0f);
  // The values past MATTE_BYTES are zeroed: if any were read, some matte byte would come out below
  // 255 and the count would fall short.
  std::fill(long_output.begin() + MATTE_BYTES, long_output.end(), 0.0f);
  const auto matte = build_matte(long_output);
  ASSERT_TRUE(matte.has_value());
  EXPECT_EQ(std::count(matte->bytes().begin(), matte->bytes().end(), 255), std::ptrdiff_t(MATTE_BYTES));

  // Ten bytes is not a full matte, so from_bytes refuses it.
  EXPECT_FALSE(Matte::from_bytes(std::vector<std::uint8_t>(10)).has_value());

  // A too-short output must fail before the photo is touched; the copy taken first proves the
  // photo is byte for byte unchanged.
  Image photo = filled<std::uint8_t>(4, 4, PixelFormat::Rgb8, {1, 2, 3});
  const Image before = photo;
  const auto result = composite_background(photo, 4, 4, std::vector<float>(100, 1.0f), kDefaultColour);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message, "Model output has 100 values, expected at least 262144");
  EXPECT_TRUE(photo == before);
}

// Builds the L8 matte image and the background layer from one matte and checks both follow the
// same row-major indexing.
TEST(Matte, ImageAndLayerFollowRowMajorOrder) {
  // Byte (x, y) = x + 3y mod 256 tells where each byte came from.
  const auto matte = build_matte(output_from([](auto x, auto y) { return std::uint8_t((x + 3 * y) % 256); }));
  ASSERT_TRUE(matte.has_value());
  const Image image = build_matte_image(MODEL_INPUT_SIZE, MODEL_INPUT_SIZE, *matte);
  const Image layer = build_background_layer(MODEL_INPUT_SIZE, MODEL_INPUT_SIZE, {1, 2, 3, 99}, *matte);
  ASSERT_EQ(image.format(), PixelFormat::L8);
  ASSERT_EQ(layer.format(), PixelFormat::Rgba8);
  ASSERT_EQ(image.width(), 512u);
  ASSERT_EQ(layer.height(), 512u);
  // Steps of 7 rows and 5 columns sample the whole square while keeping the loop short; e.g. (5,
  // 7) has matte 26 and layer alpha 229.
  for (std::uint32_t y = 0; y < 512; y += 7) {
    for (std::uint32_t x = 0; x < 512; x += 5) {
      const auto m = std::uint8_t((x + 3 * y) % 256);
      ASSERT_EQ(image.bytes()[std::size_t{y} * 512 + x], m);
      // The colour's own alpha (99) takes no part.
      ASSERT_EQ(str(rgba_at(layer, x, y)), str({1, 2, 3, std::uint8_t(255 - m)}));
    }
  }
}

// The 4 × 3 mask is wider than the 3 × 2 image, and the expected alpha (y × 4 + x) × 10 shows the
// mask is read with its own width as row stride, e.g. pixel (0, 1) takes mask byte 4, alpha 40.
TEST(Matte, ApplyMatteAsAlphaKeepsColours) {
  Image rgba = filled<std::uint8_t>(3, 2, PixelFormat::Rgba8, {10, 20, 30, 40});
  Image mask(4, 3, PixelFormat::L8);
  for (std::size_t i = 0; i < mask.byte_size(); ++i) mask.bytes()[i] = std::uint8_t(i * 10);
  apply_matte_as_alpha(rgba, mask);
  for (std::uint32_t y = 0; y < 2; ++y) {
    for (std::uint32_t x = 0; x < 3; ++x) {
      EXPECT_EQ(str(rgba_at(rgba, x, y)), str({10, 20, 30, std::uint8_t((y * 4 + x) * 10)}));
    }
  }
}

// ---- compositing at 512 x 512: no filtering, so every matte byte shows ----

// Matte bytes by column: 0, 128, 255, 127, repeated.
std::uint8_t stripes(std::uint32_t x, std::uint32_t) {
  // Column pattern that gives background (0), subject (255), and the two bytes either side of the
  // midpoint.
  constexpr std::uint8_t bytes[] = {0, 128, 255, 127};
  return bytes[x % 4];
}

// At 512 × 512 the matte is used without resampling, so every column shows its own byte's result.
TEST(Composite, OpaqueRgb8WorkedValues) {
  Image photo = filled<std::uint8_t>(512, 512, PixelFormat::Rgb8, {10, 20, 30});
  ASSERT_TRUE(composite_background(photo, 512, 512, output_from(stripes), kDefaultColour).has_value());
  ASSERT_EQ(photo.format(), PixelFormat::Rgb8);
  // Matte 0: layer alpha 255, the colour. Matte 128: layer alpha 127. Matte 255: untouched.
  const std::vector<std::uint8_t> expected[] = {{230, 230, 230}, {119, 124, 129}, {10, 20, 30}};
  // Every 31st row, every column.
  for (std::uint32_t y = 0; y < 512; y += 31) {
    for (std::uint32_t x = 0; x < 512; ++x) {
      // Column 3 (matte 127) has no expectation here.
      if (x % 4 == 3) continue;
      const std::uint8_t* p = photo.bytes().data() + (std::size_t{y} * 512 + x) * 3;
      ASSERT_EQ(std::vector<std::uint8_t>(p, p + 3), expected[x % 4]) << x << "," << y;
    }
  }
}

TEST(Composite, OpaqueRgba8KeepsAlphaArithmetic) {
  Image photo = filled<std::uint8_t>(512, 512, PixelFormat::Rgba8, {10, 20, 30, 255});
  ASSERT_TRUE(composite_background(photo, 512, 512, output_from(stripes), kDefaultColour).has_value());
  ASSERT_EQ(photo.format(), PixelFormat::Rgba8);
  // Column 0 is matte 0, so the photo takes the colour outright; column 2 is matte 255 and keeps
  // its own pixel.
  EXPECT_EQ(str(rgba_at(photo, 0, 5)), str({230, 230, 230, 255}));
  EXPECT_EQ(str(rgba_at(photo, 2, 5)), str({10, 20, 30, 255}));
  // Matte 127: layer alpha 128, and 32-bit arithmetic ends one short of opaque.
  EXPECT_EQ(rgba_at(photo, 3, 5)[3], 254);
}

TEST(Composite, OpaqueL8StaysGrey) {
  // An opaque colour over a grey photo leaves it L8; byte 0 is a matte-0 column and byte 2 a
  // matte-255 one.
  Image photo = filled<std::uint8_t>(512, 512, PixelFormat::L8, {77});
  ASSERT_TRUE(composite_background(photo, 512, 512, output_from(stripes), kDefaultColour).has_value());
  ASSERT_EQ(photo.format(), PixelFormat::L8);
  EXPECT_EQ(photo.bytes()[0], 230);
  EXPECT_EQ(photo.bytes()[2], 77);
  // A coloured background turns into its luma: (2126 x 40 + 7152 x 200 + 722 x 90) / 10000 = 158.
  Image green = filled<std::uint8_t>(512, 512, PixelFormat::L8, {77});
  // A constant output of 0.0 makes the whole image background, so any byte shows the luma of the
  // colour.
  ASSERT_TRUE(composite_background(green, 512, 512, constant_output(0.0f), {40, 200, 90, 255}).has_value());
  EXPECT_EQ(green.bytes()[1234], 158);
}

// A constant layer stays constant under the filter, so any size shows the
// 8-bit round trip of 16-bit samples.
TEST(Composite, OpaqueRgb16UnderTheSubjectRoundsThroughBytes) {
  Image photo = filled<std::uint16_t>(37, 23, PixelFormat::Rgb16, {1000, 65535, 0});
  // Matte 1.0 everywhere keeps the subject, yet 1000 comes back as 1028: 1000 / 257 ≈ 3.89 goes to
  // byte 4, and 4 × 257 = 1028, while 65535 and 0 survive the round trip unchanged.
  ASSERT_TRUE(composite_background(photo, 37, 23, constant_output(1.0f), kDefaultColour).has_value());
  ASSERT_EQ(photo.format(), PixelFormat::Rgb16);
  const auto s = photo.samples<std::uint16_t>();
  for (std::size_t i = 0; i < s.size(); i += 3) {
    ASSERT_EQ(s[i], 1028);
    ASSERT_EQ(s[i + 1], 65535);
    ASSERT_EQ(s[i + 2], 0);
  }
}

TEST(Composite, TranslucentWorkedValues) {
  Image photo = filled<std::uint8_t>(512, 512, PixelFormat::Rgb8, {10, 20, 30});
  // A translucent colour makes the Rgb8 photo Rgba8 at the same size.
  ASSERT_TRUE(composite_background(photo, 512, 512, output_from(stripes), {230, 230, 230, 128}).has_value());
  ASSERT_EQ(photo.format(), PixelFormat::Rgba8);
  ASSERT_EQ(photo.width(), 512u);
  // Matte 0 shows the colour with its own alpha of 128; matte 255 stays the opaque photo pixel.
  EXPECT_EQ(str(rgba_at(photo, 0, 9)), str({230, 230, 230, 128}));
  EXPECT_EQ(str(rgba_at(photo, 1, 9)), str({83, 89, 96, 191}));
  EXPECT_EQ(str(rgba_at(photo, 2, 9)), str({10, 20, 30, 255}));
}

TEST(Composite, AlphaBelowOpaqueTakesTheTranslucentPath) {
  Image photo = filled<std::uint8_t>(512, 512, PixelFormat::L8, {10});
  // An alpha of 254, one below opaque, is enough to make an L8 photo Rgba8; the grey 10 is spread
  // over three channels.
  ASSERT_TRUE(composite_background(photo, 512, 512, output_from(stripes), {230, 230, 230, 254}).has_value());
  EXPECT_EQ(photo.format(), PixelFormat::Rgba8);
  EXPECT_EQ(str(rgba_at(photo, 2, 0)), str({10, 10, 10, 255}));
}

TEST(Composite, OwnAlphaIsReplacedByTheMask) {
  // The La8 photo is fully transparent (alpha 0), so an opaque subject pixel in the result can
  // only come from the mask.
  Image photo = filled<std::uint8_t>(512, 512, PixelFormat::La8, {90, 0});
  ASSERT_TRUE(composite_background(photo, 512, 512, output_from(stripes), {1, 2, 3, 0}).has_value());
  // Transparent in the input, opaque inside the subject.
  EXPECT_EQ(str(rgba_at(photo, 2, 3)), str({90, 90, 90, 255}));
  EXPECT_EQ(str(rgba_at(photo, 0, 3)), str({1, 2, 3, 0}));
}

// ---- compositing at other sizes: the filter runs ----

std::vector<float> random_output(std::uint32_t seed) {
  // Seeded, so each call with the same seed gives the same output; the range runs past both ends
  // of 0..1 so clamping at 0 and 255 is exercised too.
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> d(-0.2f, 1.2f);
  std::vector<float> out(MATTE_BYTES);
  for (auto& v : out) v = d(rng);
  return out;
}

Image random_image(std::uint32_t width, std::uint32_t height, PixelFormat format, std::uint32_t seed) {
  Image image(width, height, format);
  std::mt19937 rng(seed);
  // Every byte, including alpha or float bytes in other formats, comes from the seeded generator.
  for (auto& b : image.bytes()) b = static_cast<std::uint8_t>(rng());
  return image;
}

// At 700 × 301 the matte is resized with Lanczos-3, and a colour of alpha 0 should leave the
// resized mask as the output alpha.
TEST(Composite, CutOutAlphaIsTheMask) {
  const auto output = random_output(3);
  const Image original = random_image(700, 301, PixelFormat::Rgb8, 4);
  Image photo = original;
  const Rgba colour = {200, 100, 50, 0};
  ASSERT_TRUE(composite_background(photo, 700, 301, output, colour).has_value());
  const Image mask = imaging::resample_lanczos3(
      build_matte_image(512, 512, *build_matte(output)), 700, 301);
  ASSERT_EQ(photo.format(), PixelFormat::Rgba8);
  std::size_t partial = 0;
  for (std::uint32_t y = 0; y < 301; ++y) {
    for (std::uint32_t x = 0; x < 700; ++x) {
      const std::size_t i = std::size_t{y} * 700 + x;
      const Rgba out = rgba_at(photo, x, y);
      const std::uint8_t m = mask.bytes()[i];
      // The output alpha must equal the resized mask byte exactly.
      ASSERT_EQ(out[3], m) << x << "," << y;
      if (m == 0) {
        // Where the mask is 0, the pixel is exactly the colour, including its zero alpha.
        ASSERT_EQ(str(out), str(colour));
        continue;
      }
      if (m != 255) ++partial;
      for (int c = 0; c < 3; ++c) {
        const int s = original.bytes()[i * 3 + c];
        // Elsewhere the colour may come out one below the photo's, never above it or further off.
        ASSERT_TRUE(out[c] == s || out[c] + 1 == s) << x << "," << y << " " << int(out[c]) << " vs " << s;
      }
    }
  }
  // Needs more than 1000 partly transparent pixels, so the comparison covers the soft edge and not
  // just 0 and 255.
  EXPECT_GT(partial, 1000u);
}

// At 513 x 512 the layer is filtered: the result is the plain chain's, not the
// unfiltered blend of the matte.
TEST(Composite, OneColumnMoreIsFiltered) {
  const auto output = output_from(stripes);
  const Image original = filled<std::uint8_t>(513, 512, PixelFormat::Rgb8, {10, 20, 30});
  Image photo = original;
  ASSERT_TRUE(composite_background(photo, 513, 512, output, kDefaultColour).has_value());

  Image chain = original;
  const auto matte = build_matte(output);
  // The expected bytes: build the 512 × 512 layer, resize it with Lanczos-3 to the photo's size,
  // then blend it over.
  imaging::blend_over(chain, imaging::resample_lanczos3(build_background_layer(512, 512, kDefaultColour, *matte), 513, 512));
  EXPECT_TRUE(photo == chain);

  Image unfiltered = original;
  Image layer = build_background_layer(512, 512, kDefaultColour, *matte);
  imaging::blend_over(unfiltered, layer);
  // Blending the raw 512 × 512 layer must differ, so a single extra column is enough to make
  // filtering happen.
  EXPECT_FALSE(photo == unfiltered);
}

// The fast blends and the fused translucent pass give the plain chain's bytes.
TEST(Composite, FastPathsGiveTheSameBytes) {
  // 97 × 61 makes the filter run; the formats cover 8-bit, 16-bit and float, with and without
  // alpha, and the colours cover the opaque, translucent and fully transparent cases.
  const auto output = random_output(9);
  constexpr PixelFormat formats[] = {PixelFormat::Rgb8, PixelFormat::Rgba8, PixelFormat::L8,
                                     PixelFormat::La16, PixelFormat::Rgb32F};
  constexpr Rgba colours[] = {kDefaultColour, {230, 230, 230, 128}, {0, 0, 0, 0}};
  for (const PixelFormat format : formats) {
    const Image original = random_image(97, 61, format, 21);
    for (const Rgba colour : colours) {
      Image reference = original;
      // The reference runs with fast paths off; they are turned back on before the second run and
      // stay on for later tests.
      imaging::detail::set_fast_paths(false);
      ASSERT_TRUE(composite_background(reference, 97, 61, output, colour).has_value());
      imaging::detail::set_fast_paths(true);
      Image fast = original;
      ASSERT_TRUE(composite_background(fast, 97, 61, output, colour).has_value());
      EXPECT_TRUE(fast == reference) << imaging::pixel_format_name(format) << " alpha " << int(colour[3]);
    }
  }
}

}  // namespace
}  // namespace tarnex::morvil_core
