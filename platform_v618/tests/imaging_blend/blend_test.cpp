// blend_pixel, blend_over, convert_to_rgba8 and fill_rgba8 against worked values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "imaging/imaging.h"

namespace platform_v618::imaging {
namespace {

// The vector must hold exactly sample_count() elements of T, because byte_size() bytes are copied
// from it whatever its length; the EXPECT_EQ only reports a mismatch.
template <class T>
Image make_image(std::uint32_t width, std::uint32_t height, PixelFormat format,
                 const std::vector<T>& samples) {
  Image image(width, height, format);
  EXPECT_EQ(samples.size(), image.sample_count());
  std::memcpy(image.bytes().data(), samples.data(), image.byte_size());
  return image;
}

// Copies the typed sample view into a vector, so EXPECT_EQ can compare whole images and print both
// sides on failure.
template <class T>
std::vector<T> samples_of(const Image& image) {
  const auto s = image.samples<T>();
  return {s.begin(), s.end()};
}

// Wraps one Rgba as a 1x1 Rgba8 image, the top layer that blend_over takes.
Image one_rgba8(Rgba p) { return make_image<std::uint8_t>(1, 1, PixelFormat::Rgba8, {p[0], p[1], p[2], p[3]}); }

// Comparing strings instead of Rgba values makes a failure show all four channels as numbers, not
// as raw 8-bit characters.
std::string str(Rgba p) {
  return "(" + std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) + "," +
         std::to_string(p[3]) + ")";
}

// One blend_pixel case; name is streamed after a failing comparison so the case can be found.
struct PixelCase {
  const char* name;
  Rgba bottom;
  Rgba top;
  Rgba expected;
};

// Values beyond the worked ones were computed with numpy float32 scalars,
// one rounding per operation.
TEST(BlendPixel, WorkedValues) {
  // Results are truncated, not rounded. For "layer 127 over opaque", 127/255 of 230 plus the rest
  // of 10 is 119.57, giving 119. For "opaque under 128", alpha 128/255 + 1 - 128/255 lands just
  // under 1 in float, so 255 becomes 254. For "subject 128 over colour 128", alpha is 0.502 +
  // 0.502 - 0.252 = 0.752, so 191.8 becomes 191, and red is (57.5 + 5.02) / 0.752 = 83.1, giving
  // 83.
  const PixelCase cases[] = {
      {"transparent top keeps bottom", {10, 20, 30, 40}, {230, 230, 230, 0}, {10, 20, 30, 40}},
      {"opaque top replaces all four", {10, 20, 30, 40}, {230, 231, 232, 255}, {230, 231, 232, 255}},
      {"layer 127 over opaque", {10, 20, 30, 255}, {230, 230, 230, 127}, {119, 124, 129, 255}},
      {"opaque under 128 loses one", {10, 20, 30, 255}, {230, 230, 230, 128}, {120, 125, 130, 254}},
      {"subject 128 over colour 128", {230, 230, 230, 128}, {10, 20, 30, 128}, {83, 89, 96, 191}},
      {"subject 0 over colour 128", {230, 230, 230, 128}, {10, 20, 30, 0}, {230, 230, 230, 128}},
      {"subject 255 over colour 128", {230, 230, 230, 128}, {10, 20, 30, 255}, {10, 20, 30, 255}},
  };
  for (const auto& c : cases) {
    // blend_pixel takes the bottom first and the top second.
    EXPECT_EQ(str(blend_pixel(c.bottom, c.top)), str(c.expected)) << c.name;
  }
}

// Over a fully transparent bottom the result is the top itself, up to the
// truncation of one float division: alpha exactly the top's, colours equal or
// one less.
TEST(BlendPixel, OverTransparentBottomGivesTheTop) {
  // ta runs from 1 to 254. The transparent and opaque tops at the two ends are covered by
  // WorkedValues.
  for (int ta = 1; ta < 255; ++ta) {
    for (int t = 0; t < 256; ++t) {
      const auto tb = static_cast<std::uint8_t>(t);
      const Rgba top = {tb, tb, tb, static_cast<std::uint8_t>(ta)};
      // The bottom's colour must have no effect once its alpha is 0. ASSERT stops at the first bad
      // pixel instead of reporting the whole 254 x 256 sweep.
      const Rgba out = blend_pixel({200, 100, 50, 0}, top);
      ASSERT_EQ(out[3], ta) << "t=" << t;
      // Dividing t x fa by the total alpha fa in float can land just under t, and truncation then
      // gives t - 1.
      ASSERT_TRUE(out[0] == t || out[0] + 1 == t) << "t=" << t << " ta=" << ta << " got " << int(out[0]);
      // A grey top must give a grey result, since all three colour channels take the same path.
      ASSERT_EQ(out[0], out[1]);
      ASSERT_EQ(out[0], out[2]);
    }
  }
}

// The formula in doubles never lands more than one step above the float
// result, and an opaque bottom stays (nearly) opaque.
TEST(BlendPixel, StaysNearTheExactFormula) {
  // The steps of 3, 5 and 17 sample the space: 85 x 52 x 16 = 70,720 blends.
  for (int ta = 1; ta < 255; ta += 3) {
    for (int ba = 0; ba < 256; ba += 5) {
      for (int v = 0; v < 256; v += 17) {
        const auto b = static_cast<std::uint8_t>(v);
        // The top colour mirrors the bottom (v and 255 - v), so the blend is checked moving both
        // up and down.
        const auto t = static_cast<std::uint8_t>(255 - v);
        const Rgba out = blend_pixel({b, b, b, static_cast<std::uint8_t>(ba)},
                                     {t, t, t, static_cast<std::uint8_t>(ta)});
        // Straight-alpha "over" in double. Because ta is at least 1, the total alpha a is never
        // zero here, even when ba is 0.
        const double fa = ta / 255.0, fb = ba / 255.0;
        const double a = fa + fb - fa * fb;
        const double value = ((b / 255.0) * fb * (1 - fa) + (t / 255.0) * fa) / a * 255.0;
        // blend_pixel truncates, so the reference is floored before allowing one step either way.
        EXPECT_LE(std::abs(out[0] - std::floor(value)), 1.0) << ta << " " << ba << " " << v;
        // For example, ta 128 over ba 255 yields 254 where the exact formula floors to 255, which
        // is within the allowed step.
        EXPECT_LE(std::abs(out[3] - std::floor(a * 255.0)), 1.0);
      }
    }
  }
}

TEST(FillRgba8, EveryPixelIsTheColour) {
  // Three by two pixels at four bytes each gives the 24 row-major bytes below.
  const Image image = fill_rgba8(3, 2, {1, 2, 3, 4});
  EXPECT_EQ(image.format(), PixelFormat::Rgba8);
  EXPECT_EQ(image.width(), 3u);
  EXPECT_EQ(image.height(), 2u);
  EXPECT_EQ(samples_of<std::uint8_t>(image),
            (std::vector<std::uint8_t>{1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4}));
  // A zero width gives an empty buffer whatever the height, and the call still succeeds.
  EXPECT_EQ(fill_rgba8(0, 5, {1, 2, 3, 4}).byte_size(), 0u);
}

// The read column of the format table, through convert_to_rgba8.
TEST(ConvertToRgba8, ReadsEveryFormat) {
  using enum PixelFormat;
  // NaN and the two infinities feed the Rgb32F case, which checks how non-finite floats clamp.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    Image image;
    std::vector<std::uint8_t> expected;
  };
  // Grey is copied to R, G and B, and a missing alpha reads as 255. 16-bit samples map by (s +
  // 128) / 257: 1000 gives 1128/257 = 4.39, so 4; 32896 gives 128.5, so 128; 384 gives 1.99, so 1;
  // 386 gives exactly 2. Floats are scaled by 255 and rounded: 0.2 gives 51, 0.998 gives 254.49 so
  // 254, and 0.0019 gives 0.48 so 0. In Rgb32F, +inf clamps to 255 and -inf to 0.
  const Case cases[] = {
      {"L8", make_image<std::uint8_t>(2, 1, L8, {7, 250}), {7, 7, 7, 255, 250, 250, 250, 255}},
      {"La8", make_image<std::uint8_t>(1, 1, La8, {7, 9}), {7, 7, 7, 9}},
      {"Rgb8", make_image<std::uint8_t>(1, 1, Rgb8, {1, 2, 3}), {1, 2, 3, 255}},
      {"Rgba8", make_image<std::uint8_t>(1, 1, Rgba8, {1, 2, 3, 4}), {1, 2, 3, 4}},
      // (s + 128) / 257: 129 is the first sample that reads as 1, 65535 reads 255.
      {"L16", make_image<std::uint16_t>(3, 1, L16, {128, 129, 65535}),
       {0, 0, 0, 255, 1, 1, 1, 255, 255, 255, 255, 255}},
      {"La16", make_image<std::uint16_t>(1, 1, La16, {1000, 32896}), {4, 4, 4, 128}},
      {"Rgb16", make_image<std::uint16_t>(1, 1, Rgb16, {1000, 65535, 384}), {4, 255, 1, 255}},
      {"Rgba16", make_image<std::uint16_t>(1, 1, Rgba16, {0, 385, 386, 65407}), {0, 1, 2, 255}},
      // 0.5 x 255 = 127.5 rounds away from zero; out of range clamps; NaN reads as 0.
      {"Rgb32F", make_image<float>(2, 1, Rgb32F, {0.5f, -0.25f, 1.5f, nan, inf, -inf}),
       {128, 0, 255, 255, 0, 255, 0, 255}},
      {"Rgba32F", make_image<float>(1, 1, Rgba32F, {0.2f, 0.001f, 0.998f, 0.0019f}), {51, 0, 254, 0}},
  };
  for (const auto& c : cases) {
    const Image out = convert_to_rgba8(c.image);
    // Whatever the input format, the output is Rgba8 with the same size; the height is covered by
    // comparing every sample.
    EXPECT_EQ(out.format(), Rgba8) << c.name;
    EXPECT_EQ(out.width(), c.image.width()) << c.name;
    EXPECT_EQ(samples_of<std::uint8_t>(out), c.expected) << c.name;
  }
}

// One pixel of each format under one top pixel: the read, the blend and the
// write-back column of the table.
TEST(BlendOver, WritesBackInTheBottomFormat) {
  using enum PixelFormat;
  struct Case {
    const char* name;
    Image bottom;
    Rgba top;
    Image expected;
  };
  // clear has a colour but zero alpha, so it must leave the bottom's value as read. grey and red
  // are opaque and replace it.
  const Rgba clear = {230, 230, 230, 0};
  const Rgba grey = {230, 230, 230, 255};
  const Rgba red = {255, 0, 0, 255};
  // The bottom is read as Rgba8, blended, then written back in its own format. Grey targets store
  // luma with weights of 2126, 7152 and 722 in 10000, truncated. 16-bit targets widen by 257: 230
  // becomes 59110, and a 16-bit 1000 reads as 4 and comes back as 1028. Float targets store
  // value/255: 0.5 reads 128 and returns 128/255, NaN becomes 0.0, and 7.0 becomes 1.0.
  const Case cases[] = {
      {"L8 under grey", make_image<std::uint8_t>(1, 1, L8, {3}), grey, make_image<std::uint8_t>(1, 1, L8, {230})},
      // 2126 x 255 / 10000 = 54.2
      {"L8 under red", make_image<std::uint8_t>(1, 1, L8, {3}), red, make_image<std::uint8_t>(1, 1, L8, {54})},
      {"L8 under clear", make_image<std::uint8_t>(1, 1, L8, {3}), clear, make_image<std::uint8_t>(1, 1, L8, {3})},
      {"La8 keeps alpha", make_image<std::uint8_t>(1, 1, La8, {3, 0}), {0, 255, 0, 128},
       // over a transparent bottom: green 255 x 7152 / 10000 = 182.4
       make_image<std::uint8_t>(1, 1, La8, {182, 128})},
      {"Rgb8 under layer 127", make_image<std::uint8_t>(1, 1, Rgb8, {10, 20, 30}), {230, 230, 230, 127},
       make_image<std::uint8_t>(1, 1, Rgb8, {119, 124, 129})},
      {"Rgba8 under layer 128", make_image<std::uint8_t>(1, 1, Rgba8, {10, 20, 30, 255}), {230, 230, 230, 128},
       make_image<std::uint8_t>(1, 1, Rgba8, {120, 125, 130, 254})},
      {"Rgba8 under layer 255", make_image<std::uint8_t>(1, 1, Rgba8, {10, 20, 30, 7}), {1, 2, 3, 255},
       make_image<std::uint8_t>(1, 1, Rgba8, {1, 2, 3, 255})},
      {"L16 under grey", make_image<std::uint16_t>(1, 1, L16, {9}), grey,
       make_image<std::uint16_t>(1, 1, L16, {230 * 257})},
      {"La16 under clear", make_image<std::uint16_t>(1, 1, La16, {1000, 1000}), clear,
       make_image<std::uint16_t>(1, 1, La16, {1028, 1028})},
      // The sample passes through 8 bits also where the layer is transparent.
      {"Rgb16 under clear", make_image<std::uint16_t>(1, 1, Rgb16, {1000, 65535, 0}), clear,
       make_image<std::uint16_t>(1, 1, Rgb16, {1028, 65535, 0})},
      {"Rgba16 under red", make_image<std::uint16_t>(1, 1, Rgba16, {1, 2, 3, 4}), red,
       make_image<std::uint16_t>(1, 1, Rgba16, {65535, 0, 0, 65535})},
      {"Rgb32F under clear", make_image<float>(1, 1, Rgb32F, {0.5f, std::numeric_limits<float>::quiet_NaN(), 7.0f}),
       clear, make_image<float>(1, 1, Rgb32F, {128 / 255.0f, 0.0f, 1.0f})},
      {"Rgba32F under grey", make_image<float>(1, 1, Rgba32F, {0.1f, 0.2f, 0.3f, 0.4f}), grey,
       make_image<float>(1, 1, Rgba32F, {230 / 255.0f, 230 / 255.0f, 230 / 255.0f, 1.0f})},
  };
  for (const auto& c : cases) {
    // blend_over changes its argument in place, so a copy is blended and the const original stays
    // available for the format check.
    Image bottom = c.bottom;
    blend_over(bottom, one_rgba8(c.top));
    EXPECT_EQ(bottom.format(), c.bottom.format()) << c.name;
    // The whole written-back image must equal the expected one, not only its format.
    EXPECT_TRUE(bottom == c.expected) << c.name;
  }
}

// Only the overlap of the two images changes, whichever is larger.
TEST(BlendOver, TouchesOnlyTheOverlap) {
  // A 3x2 Rgb8 bottom, with pixel values 1 to 6 in row-major order.
  Image bottom = make_image<std::uint8_t>(3, 2, PixelFormat::Rgb8,
                                          {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5, 6, 6, 6});
  // The 2x1 opaque top covers only the first two pixels of the top row, so only those become 9.
  blend_over(bottom, fill_rgba8(2, 1, {9, 9, 9, 255}));
  EXPECT_EQ(samples_of<std::uint8_t>(bottom),
            (std::vector<std::uint8_t>{9, 9, 9, 9, 9, 9, 3, 3, 3, 4, 4, 4, 5, 5, 5, 6, 6, 6}));

  // The bottom is smaller than the top: its two pixels take the top's value, and the rest of the
  // 4x4 top is ignored. Grey 100 keeps its luma of 100 because the weights sum to 10000.
  Image small = make_image<std::uint8_t>(1, 2, PixelFormat::L8, {1, 2});
  blend_over(small, fill_rgba8(4, 4, {100, 100, 100, 255}));
  EXPECT_EQ(samples_of<std::uint8_t>(small), (std::vector<std::uint8_t>{100, 100}));

  // A 0x0 bottom has no overlap with the top; the call must neither fail nor allocate.
  Image empty(0, 0, PixelFormat::Rgba8);
  blend_over(empty, fill_rgba8(2, 2, {1, 2, 3, 4}));
  EXPECT_EQ(empty.byte_size(), 0u);
}

// A top in another format is read as Rgba8 first.
TEST(BlendOver, ReadsANonRgba8Top) {
  Image bottom = make_image<std::uint8_t>(1, 1, PixelFormat::Rgb8, {10, 20, 30});
  // The La8 pixel (230, 127) reads as (230, 230, 230, 127), the same top as "layer 127 over
  // opaque", so the same 119, 124, 129 is expected.
  blend_over(bottom, make_image<std::uint8_t>(1, 1, PixelFormat::La8, {230, 127}));
  EXPECT_EQ(samples_of<std::uint8_t>(bottom), (std::vector<std::uint8_t>{119, 124, 129}));
}

}  // namespace
}  // namespace platform_v618::imaging
