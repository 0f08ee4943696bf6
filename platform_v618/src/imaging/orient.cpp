// Flips and quarter turns: pixels moved whole, values unchanged.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "imaging/imaging.h"

namespace platform_v618::imaging {
namespace {

// Pixels are moved as blocks of Bytes bytes; a fixed size lets the compiler
// turn each memcpy into plain moves.
template <std::size_t Bytes>
struct Pixel {
  static void copy(std::uint8_t* to, const std::uint8_t* from) { std::memcpy(to, from, Bytes); }
};

// Calls fn with the Pixel<N> matching the format's pixel size.
template <class Fn>
void with_pixel_size(PixelFormat format, Fn&& fn) {
  switch (bytes_per_pixel(format)) {
    case 1: return fn(Pixel<1>{});
    case 2: return fn(Pixel<2>{});
    case 3: return fn(Pixel<3>{});
    case 4: return fn(Pixel<4>{});
    case 6: return fn(Pixel<6>{});
    case 8: return fn(Pixel<8>{});
    case 12: return fn(Pixel<12>{});
    default: return fn(Pixel<16>{});
  }
}

enum class Turn { cw_90, cw_270 };

// Quarter turns in square tiles, so the rows written and the rows read both
// stay in cache.
template <std::size_t Bytes>
void turn(const Image& image, Image& result, Turn direction) {
  constexpr std::size_t tile = 64;
  const std::size_t w = image.width(), h = image.height();
  const std::uint8_t* source = image.bytes().data();
  std::uint8_t* target = result.bytes().data();
  for (std::size_t y0 = 0; y0 < h; y0 += tile) {
    for (std::size_t x0 = 0; x0 < w; x0 += tile) {
      const std::size_t y1 = std::min(h, y0 + tile), x1 = std::min(w, x0 + tile);
      for (std::size_t y = y0; y < y1; ++y) {
        for (std::size_t x = x0; x < x1; ++x) {
          // The result is h wide: (x, y) goes to (h - 1 - y, x) or (y, w - 1 - x).
          const std::size_t to = direction == Turn::cw_90 ? x * h + (h - 1 - y) : (w - 1 - x) * h + y;
          Pixel<Bytes>::copy(target + to * Bytes, source + (y * w + x) * Bytes);
        }
      }
    }
  }
}

Image quarter_turn(const Image& image, Turn direction) {
  Image result = Image::uninitialized(image.height(), image.width(), image.format());
  with_pixel_size(image.format(), [&]<std::size_t Bytes>(Pixel<Bytes>) { turn<Bytes>(image, result, direction); });
  return result;
}

// Mirrors every row in place; with `rows_too` the row order as well.
Image mirror(const Image& image, bool rows_too) {
  Image result = Image::uninitialized(image.width(), image.height(), image.format());
  const std::size_t w = image.width(), h = image.height();
  with_pixel_size(image.format(), [&]<std::size_t Bytes>(Pixel<Bytes>) {
    const std::uint8_t* source = image.bytes().data();
    std::uint8_t* target = result.bytes().data();
    for (std::size_t y = 0; y < h; ++y) {
      const std::uint8_t* from = source + y * w * Bytes;
      std::uint8_t* to = target + (rows_too ? h - 1 - y : y) * w * Bytes;
      for (std::size_t x = 0; x < w; ++x) Pixel<Bytes>::copy(to + (w - 1 - x) * Bytes, from + x * Bytes);
    }
  });
  return result;
}

}  // namespace

Image flip_left_right(const Image& image) { return mirror(image, false); }

Image flip_top_bottom(const Image& image) {
  Image result = Image::uninitialized(image.width(), image.height(), image.format());
  const std::size_t row = image.row_bytes();
  const std::size_t h = image.height();
  for (std::size_t y = 0; y < h && row != 0; ++y) {
    std::memcpy(result.bytes().data() + (h - 1 - y) * row, image.bytes().data() + y * row, row);
  }
  return result;
}

Image rotate_cw_90(const Image& image) { return quarter_turn(image, Turn::cw_90); }

Image rotate_180(const Image& image) { return mirror(image, true); }

Image rotate_cw_270(const Image& image) { return quarter_turn(image, Turn::cw_270); }

}  // namespace platform_v618::imaging
