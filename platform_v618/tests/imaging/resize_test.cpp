// resample_lanczos3 against values computed here from the formula, plus
// exact properties: constants stay constant, same size copies, fast path
// equals the reference byte for byte.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "imaging/detail/resize.h"
#include "imaging/imaging.h"
#include "test_util.h"

namespace platform_v618::imaging {
namespace {

constexpr auto& kAllFormats = kAllPixelFormats;

bool is_float(PixelFormat f) { return bytes_per_sample(f) == 4; }
double format_max(PixelFormat f) { return bytes_per_sample(f) == 1 ? 255.0 : 65535.0; }

// The resize of one axis, written from the formula in double: rows of m
// results, each a list of (source index, normalised weight).
std::vector<std::vector<std::pair<std::size_t, double>>> oracle_axis(std::size_t n, std::size_t m) {
  auto kernel = [](double x) {
    if (x == 0) return 1.0;
    if (std::fabs(x) >= 3) return 0.0;
    const double pi = std::acos(-1.0);
    return std::sin(pi * x) / (pi * x) * std::sin(pi * x / 3) / (pi * x / 3);
  };
  std::vector<std::vector<std::pair<std::size_t, double>>> result(m);
  const double ratio = static_cast<double>(n) / static_cast<double>(m);
  const double scale = std::max(1.0, ratio);
  const double support = 3 * scale;
  for (std::size_t o = 0; o < m; ++o) {
    const double c = (static_cast<double>(o) + 0.5) * ratio;
    double sum = 0;
    for (long i = long(std::floor(c - support)); i <= long(std::ceil(c + support)) - 1; ++i) {
      if (i < 0 || i >= long(n)) continue;
      const double w = kernel((static_cast<double>(i) - c + 0.5) / scale);
      result[o].push_back({std::size_t(i), w});
      sum += w;
    }
    for (auto& tap : result[o]) tap.second /= sum;
  }
  return result;
}

// Unclamped, unrounded result values of resizing `image`, sample by sample.
std::vector<double> oracle_resize(const Image& image, std::size_t width, std::size_t height) {
  const std::size_t w = image.width(), h = image.height(), ch = image.channels();
  const auto rows = oracle_axis(h, height);
  const auto columns = oracle_axis(w, width);
  std::vector<double> middle(w * height * ch, 0.0);
  for (std::size_t oy = 0; oy < height; ++oy)
    for (std::size_t x = 0; x < w; ++x)
      for (std::size_t c = 0; c < ch; ++c)
        for (auto [y, weight] : rows[oy]) middle[(oy * w + x) * ch + c] += weight * test::sample_value(image, (y * w + x) * ch + c);
  std::vector<double> out(width * height * ch, 0.0);
  for (std::size_t y = 0; y < height; ++y)
    for (std::size_t ox = 0; ox < width; ++ox)
      for (std::size_t c = 0; c < ch; ++c)
        for (auto [x, weight] : columns[ox]) out[(y * width + ox) * ch + c] += weight * middle[(y * w + x) * ch + c];
  return out;
}

// Checks every sample: integer formats hold the clamped oracle rounded half
// away from zero (a value this close to a rounding boundary may go either
// way, the float passes being less exact than the oracle: about 1e-3 for
// 8-bit, 0.13 for 16-bit samples); floats within 1e-5.
void expect_matches_oracle(const Image& result, const std::vector<double>& oracle, const char* what) {
  ASSERT_EQ(result.sample_count(), oracle.size()) << what;
  int failures = 0;
  for (std::size_t i = 0; i < oracle.size() && failures < 5; ++i) {
    const double got = test::sample_value(result, i);
    if (is_float(result.format())) {
      if (std::fabs(got - oracle[i]) > 1e-5) {
        ADD_FAILURE() << what << " sample " << i << ": " << got << " against " << oracle[i];
        ++failures;
      }
      continue;
    }
    const double clamped = std::clamp(oracle[i], 0.0, format_max(result.format()));
    const double rounded = std::floor(clamped + 0.5);
    const double band = std::max(1e-3, 2e-6 * format_max(result.format()));
    const bool near_boundary = std::fabs(clamped - std::floor(clamped) - 0.5) < band;
    if (near_boundary ? std::fabs(got - clamped) > 0.5 + band : got != rounded) {
      ADD_FAILURE() << what << " " << pixel_format_name(result.format()) << " sample " << i << ": " << got
                    << " against " << oracle[i];
      ++failures;
    }
  }
}

struct SizeCase {
  std::uint32_t w, h, new_w, new_h;
  const char* what;
};
constexpr SizeCase kOracleSizes[] = {
    {13, 11, 5, 4, "shrink"},          {5, 4, 14, 9, "stretch"},        {9, 7, 9, 12, "stretch rows only"},
    {12, 6, 5, 6, "shrink columns only"}, {16, 3, 7, 8, "shrink across, stretch down"}, {1, 1, 4, 3, "from 1x1"},
    {6, 5, 1, 1, "to 1x1"},
};

TEST(ResampleLanczos3, MatchesFormulaForEveryFormatAndShape) {
  for (PixelFormat format : kAllFormats) {
    for (const auto& s : kOracleSizes) {
      const Image image = test::pattern_image(s.w, s.h, format, s.w * 31 + s.new_h);
      for (bool fast : {false, true}) {
        test::ScopedFastPaths paths(fast);
        const Image result = resample_lanczos3(image, s.new_w, s.new_h);
        ASSERT_EQ(result.width(), s.new_w);
        ASSERT_EQ(result.height(), s.new_h);
        ASSERT_EQ(result.format(), format);
        expect_matches_oracle(result, oracle_resize(image, s.new_w, s.new_h), s.what);
      }
    }
  }
}

// A hard edge rings: the filtered values overshoot below 0 and above the
// maximum, and integer formats must clamp them.
TEST(ResampleLanczos3, ClampsRingingOfIntegerFormats) {
  for (PixelFormat format : {PixelFormat::L8, PixelFormat::Rgba8, PixelFormat::L16, PixelFormat::Rgb16}) {
    Image image(8, 2, format);
    const double top = format_max(format);
    for (std::size_t i = 0; i < image.sample_count(); ++i) {
      const bool right = (i / image.channels()) % 8 >= 4;
      if (bytes_per_sample(format) == 1) image.samples<std::uint8_t>()[i] = right ? 255 : 0;
      else image.samples<std::uint16_t>()[i] = right ? 65535 : 0;
    }
    const auto oracle = oracle_resize(image, 21, 2);
    ASSERT_LT(*std::min_element(oracle.begin(), oracle.end()), -0.01 * top);
    ASSERT_GT(*std::max_element(oracle.begin(), oracle.end()), 1.01 * top);
    expect_matches_oracle(resample_lanczos3(image, 21, 2), oracle, "edge");
  }
  // Floats keep the overshoot.
  Image image(8, 1, PixelFormat::Rgb32F);
  for (std::size_t i = 12; i < 24; ++i) image.samples<float>()[i] = 1.0f;
  const Image result = resample_lanczos3(image, 21, 1);
  const auto values = result.samples<float>();
  EXPECT_LT(*std::min_element(values.begin(), values.end()), -0.01f);
  EXPECT_GT(*std::max_element(values.begin(), values.end()), 1.01f);
}

// Rounding half away from zero, on values the passes hit exactly: a 2x1
// image halved has the two samples' mean (weights 1/2 each by symmetry).
TEST(ResampleLanczos3, RoundsHalfAwayFromZero) {
  struct Case {
    PixelFormat format;
    std::uint16_t a, b, expected;
  };
  const Case cases[] = {{PixelFormat::L8, 10, 11, 11}, {PixelFormat::L8, 0, 1, 1},
                        {PixelFormat::L8, 254, 255, 255}, {PixelFormat::L16, 1000, 1001, 1001},
                        {PixelFormat::L16, 65534, 65535, 65535}};
  for (const auto& c : cases) {
    Image image(2, 1, c.format);
    if (bytes_per_sample(c.format) == 1) {
      image.samples<std::uint8_t>()[0] = static_cast<std::uint8_t>(c.a);
      image.samples<std::uint8_t>()[1] = static_cast<std::uint8_t>(c.b);
    } else {
      image.samples<std::uint16_t>()[0] = c.a;
      image.samples<std::uint16_t>()[1] = c.b;
    }
    for (bool fast : {false, true}) {
      test::ScopedFastPaths paths(fast);
      EXPECT_EQ(test::sample_value(resample_lanczos3(image, 1, 1), 0), c.expected) << c.a << "," << c.b;
    }
  }
}

// Source pixel (x, y) holds x + 10 y, so a result identifies the source
// position it was centred on: with a whole shrink factor (or none) the window
// is symmetric away from the edges, and the filter gives the ramp's value at
// the result's centre, (c - 0.5) on each axis.
TEST(ResampleLanczos3, IndexCodedImageGivesTheCentredSourcePosition) {
  struct Case {
    std::uint32_t w, h, new_w, new_h;
  };
  // Odd factors put the centres on whole source positions, away from rounding ties.
  const Case cases[] = {{45, 36, 15, 12}, {30, 24, 30, 8}, {35, 45, 7, 9}};
  for (const auto& c : cases) {
    for (PixelFormat format : {PixelFormat::L16, PixelFormat::Rgb32F}) {
      Image image(c.w, c.h, format);
      for (std::uint32_t y = 0; y < c.h; ++y)
        for (std::uint32_t x = 0; x < c.w; ++x)
          for (std::size_t ch = 0; ch < image.channels(); ++ch) {
            const std::size_t i = (std::size_t{y} * c.w + x) * image.channels() + ch;
            if (format == PixelFormat::L16) image.samples<std::uint16_t>()[i] = static_cast<std::uint16_t>(x + 10 * y);
            else image.samples<float>()[i] = static_cast<float>(x + 10 * y);
          }
      const Image result = resample_lanczos3(image, c.new_w, c.new_h);
      const double rx = double(c.w) / c.new_w, ry = double(c.h) / c.new_h;
      // Results whose windows (3 x max(1, ratio) either side) stay inside.
      const double mx = 3 * std::max(1.0, rx) + 1, my = 3 * std::max(1.0, ry) + 1;
      int checked = 0;
      for (std::uint32_t oy = 0; oy < c.new_h; ++oy) {
        for (std::uint32_t ox = 0; ox < c.new_w; ++ox) {
          const double cx = (ox + 0.5) * rx, cy = (oy + 0.5) * ry;
          if (cx < mx || cx > c.w - mx || cy < my || cy > c.h - my) continue;
          const double expected = (cx - 0.5) + 10 * (cy - 0.5);
          const double got = test::sample_value(result, (std::size_t{oy} * c.new_w + ox) * result.channels());
          if (format == PixelFormat::L16) EXPECT_EQ(got, std::floor(expected + 0.5)) << ox << "," << oy;
          else EXPECT_NEAR(got, expected, 1e-3) << ox << "," << oy;
          ++checked;
        }
      }
      EXPECT_GT(checked, 0);
    }
  }
}

TEST(ResampleLanczos3, ConstantImageStaysConstant) {
  for (PixelFormat format : kAllFormats) {
    const double values[] = {0, 1, 77, 255, 65535, 0.25, 1.0};
    for (double v : values) {
      if (!is_float(format) && (v != std::floor(v) || v > format_max(format))) continue;
      if (is_float(format) && v > 1) continue;
      Image image(37, 23, format);
      for (std::size_t i = 0; i < image.sample_count(); ++i) {
        switch (bytes_per_sample(format)) {
          case 1: image.samples<std::uint8_t>()[i] = static_cast<std::uint8_t>(v); break;
          case 2: image.samples<std::uint16_t>()[i] = static_cast<std::uint16_t>(v); break;
          default: image.samples<float>()[i] = static_cast<float>(v); break;
        }
      }
      for (auto [w, h] : {std::pair{11u, 7u}, std::pair{80u, 51u}, std::pair{37u, 60u}}) {
        for (bool fast : {false, true}) {
          test::ScopedFastPaths paths(fast);
          const Image result = resample_lanczos3(image, w, h);
          for (std::size_t i = 0; i < result.sample_count(); ++i) {
            const double got = test::sample_value(result, i);
            // Float weights sum to 1 only within rounding: floats may move by an ulp or two.
            if (is_float(format)) ASSERT_NEAR(got, v, 4e-7 * std::max(1.0, v)) << pixel_format_name(format);
            else ASSERT_EQ(got, v) << pixel_format_name(format) << " " << w << "x" << h;
          }
        }
      }
    }
  }
}

TEST(ResampleLanczos3, SameSizeIsAnExactCopy) {
  for (PixelFormat format : kAllFormats) {
    Image image = test::pattern_image(19, 7, format);
    if (is_float(format)) {
      image.samples<float>()[0] = std::numeric_limits<float>::quiet_NaN();
      image.samples<float>()[1] = -std::numeric_limits<float>::infinity();
      image.samples<float>()[2] = 1e30f;
    }
    for (bool fast : {false, true}) {
      test::ScopedFastPaths paths(fast);
      EXPECT_TRUE(test::same_bytes(resample_lanczos3(image, 19, 7), image)) << pixel_format_name(format);
    }
  }
}

TEST(ResampleLanczos3, EmptySourceOrTargetGivesEmptyImageOfTheRequestedSize) {
  const struct {
    std::uint32_t w, h, new_w, new_h;
  } cases[] = {{0, 0, 3, 2}, {0, 5, 4, 4}, {6, 0, 2, 2}, {5, 5, 0, 3}, {5, 5, 3, 0}, {5, 5, 0, 0}, {0, 0, 0, 0}};
  for (const auto& c : cases) {
    for (bool fast : {false, true}) {
      test::ScopedFastPaths paths(fast);
      const Image result = resample_lanczos3(Image(c.w, c.h, PixelFormat::Rgba8), c.new_w, c.new_h);
      EXPECT_EQ(result.width(), c.new_w);
      EXPECT_EQ(result.height(), c.new_h);
      EXPECT_EQ(result.format(), PixelFormat::Rgba8);
      for (auto b : result.bytes()) ASSERT_EQ(b, 0);
    }
  }
}


// The fast path must reproduce the reference's bytes on odd shapes, where
// vector blocks, tails and edge windows all come into play.
TEST(ResampleLanczos3Fast, SameBytesAsReference) {
  const SizeCase cases[] = {
      {1, 1, 3, 5, "from 1x1"},        {97, 61, 53, 79, "97x61 to 53x79"}, {1, 50, 1, 17, "1xN"},
      {1, 17, 3, 60, "1xN up"},         {50, 1, 17, 1, "Nx1"},              {211, 43, 97, 29, "211x43 down"},
      {211, 43, 422, 86, "211x43 up"},  {512, 512, 513, 512, "512 to 513x512"},
      {512, 64, 4000, 375, "a band of 512x512 to 4000x3000"}, {4000, 30, 512, 5, "a band of 4000x3000 to 512x512"},
  };
  for (const auto& s : cases) {
    for (PixelFormat format : kAllFormats) {
      const Image image = test::pattern_image(s.w, s.h, format, s.new_w);
      const Image reference = detail::resample_lanczos3_reference(image, s.new_w, s.new_h);
      EXPECT_TRUE(test::same_bytes(detail::resample_lanczos3_fast(image, s.new_w, s.new_h), reference))
          << s.what << " " << pixel_format_name(format);
    }
  }
}

TEST(ResampleLanczos3Fast, SameBytesForAnyThreadCount) {
  for (PixelFormat format : {PixelFormat::L8, PixelFormat::Rgb8, PixelFormat::Rgba8, PixelFormat::Rgba32F}) {
    const Image image = test::pattern_image(97, 61, format);
    Image one_thread;
    {
      test::ScopedThreadCount threads(1);
      one_thread = detail::resample_lanczos3_fast(image, 331, 297);
    }
    for (unsigned n : {2u, 3u, 7u, 16u}) {
      test::ScopedThreadCount threads(n);
      EXPECT_TRUE(test::same_bytes(detail::resample_lanczos3_fast(image, 331, 297), one_thread))
          << n << " threads " << pixel_format_name(format);
    }
  }
}

}  // namespace
}  // namespace platform_v618::imaging
