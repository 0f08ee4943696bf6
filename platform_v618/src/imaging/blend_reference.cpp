// blend_over_reference: the blend read through the format table, pixel by pixel.
#include <algorithm>
#include <cstddef>

#include "imaging/detail/blend.h"
#include "imaging/detail/pixel_io.h"

namespace platform_v618::imaging::detail {

void blend_over_reference(Image& bottom, const Image& top) {
  const std::size_t width = std::min(bottom.width(), top.width());
  const std::size_t height = std::min(bottom.height(), top.height());
  if (width == 0 || height == 0) return;
  const std::uint8_t* top_bytes = top.bytes().data();
  std::uint8_t* bottom_bytes = bottom.bytes().data();
  const std::size_t top_stride = top.row_bytes();
  const std::size_t bottom_stride = bottom.row_bytes();
  visit_format(bottom.format(), [&](auto f) {
    constexpr PixelFormat F = decltype(f)::value;
    for (std::size_t y = 0; y < height; ++y) {
      std::uint8_t* row = bottom_bytes + y * bottom_stride;
      const std::uint8_t* top_row = top_bytes + y * top_stride;
      for (std::size_t x = 0; x < width; ++x) {
        std::uint8_t* p = row + x * pixel_bytes<F>;
        const Rgba over = {top_row[4 * x], top_row[4 * x + 1], top_row[4 * x + 2],
                           top_row[4 * x + 3]};
        // Written back also where the top is transparent: that is what moves
        // 16-bit and float samples onto the 8-bit grid.
        write_pixel<F>(p, blend_pixel_inline(read_pixel<F>(p), over));
      }
    }
  });
}

}  // namespace platform_v618::imaging::detail
