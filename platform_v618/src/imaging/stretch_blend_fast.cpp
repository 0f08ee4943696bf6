// stretch_blend_over_fast: the resize's row kernels feeding the blend's row
// kernel, so a stretched row is blended while still in cache and no
// full-size layer is ever held.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "imaging/detail/blend.h"
#include "imaging/detail/blend_kernels.h"
#include "imaging/detail/kernels.h"
#include "imaging/detail/parallel.h"
#include "imaging/detail/resize_rows.h"
#include "imaging/detail/stretch_blend.h"

namespace platform_v618::imaging::detail {
namespace {

template <PixelFormat F>
void stretch_blend_rows(Image& bottom, const Image& top, std::uint32_t width, std::uint32_t height) {
  // blend_over touches the overlap only; rows below it need not be made.
  const std::size_t blend_width = std::min<std::size_t>(bottom.width(), width);
  const std::size_t blend_height = std::min<std::size_t>(bottom.height(), height);
  if (blend_width == 0 || blend_height == 0) return;
  const resize_rows::LanczosRows<std::uint8_t, 4> rows(top, width, height);
  std::uint8_t* bottom_bytes = bottom.bytes().data();
  const std::size_t stride = bottom.row_bytes();
  parallel_for(blend_height, rows.grain(), [&](std::size_t begin, std::size_t end) {
    std::vector<float> middle(rows.middle_floats());
    std::vector<std::uint8_t> stretched(std::size_t{width} * 4);
    for (std::size_t y = begin; y < end; ++y) {
      rows.row(stretched.data(), middle.data(), y);
      blend_kernels::blend_row<F>(bottom_bytes + y * stride, stretched.data(), blend_width);
    }
  });
}

}  // namespace

bool stretch_blend_over_fast(Image& bottom, const Image& top, std::uint32_t width, std::uint32_t height) {
  if (top.format() != PixelFormat::Rgba8) return false;
  const PixelFormat format = bottom.format();
  if (format != PixelFormat::Rgba8 && format != PixelFormat::Rgb8 && format != PixelFormat::L8) return false;
  // The resize would only copy the top (or give nothing but zeros): blend it
  // as it is.
  if (top.width() == width && top.height() == height) return blend_over_fast(bottom, top);
  if (auto plain = resize_without_filter(top, width, height)) return blend_over_fast(bottom, *plain);
  switch (format) {
    case PixelFormat::Rgba8: stretch_blend_rows<PixelFormat::Rgba8>(bottom, top, width, height); break;
    case PixelFormat::Rgb8: stretch_blend_rows<PixelFormat::Rgb8>(bottom, top, width, height); break;
    default: stretch_blend_rows<PixelFormat::L8>(bottom, top, width, height); break;
  }
  return true;
}

}  // namespace platform_v618::imaging::detail
