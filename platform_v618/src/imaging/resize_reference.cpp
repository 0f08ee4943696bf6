// Lanczos3 resize, the plain path: columns first, then rows (see
// detail/kernels.h for the arithmetic both paths share).
#include <cstddef>
#include <vector>

#include "imaging/detail/kernels.h"
#include "imaging/detail/resize.h"

namespace platform_v618::imaging::detail {
namespace {

// This is a separable filter: a vertical pass into a float buffer, then a horizontal pass. For
// example, 1000x800 to 500x400 keeps 1000 x 400 x channels floats between the passes.
template <class T>
Image resample_plain(const Image& image, std::uint32_t width, std::uint32_t height) {
  const std::size_t channels = image.channels();
  const std::size_t source_width = image.width();
  // For output row oy, the taps are source rows first[oy] through first[oy] + count[oy] - 1,
  // weighted by weights_of(oy). The columns table works the same way for ox.
  const AxisWeights rows = lanczos3_axis_weights(image.height(), height);
  const AxisWeights columns = lanczos3_axis_weights(image.width(), width);
  const auto source = image.samples<T>();

  // Along the columns: source_width x height floats per channel.
  std::vector<float> middle(source_width * height * channels);
  for (std::size_t oy = 0; oy < height; ++oy) {
    const float* weights = rows.weights_of(oy);
    for (std::size_t x = 0; x < source_width; ++x) {
      for (std::size_t c = 0; c < channels; ++c) {
        float sum = 0.0f;
        for (std::size_t t = 0; t < rows.count[oy]; ++t) {
          const std::size_t y = rows.first[oy] + t;
          const float product = weights[t] * static_cast<float>(source[(y * source_width + x) * channels + c]);
          // Products are added one at a time in tap order. The fast path sums in the same order,
          // which is why its bytes match these.
          sum = sum + product;
        }
        middle[(oy * source_width + x) * channels + c] = sum;
      }
    }
  }

  // Along the rows: width x height samples.
  Image result = Image::uninitialized(width, height, image.format());
  const auto target = result.samples<T>();
  for (std::size_t y = 0; y < height; ++y) {
    for (std::size_t ox = 0; ox < width; ++ox) {
      const float* weights = columns.weights_of(ox);
      for (std::size_t c = 0; c < channels; ++c) {
        float sum = 0.0f;
        for (std::size_t t = 0; t < columns.count[ox]; ++t) {
          const std::size_t x = columns.first[ox] + t;
          const float product = weights[t] * middle[(y * source_width + x) * channels + c];
          sum = sum + product;
        }
        // Only here does the float sum become a sample of type T. The middle buffer keeps full
        // float precision between the passes.
        target[(y * width + ox) * channels + c] = to_sample<T>(sum);
      }
    }
  }
  return result;
}

}  // namespace

Image resample_lanczos3_reference(const Image& image, std::uint32_t width, std::uint32_t height) {
  // Sizes that need no filter, such as an image already at the requested size, return before any
  // weights are built.
  if (auto plain = resize_without_filter(image, width, height)) return std::move(*plain);
  // The sample width picks T: 1 byte gives uint8_t, 2 gives uint16_t, and any other width is
  // treated as float.
  switch (bytes_per_sample(image.format())) {
    case 1: return resample_plain<std::uint8_t>(image, width, height);
    case 2: return resample_plain<std::uint16_t>(image, width, height);
    default: return resample_plain<float>(image, width, height);
  }
}

}  // namespace platform_v618::imaging::detail
