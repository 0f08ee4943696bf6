// The model input of a photograph: size, planes and channel values.
#include "morvil_core/model_session.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarnex::morvil_core {
namespace {

using platform_v618::imaging::Image;
using platform_v618::imaging::PixelFormat;

/// Element [0, c, y, x] of the input.
float at(const ModelInput& input, std::size_t c, std::size_t y, std::size_t x) {
  // Planes are stored one after another, each MODEL_PLANE_VALUES long and row-major, so channel c
  // starts at c × MODEL_PLANE_VALUES.
  return input.values()[c * MODEL_PLANE_VALUES + y * MODEL_INPUT_SIZE + x];
}

/// The formula as written: the byte as a float, minus 127.5, divided by 127.5.
float expected_value(std::uint8_t p) { return (static_cast<float>(p) - 127.5f) / 127.5f; }

// Nine significant digits are enough to tell any two floats apart, so equal strings mean equal
// values.
std::string nine_digits(float v) { return fmt::format("{:.9g}", v); }

TEST(ModelInputValues, ChannelBytesGiveTheirValuesToNineDigits) {
  struct Case {
    std::uint8_t byte;
    const char* value;
  };
  const Case cases[] = {{0, "-1"},
                        {255, "1"},
                        {128, "0.00392156886"},
                        {127, "-0.00392156886"},
                        {100, "-0.215686277"},
                        {1, "-0.992156863"}};
  // Each case in every plane: pixel i holds cases i, i + 1 and i + 2 (mod 6).
  constexpr std::size_t n = std::size(cases);
  // Pixel i, channel c holds case (i + c) mod 6, so each case appears in every plane within the
  // first six pixels.
  Image photo(512, 512, PixelFormat::Rgb8);
  auto samples = photo.samples<std::uint8_t>();
  for (std::size_t i = 0; i < photo.pixel_count(); ++i) {
    for (std::size_t c = 0; c < 3; ++c) samples[3 * i + c] = cases[(i + c) % n].byte;
  }
  const ModelInput input = build_model_input(photo);
  // Checks the first twelve pixels, which cover every case in every plane twice.
  for (std::size_t i = 0; i < 2 * n; ++i) {
    for (std::size_t c = 0; c < 3; ++c) {
      const Case& expected = cases[(i + c) % n];
      EXPECT_EQ(nine_digits(input.values()[c * MODEL_PLANE_VALUES + i]), expected.value)
          << "byte " << int{expected.byte} << " plane " << c;
    }
  }
  // The reciprocal would have given another value for byte 1.
  EXPECT_NE(nine_digits(input.values()[5]), nine_digits((1.0f - 127.5f) * (1.0f / 127.5f)));
}

TEST(ModelInputValues, EveryByteMatchesTheDivision) {
  for (int p = 0; p < 256; ++p) {
    const auto byte = static_cast<std::uint8_t>(p);
    // All 256 bytes, compared exactly against the subtract-then-divide formula.
    EXPECT_EQ(detail::normalize_channel(byte), expected_value(byte)) << p;
  }
}

TEST(ModelInput, PhotographOf512IsTakenPixelForPixel) {
  // Each pixel tells its position, so a shift, transposition or plane swap shows.
  Image photo(512, 512, PixelFormat::Rgb8);
  auto samples = photo.samples<std::uint8_t>();
  auto pixel = [](std::size_t x, std::size_t y) {
    // The third channel records which 256-wide quadrant the pixel is in (7, 57, 107 or 157), since
    // the first two repeat every 256.
    return std::array<std::uint8_t, 3>{static_cast<std::uint8_t>(x % 256), static_cast<std::uint8_t>(y % 256),
                                       static_cast<std::uint8_t>((x / 256) * 100 + (y / 256) * 50 + 7)};
  };
  for (std::size_t y = 0; y < 512; ++y) {
    for (std::size_t x = 0; x < 512; ++x) {
      const auto p = pixel(x, y);
      std::copy(p.begin(), p.end(), samples.begin() + static_cast<std::ptrdiff_t>(3 * (y * 512 + x)));
    }
  }
  const ModelInput input = build_model_input(photo);
  std::size_t mismatches = 0;
  for (std::size_t y = 0; y < 512; ++y) {
    for (std::size_t x = 0; x < 512; ++x) {
      const auto p = pixel(x, y);
      // Mismatches are counted so a failure gives one message instead of one per pixel.
      for (std::size_t c = 0; c < 3; ++c) mismatches += at(input, c, y, x) != expected_value(p[c]);
    }
  }
  EXPECT_EQ(mismatches, 0u);
}

TEST(ModelInput, WidePhotographIsSqueezedAndStretchedNotCropped) {
  // 1024 x 256: red marks the left quarter, green the top quarter. Without cropping
  // the marks end at x = 128 and y = 128 of the 512 x 512 input.
  Image photo(1024, 256, PixelFormat::Rgb8);
  auto samples = photo.samples<std::uint8_t>();
  for (std::size_t y = 0; y < 256; ++y) {
    for (std::size_t x = 0; x < 1024; ++x) {
      std::uint8_t* p = &samples[3 * (y * 1024 + x)];
      p[0] = x < 256 ? 200 : 50;
      p[1] = y < 64 ? 200 : 50;
      p[2] = 100;
    }
  }
  // 1024 × 256 becomes 512 × 512: x is halved and y doubled, so red ends at x = 128 and green at y
  // = 128.
  const ModelInput input = build_model_input(photo);
  for (std::size_t y : {0u, 60u, 200u, 511u}) {
    // Columns 120 and 136 lie 8 either side of the red edge, checking the mark ends where it
    // should without testing the blend at the edge itself.
    for (std::size_t x : {0u, 120u, 136u, 511u}) {
      EXPECT_EQ(at(input, 0, y, x), expected_value(x < 128 ? 200 : 50)) << x << "," << y;
      EXPECT_EQ(at(input, 1, y, x), expected_value(y < 128 ? 200 : 50)) << x << "," << y;
      EXPECT_EQ(at(input, 2, y, x), expected_value(100)) << x << "," << y;
    }
  }
}

TEST(ModelInput, ConstantPhotographsInOtherFormats) {
  // One sample value repeated in every channel; alpha takes no part.
  struct Case {
    const char* name;
    PixelFormat format;
    // Given as double so one list can hold 8-bit, 16-bit and float samples.
    std::vector<double> channels;  // the samples of every pixel
    std::uint32_t width, height;
    // For 16-bit, dividing by 257 gives the byte (25700 → 100, 32896 → 128); for float, 0.5 maps
    // to 128 while 1.5 and −1.0 clamp to 255 and 0.
    std::array<std::uint8_t, 3> rgb;  // the bytes the planes must hold
  };
  const Case cases[] = {
      {"grey", PixelFormat::L8, {77}, 512, 512, {77, 77, 77}},
      {"grey, resized", PixelFormat::L8, {77}, 300, 700, {77, 77, 77}},
      {"grey with alpha", PixelFormat::La8, {140, 0}, 512, 512, {140, 140, 140}},
      {"transparent white", PixelFormat::Rgba8, {255, 255, 255, 0}, 512, 512, {255, 255, 255}},
      {"transparent white, resized", PixelFormat::Rgba8, {255, 255, 255, 0}, 640, 480, {255, 255, 255}},
      {"L16 25,700", PixelFormat::L16, {25700}, 512, 512, {100, 100, 100}},
      {"L16 65,535", PixelFormat::L16, {65535}, 512, 512, {255, 255, 255}},
      {"Rgb16", PixelFormat::Rgb16, {0, 32896, 65535}, 512, 512, {0, 128, 255}},
      {"Rgba32F", PixelFormat::Rgba32F, {0.5, 1.5, -1.0, 0.0}, 512, 512, {128, 255, 0}},
  };
  for (const Case& c : cases) {
    Image photo(c.width, c.height, c.format);
    const std::size_t channels = photo.channels();
    ASSERT_EQ(channels, c.channels.size()) << c.name;
    for (std::size_t i = 0; i < photo.sample_count(); ++i) {
      const double v = c.channels[i % channels];
      // The sample width picks the storage type; four bytes means float.
      switch (platform_v618::imaging::bytes_per_sample(c.format)) {
        case 1: photo.samples<std::uint8_t>()[i] = static_cast<std::uint8_t>(v); break;
        case 2: photo.samples<std::uint16_t>()[i] = static_cast<std::uint16_t>(v); break;
        default: photo.samples<float>()[i] = static_cast<float>(v); break;
      }
    }
    const ModelInput input = build_model_input(photo);
    // Every value of each plane must be the same; for the resized cases this also shows a constant
    // photo stays constant through the resize.
    for (std::size_t plane = 0; plane < 3; ++plane) {
      const float expected = expected_value(c.rgb[plane]);
      std::size_t mismatches = 0;
      for (std::size_t i = 0; i < MODEL_PLANE_VALUES; ++i) {
        mismatches += input.values()[plane * MODEL_PLANE_VALUES + i] != expected;
      }
      EXPECT_EQ(mismatches, 0u) << c.name << ", plane " << plane;
    }
  }
}

}  // namespace
}  // namespace tarnex::morvil_core
