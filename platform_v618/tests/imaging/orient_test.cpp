// Flips and quarter turns: every pixel lands where the mapping says, in
// every pixel format, with its bytes unchanged.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>

#include "imaging/imaging.h"
#include "test_util.h"

namespace platform_v618::imaging {
namespace {

constexpr auto& kAllFormats = kAllPixelFormats;

// Every byte of pixel (x, y) holds a code of x, y and the byte's place, so
// any misplaced pixel or byte shows.
Image index_coded(std::uint32_t w, std::uint32_t h, PixelFormat format) {
  // Image::uninitialized is enough here because the loops below write every byte; for example,
  // pixel (2, 3) byte 1 gets 2 + 30 + 100 = 132, and the uint8_t cast keeps codes modulo 256, so
  // in 70 x 67, pixel (69, 66) byte 2 gets 929 mod 256 = 161.
  Image image = Image::uninitialized(w, h, format);
  const std::size_t bpp = bytes_per_pixel(format);
  for (std::size_t y = 0; y < h; ++y)
    for (std::size_t x = 0; x < w; ++x)
      for (std::size_t b = 0; b < bpp; ++b)
        image.bytes()[(y * w + x) * bpp + b] = static_cast<std::uint8_t>(x + 10 * y + 100 * b);
  return image;
}

// One orientation under test: op makes the result, swaps says whether result width and height
// trade places, and to gives each source pixel's result coordinates.
struct Mapping {
  const char* name;
  Image (*op)(const Image&);
  bool swaps;
  // Where source (x, y) goes in a w x h source.
  std::pair<std::size_t, std::size_t> (*to)(std::size_t x, std::size_t y, std::size_t w, std::size_t h);
};

// Worked case: rotate_cw_90 on a 3 x 5 source sends (0, 0) to (5 - 1 - 0, 0) = (4, 0) in a 5 x 3
// result, and rotate_cw_270 sends it to (0, 3 - 1 - 0) = (0, 2).
const Mapping kMappings[] = {
    {"flip_left_right", flip_left_right, false, [](std::size_t x, std::size_t y, std::size_t w, std::size_t) { return std::pair{w - 1 - x, y}; }},
    {"flip_top_bottom", flip_top_bottom, false, [](std::size_t x, std::size_t y, std::size_t, std::size_t h) { return std::pair{x, h - 1 - y}; }},
    {"rotate_cw_90", rotate_cw_90, true, [](std::size_t x, std::size_t y, std::size_t, std::size_t h) { return std::pair{h - 1 - y, x}; }},
    {"rotate_180", rotate_180, false, [](std::size_t x, std::size_t y, std::size_t w, std::size_t h) { return std::pair{w - 1 - x, h - 1 - y}; }},
    {"rotate_cw_270", rotate_cw_270, true, [](std::size_t x, std::size_t y, std::size_t w, std::size_t) { return std::pair{y, w - 1 - x}; }},
};

TEST(Orient, EveryPixelGoesWhereTheMappingSays) {
  // 3 x 5 is small enough to read; 70 x 67 crosses the tiles of the turns.
  for (auto [w, h] : {std::pair{3u, 5u}, std::pair{70u, 67u}, std::pair{1u, 4u}}) {
    for (PixelFormat format : kAllFormats) {
      const Image source = index_coded(w, h, format);
      const std::size_t bpp = bytes_per_pixel(format);
      for (const auto& m : kMappings) {
        const Image result = m.op(source);
        ASSERT_EQ(result.format(), format);
        // Only the quarter turns swap the sides; flips and rotate_180 keep w x h.
        ASSERT_EQ(result.width(), m.swaps ? h : w) << m.name;
        ASSERT_EQ(result.height(), m.swaps ? w : h) << m.name;
        for (std::size_t y = 0; y < h; ++y) {
          for (std::size_t x = 0; x < w; ++x) {
            // tx and ty are result coordinates, so the row stride on the next line is
            // result.width(), which differs from w after a quarter turn.
            const auto [tx, ty] = m.to(x, y, w, h);
            // Comparing all bpp bytes of the pixel catches a pixel moved whole to the wrong place
            // and bytes reordered within one.
            ASSERT_EQ(std::memcmp(result.bytes().data() + (ty * result.width() + tx) * bpp,
                                  source.bytes().data() + (y * w + x) * bpp, bpp),
                      0)
                << m.name << " " << pixel_format_name(format) << " source " << x << "," << y;
          }
        }
      }
    }
  }
}

TEST(Orient, OpposingTurnsAndRepeatedFlipsGiveTheImageBack) {
  for (PixelFormat format : kAllFormats) {
    // A 13 x 6 source is not square, so a wrong pairing of turns shows as a shape mismatch in
    // same_bytes as well as in the bytes.
    const Image source = test::pattern_image(13, 6, format);
    EXPECT_TRUE(test::same_bytes(rotate_cw_270(rotate_cw_90(source)), source));
    EXPECT_TRUE(test::same_bytes(rotate_cw_90(rotate_cw_270(source)), source));
    EXPECT_TRUE(test::same_bytes(rotate_180(rotate_180(source)), source));
    EXPECT_TRUE(test::same_bytes(flip_left_right(flip_left_right(source)), source));
    EXPECT_TRUE(test::same_bytes(flip_top_bottom(flip_top_bottom(source)), source));
    // Two clockwise quarter turns must equal one half turn.
    EXPECT_TRUE(test::same_bytes(rotate_cw_90(rotate_cw_90(source)), rotate_180(source)));
  }
}

TEST(Orient, EmptyImagesKeepTheirShape) {
  for (const auto& m : kMappings) {
    // A 0 x 4 image has no pixels but a shape; the quarter turns must give 4 x 0, the others 0 x
    // 4.
    const Image result = m.op(Image(0, 4, PixelFormat::Rgb16));
    EXPECT_EQ(result.width(), m.swaps ? 4u : 0u) << m.name;
    EXPECT_EQ(result.height(), m.swaps ? 0u : 4u) << m.name;
  }
}

}  // namespace
}  // namespace platform_v618::imaging
