// The fast resize's row kernels, shared by every path that makes resized rows
// one at a time (the resize itself and the fused stretch and blend). Each
// function keeps the reference's arithmetic: see detail/kernels.h.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

#include "imaging/detail/kernels.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform_v618::imaging::detail::resize_rows {

#if defined(__SSE2__)
// Sixteen consecutive samples as four float vectors, exactly converted.
inline void load16(const std::uint8_t* p, __m128& a, __m128& b, __m128& c, __m128& d) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i lo = _mm_unpacklo_epi8(v, zero);
  const __m128i hi = _mm_unpackhi_epi8(v, zero);
  a = _mm_cvtepi32_ps(_mm_unpacklo_epi16(lo, zero));
  b = _mm_cvtepi32_ps(_mm_unpackhi_epi16(lo, zero));
  c = _mm_cvtepi32_ps(_mm_unpacklo_epi16(hi, zero));
  d = _mm_cvtepi32_ps(_mm_unpackhi_epi16(hi, zero));
}

inline void load16(const std::uint16_t* p, __m128& a, __m128& b, __m128& c, __m128& d) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8));
  a = _mm_cvtepi32_ps(_mm_unpacklo_epi16(lo, zero));
  b = _mm_cvtepi32_ps(_mm_unpackhi_epi16(lo, zero));
  c = _mm_cvtepi32_ps(_mm_unpacklo_epi16(hi, zero));
  d = _mm_cvtepi32_ps(_mm_unpackhi_epi16(hi, zero));
}

inline void load16(const float* p, __m128& a, __m128& b, __m128& c, __m128& d) {
  a = _mm_loadu_ps(p);
  b = _mm_loadu_ps(p + 4);
  c = _mm_loadu_ps(p + 8);
  d = _mm_loadu_ps(p + 12);
}

// to_sample on four lanes, step for step: NaN and negatives to 0 (maxps
// returns its second operand when the comparison fails), the top, then
// truncation and the exact fraction.
template <class T>
inline void store4(T* out, __m128 v, std::size_t lanes) {
  if constexpr (std::is_floating_point_v<T>) {
    alignas(16) float values[4];
    _mm_store_ps(values, v);
    std::memcpy(out, values, lanes * sizeof(float));
  } else {
    const __m128 top = _mm_set1_ps(static_cast<float>(std::numeric_limits<T>::max()));
    v = _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), top);
    const __m128i whole = _mm_cvttps_epi32(v);
    const __m128 fraction = _mm_sub_ps(v, _mm_cvtepi32_ps(whole));
    // A true comparison is all ones, -1 as an integer.
    const __m128i up = _mm_castps_si128(_mm_cmpge_ps(fraction, _mm_set1_ps(0.5f)));
    const __m128i rounded = _mm_sub_epi32(whole, up);
    if constexpr (sizeof(T) == 1) {
      const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(rounded, rounded), _mm_setzero_si128());
      const auto bytes = static_cast<std::uint32_t>(_mm_cvtsi128_si32(packed));
      std::memcpy(out, &bytes, lanes);
    } else {
      alignas(16) std::int32_t values[4];
      _mm_store_si128(reinterpret_cast<__m128i*>(values), rounded);
      for (std::size_t k = 0; k < lanes; ++k) out[k] = static_cast<T>(values[k]);
    }
  }
}
#endif

// One row of the column pass: out[j] = sum over taps t of w[t] x row_t[j],
// for j < row_len. Blocks of 32 samples keep their eight sums in registers
// while the taps stream by.
template <class T>
inline void column_pass_row(float* out, const T* source, std::size_t row_len, const float* weights,
                     std::size_t first, std::size_t count) {
  std::size_t j = 0;
#if defined(__SSE2__)
  for (; j + 32 <= row_len; j += 32) {
    __m128 s0 = _mm_setzero_ps(), s1 = s0, s2 = s0, s3 = s0, s4 = s0, s5 = s0, s6 = s0, s7 = s0;
    for (std::size_t t = 0; t < count; ++t) {
      const T* row = source + (first + t) * row_len + j;
      const __m128 w = _mm_set1_ps(weights[t]);
      __m128 v0, v1, v2, v3, v4, v5, v6, v7;
      load16(row, v0, v1, v2, v3);
      load16(row + 16, v4, v5, v6, v7);
      // Product and sum as separate roundings, as in the reference.
      s0 = _mm_add_ps(s0, _mm_mul_ps(w, v0));
      s1 = _mm_add_ps(s1, _mm_mul_ps(w, v1));
      s2 = _mm_add_ps(s2, _mm_mul_ps(w, v2));
      s3 = _mm_add_ps(s3, _mm_mul_ps(w, v3));
      s4 = _mm_add_ps(s4, _mm_mul_ps(w, v4));
      s5 = _mm_add_ps(s5, _mm_mul_ps(w, v5));
      s6 = _mm_add_ps(s6, _mm_mul_ps(w, v6));
      s7 = _mm_add_ps(s7, _mm_mul_ps(w, v7));
    }
    _mm_storeu_ps(out + j, s0);
    _mm_storeu_ps(out + j + 4, s1);
    _mm_storeu_ps(out + j + 8, s2);
    _mm_storeu_ps(out + j + 12, s3);
    _mm_storeu_ps(out + j + 16, s4);
    _mm_storeu_ps(out + j + 20, s5);
    _mm_storeu_ps(out + j + 24, s6);
    _mm_storeu_ps(out + j + 28, s7);
  }
#endif
  for (; j < row_len; ++j) {
    float s = 0.0f;
    for (std::size_t t = 0; t < count; ++t) {
      const float p = weights[t] * static_cast<float>(source[(first + t) * row_len + j]);
      s = s + p;
    }
    out[j] = s;
  }
}

// One output sample of the row pass, plainly.
template <class T, std::size_t C>
inline void row_pass_pixel(T* out, const float* middle, const AxisWeights& columns, std::size_t ox) {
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

// The row pass for one or two channels: single-channel pixels go four
// outputs at a time where the four have the same tap count, each lane its
// own output's weights and samples.
template <class T, std::size_t C>
inline void row_pass_row_scalar(T* out, const float* middle, const AxisWeights& columns, std::size_t width) {
  std::size_t ox = 0;
#if defined(__SSE2__)
  if constexpr (C == 1) {
    while (ox + 4 <= width) {
      const std::uint32_t count = columns.count[ox];
      if (columns.count[ox + 1] != count || columns.count[ox + 2] != count || columns.count[ox + 3] != count) {
        row_pass_pixel<T, C>(out, middle, columns, ox);
        ++ox;
        continue;
      }
      const float* w0 = columns.weights_of(ox);
      const float* w1 = columns.weights_of(ox + 1);
      const float* w2 = columns.weights_of(ox + 2);
      const float* w3 = columns.weights_of(ox + 3);
      const float* i0 = middle + columns.first[ox];
      const float* i1 = middle + columns.first[ox + 1];
      const float* i2 = middle + columns.first[ox + 2];
      const float* i3 = middle + columns.first[ox + 3];
      __m128 s = _mm_setzero_ps();
      for (std::size_t t = 0; t < count; ++t) {
        const __m128 w = _mm_setr_ps(w0[t], w1[t], w2[t], w3[t]);
        const __m128 v = _mm_setr_ps(i0[t], i1[t], i2[t], i3[t]);
        s = _mm_add_ps(s, _mm_mul_ps(w, v));
      }
      store4(out + ox, s, 4);
      ox += 4;
    }
  }
#endif
  for (; ox < width; ++ox) row_pass_pixel<T, C>(out, middle, columns, ox);
}

// One row of the row pass for pixels of 3 or 4 channels: a pixel's channels
// share the weights, so one vector holds the pixel's sums. Three-channel
// pixels read one float beyond the pixel (the middle buffer has room) and
// drop that lane. `spread` holds each weight four times.
template <class T, std::size_t C>
inline void row_pass_row_vector(T* out, const float* middle, const AxisWeights& columns, const float* spread,
                         std::size_t width) {
#if defined(__SSE2__)
  // One pixel: its channels in one vector.
  auto one_pixel = [&](std::size_t ox) {
    const float* weights = spread + columns.offset[ox] * 4;
    const float* in = middle + std::size_t{columns.first[ox]} * C;
    __m128 s = _mm_setzero_ps();
    for (std::size_t t = 0; t < columns.count[ox]; ++t) {
      s = _mm_add_ps(s, _mm_mul_ps(_mm_loadu_ps(weights + 4 * t), _mm_loadu_ps(in + t * C)));
    }
    store4(out + ox * C, s, C);
  };
  std::size_t ox = 0;
  // Four pixels side by side when their tap counts agree (all but the
  // edges): four independent sums keep the adder busy.
  while (ox + 4 <= width) {
    const std::uint32_t count = columns.count[ox];
    if (columns.count[ox + 1] != count || columns.count[ox + 2] != count || columns.count[ox + 3] != count) {
      one_pixel(ox++);
      continue;
    }
    const float* w0 = spread + columns.offset[ox] * 4;
    const float* w1 = spread + columns.offset[ox + 1] * 4;
    const float* w2 = spread + columns.offset[ox + 2] * 4;
    const float* w3 = spread + columns.offset[ox + 3] * 4;
    const float* i0 = middle + std::size_t{columns.first[ox]} * C;
    const float* i1 = middle + std::size_t{columns.first[ox + 1]} * C;
    const float* i2 = middle + std::size_t{columns.first[ox + 2]} * C;
    const float* i3 = middle + std::size_t{columns.first[ox + 3]} * C;
    __m128 s0 = _mm_setzero_ps(), s1 = s0, s2 = s0, s3 = s0;
    for (std::size_t t = 0; t < count; ++t) {
      s0 = _mm_add_ps(s0, _mm_mul_ps(_mm_loadu_ps(w0 + 4 * t), _mm_loadu_ps(i0 + t * C)));
      s1 = _mm_add_ps(s1, _mm_mul_ps(_mm_loadu_ps(w1 + 4 * t), _mm_loadu_ps(i1 + t * C)));
      s2 = _mm_add_ps(s2, _mm_mul_ps(_mm_loadu_ps(w2 + 4 * t), _mm_loadu_ps(i2 + t * C)));
      s3 = _mm_add_ps(s3, _mm_mul_ps(_mm_loadu_ps(w3 + 4 * t), _mm_loadu_ps(i3 + t * C)));
    }
    store4(out + ox * C, s0, C);
    store4(out + (ox + 1) * C, s1, C);
    store4(out + (ox + 2) * C, s2, C);
    store4(out + (ox + 3) * C, s3, C);
    ox += 4;
  }
  for (; ox < width; ++ox) one_pixel(ox);
#else
  (void)spread;
  row_pass_row_scalar<T, C>(out, middle, columns, width);
#endif
}

template <class T, std::size_t C>
inline void row_pass_row(T* out, const float* middle, const AxisWeights& columns, const float* spread,
                  std::size_t width) {
  if constexpr (C >= 3) {
    row_pass_row_vector<T, C>(out, middle, columns, spread, width);
  } else {
    row_pass_row_scalar<T, C>(out, middle, columns, width);
  }
}

// Rows per part: enough work that starting a thread pays.
inline std::size_t grain_for(std::size_t samples_per_row) {
  return std::max<std::size_t>(1, 65536 / std::max<std::size_t>(samples_per_row, 1));
}

/// Makes the rows of `image` resized to width x height one at a time, each
/// from nothing but the source: its column-pass row (the same floats the
/// reference keeps in its intermediate) into a caller's buffer, then the row
/// pass from there. `image` holds samples of type T, C per pixel, and must
/// outlive this; both sizes nonzero and different from the image's, as
/// resize_without_filter leaves them.
template <class T, std::size_t C>
class LanczosRows {
 public:
  LanczosRows(const Image& image, std::uint32_t width, std::uint32_t height)
      : source_(image.samples<T>().data()),
        row_len_(std::size_t{image.width()} * C),
        width_(width),
        rows_(lanczos3_axis_weights(image.height(), height)),
        columns_(lanczos3_axis_weights(image.width(), width)) {
    // Every weight four times over, for the pixel-wide vectors of the row pass.
    if (C >= 3) {
      spread_.resize(columns_.weights.size() * 4);
      for (std::size_t k = 0; k < columns_.weights.size(); ++k) {
        std::fill_n(spread_.begin() + static_cast<std::ptrdiff_t>(4 * k), 4, columns_.weights[k]);
      }
    }
  }

  /// Floats a buffer for row() must hold: one spare so a three-channel
  /// vector read of the last pixel stays inside.
  std::size_t middle_floats() const { return row_len_ + 1; }
  /// Rows per thread that pay for starting it.
  std::size_t grain() const { return grain_for(row_len_ * 8 + std::size_t{width_} * C * 2); }

  /// Output row y, width x C samples, into `out`; `middle` is scratch of
  /// middle_floats() floats.
  void row(T* out, float* middle, std::size_t y) const {
    column_pass_row(middle, source_, row_len_, rows_.weights_of(y), rows_.first[y], rows_.count[y]);
    row_pass_row<T, C>(out, middle, columns_, spread_.data(), width_);
  }

 private:
  const T* source_;
  std::size_t row_len_;
  std::uint32_t width_;
  AxisWeights rows_;
  AxisWeights columns_;
  std::vector<float> spread_;
};

}  // namespace platform_v618::imaging::detail::resize_rows
