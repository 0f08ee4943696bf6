// Lanczos3 resize, the fast path: the reference's arithmetic (see
// detail/kernels.h) with weight tables built once per axis, rows spread over
// threads and vector lanes running across output samples. Each lane holds
// one output sample's own sum, taken in the reference's tap order, so the
// bytes equal the reference's whatever the lane or thread count.
#include <cstddef>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

#include "imaging/detail/kernels.h"
#include "imaging/detail/parallel.h"
#include "imaging/detail/resize.h"

namespace platform_v618::imaging::detail {
namespace {

using f32x4 = float __attribute__((vector_size(16)));
using i32x4 = std::int32_t __attribute__((vector_size(16)));
using u8x4 = std::uint8_t __attribute__((vector_size(4)));
using u16x4 = std::uint16_t __attribute__((vector_size(8)));

// Four consecutive samples as floats.
template <class T>
f32x4 load4(const T* p) {
  if constexpr (std::is_same_v<T, float>) {
    f32x4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
  } else {
    using Vector = std::conditional_t<std::is_same_v<T, std::uint8_t>, u8x4, u16x4>;
    Vector v;
    std::memcpy(&v, p, sizeof v);
    return __builtin_convertvector(v, f32x4);
  }
}

// One row of the column pass: out[j] = sum over taps t of w[t] x row_t[j],
// for j < row_len. Blocks of 32 samples keep their sums in registers while
// the taps stream by.
constexpr std::size_t kVectors = 8;
template <class T>
void column_pass_row(float* out, const T* source, std::size_t row_len, const float* weights,
                     std::size_t first, std::size_t count) {
  std::size_t j = 0;
  constexpr std::size_t block = 4 * kVectors;
  for (; j + block <= row_len; j += block) {
    f32x4 sums[kVectors] = {};
    for (std::size_t t = 0; t < count; ++t) {
      const T* row = source + (first + t) * row_len + j;
      const float w = weights[t];
      for (std::size_t k = 0; k < kVectors; ++k) {
        // Product and sum as separate roundings, as in the reference.
        const f32x4 p = w * load4(row + 4 * k);
        sums[k] = sums[k] + p;
      }
    }
    std::memcpy(out + j, sums, sizeof sums);
  }
  for (; j + 4 <= row_len; j += 4) {
    f32x4 s = {};
    for (std::size_t t = 0; t < count; ++t) {
      const f32x4 p = weights[t] * load4(source + (first + t) * row_len + j);
      s = s + p;
    }
    std::memcpy(out + j, &s, sizeof s);
  }
  for (; j < row_len; ++j) {
    float s = 0.0f;
    for (std::size_t t = 0; t < count; ++t) {
      const float p = weights[t] * static_cast<float>(source[(first + t) * row_len + j]);
      s = s + p;
    }
    out[j] = s;
  }
}

// to_sample on four lanes at once, the same steps lane by lane.
template <class T>
void store4(T* out, f32x4 v, std::size_t lanes) {
  if constexpr (std::is_floating_point_v<T>) {
    std::memcpy(out, &v, lanes * sizeof(float));
  } else {
    constexpr float top = static_cast<float>(std::numeric_limits<T>::max());
    const f32x4 zero = {};
    const f32x4 top4 = {top, top, top, top};
    v = v > zero ? v : zero;  // NaN fails the comparison: 0
    v = v >= top4 ? top4 : v;
    const i32x4 whole = __builtin_convertvector(v, i32x4);
    const f32x4 fraction = v - __builtin_convertvector(whole, f32x4);
    const f32x4 half = {0.5f, 0.5f, 0.5f, 0.5f};
    const i32x4 rounded = whole - (fraction >= half);  // a true comparison is -1
    for (std::size_t k = 0; k < lanes; ++k) out[k] = static_cast<T>(rounded[k]);
  }
}

// One row of the row pass for pixels of 3 or 4 channels: a pixel's channels
// share the weights, so one vector holds the pixel's sums. Three-channel
// pixels read one float beyond the pixel (the middle buffer has room) and
// drop that lane.
template <class T, std::size_t C>
void row_pass_row_vector(T* out, const float* middle, const AxisWeights& columns, std::size_t width) {
  for (std::size_t ox = 0; ox < width; ++ox) {
    const float* weights = columns.weights_of(ox);
    const float* in = middle + std::size_t{columns.first[ox]} * C;
    f32x4 s = {};
    for (std::size_t t = 0; t < columns.count[ox]; ++t) {
      const f32x4 p = weights[t] * load4(in + t * C);
      s = s + p;
    }
    store4(out + ox * C, s, C);
  }
}

// The row pass for one or two channels: single-channel pixels go four
// outputs at a time when they have the same tap count, each lane its own
// output's weights and samples.
template <class T, std::size_t C>
void row_pass_row_scalar(T* out, const float* middle, const AxisWeights& columns, std::size_t width) {
  std::size_t ox = 0;
  if constexpr (C == 1) {
    for (; ox + 4 <= width; ox += 4) {
      const std::uint32_t count = columns.count[ox];
      if (columns.count[ox + 1] != count || columns.count[ox + 2] != count || columns.count[ox + 3] != count) break;
      const float* w0 = columns.weights_of(ox);
      const float* w1 = columns.weights_of(ox + 1);
      const float* w2 = columns.weights_of(ox + 2);
      const float* w3 = columns.weights_of(ox + 3);
      const float* i0 = middle + columns.first[ox];
      const float* i1 = middle + columns.first[ox + 1];
      const float* i2 = middle + columns.first[ox + 2];
      const float* i3 = middle + columns.first[ox + 3];
      f32x4 s = {};
      for (std::size_t t = 0; t < count; ++t) {
        const f32x4 w = {w0[t], w1[t], w2[t], w3[t]};
        const f32x4 v = {i0[t], i1[t], i2[t], i3[t]};
        const f32x4 p = w * v;
        s = s + p;
      }
      store4(out + ox, s, 4);
    }
  }
  for (; ox < width; ++ox) {
    const float* weights = columns.weights_of(ox);
    const float* in = middle + std::size_t{columns.first[ox]} * C;
    for (std::size_t c = 0; c < C; ++c) {
      float s = 0.0f;
      for (std::size_t t = 0; t < columns.count[ox]; ++t) {
        const float p = weights[t] * in[t * C + c];
        s = s + p;
      }
      out[ox * C + c] = to_sample<T>(s);
    }
  }
}

template <class T, std::size_t C>
void row_pass_row(T* out, const float* middle, const AxisWeights& columns, std::size_t width) {
  if constexpr (C >= 3) {
    row_pass_row_vector<T, C>(out, middle, columns, width);
  } else {
    row_pass_row_scalar<T, C>(out, middle, columns, width);
  }
}

// Rows per part: enough work that starting a thread pays.
std::size_t grain_for(std::size_t samples_per_row) { return std::max<std::size_t>(1, 65536 / std::max<std::size_t>(samples_per_row, 1)); }

template <class T, std::size_t C>
Image resample_rows(const Image& image, std::uint32_t width, std::uint32_t height) {
  const std::size_t row_len = std::size_t{image.width()} * C;
  const AxisWeights rows = lanczos3_axis_weights(image.height(), height);
  const AxisWeights columns = lanczos3_axis_weights(image.width(), width);
  const T* source = image.samples<T>().data();

  // One spare float so a three-channel vector read of the last pixel stays inside.
  std::vector<float> middle(row_len * height + 1);
  parallel_for(height, grain_for(row_len * 8), [&](std::size_t begin, std::size_t end) {
    for (std::size_t oy = begin; oy < end; ++oy) {
      column_pass_row(middle.data() + oy * row_len, source, row_len, rows.weights_of(oy), rows.first[oy],
                      rows.count[oy]);
    }
  });

  Image result = Image::uninitialized(width, height, image.format());
  T* target = result.samples<T>().data();
  parallel_for(height, grain_for(std::size_t{width} * C * 2), [&](std::size_t begin, std::size_t end) {
    for (std::size_t y = begin; y < end; ++y) {
      row_pass_row<T, C>(target + y * width * C, middle.data() + y * row_len, columns, width);
    }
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
