// Lanczos3 resize, the fast path: the reference's arithmetic (see
// detail/kernels.h) with weight tables built once per axis, rows spread over
// threads and vector lanes running across output samples. Each lane holds
// one output sample's own sum, taken in the reference's tap order, so the
// bytes equal the reference's whatever the lane or thread count.
#include <cstddef>
#include <vector>

#include "imaging/detail/parallel.h"
#include "imaging/detail/resize.h"
#include "imaging/detail/resize_rows.h"

namespace platform_v618::imaging::detail {
namespace {

template <class T, std::size_t C>
Image resample_rows(const Image& image, std::uint32_t width, std::uint32_t height) {
  const resize_rows::LanczosRows<T, C> rows(image, width, height);
  // Each output row is made whole in turn, in a buffer of the thread's own:
  // nothing of the size of the image stays between the passes, and the row
  // is still in cache when read.
  Image result = Image::uninitialized(width, height, image.format());
  T* target = result.samples<T>().data();
  parallel_for(height, rows.grain(), [&](std::size_t begin, std::size_t end) {
    std::vector<float> middle(rows.middle_floats());
    for (std::size_t y = begin; y < end; ++y) rows.row(target + y * width * C, middle.data(), y);
  });
  return result;
}
template <class T>
Image resample_typed(const Image& image, std::uint32_t width, std::uint32_t height) {
  switch (image.channels()) {
    case 1: return resample_rows<T, 1>(image, width, height);
    case 2: return resample_rows<T, 2>(image, width, height);
    case 3: return resample_rows<T, 3>(image, width, height);
    default: return resample_rows<T, 4>(image, width, height);
  }
}

}  // namespace

Image resample_lanczos3_fast(const Image& image, std::uint32_t width, std::uint32_t height) {
  if (auto plain = resize_without_filter(image, width, height)) return std::move(*plain);
  switch (bytes_per_sample(image.format())) {
    case 1: return resample_typed<std::uint8_t>(image, width, height);
    case 2: return resample_typed<std::uint16_t>(image, width, height);
    default: return resample_typed<float>(image, width, height);
  }
}

}  // namespace platform_v618::imaging::detail
