// The fast blend's vector kernels, shared by every path that blends an Rgba8
// top over a row: four pixels per SSE2 vector, the bytes of
// blend_pixel_inline.
#pragma once

#include <emmintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "imaging/detail/blend.h"
#include "imaging/detail/pixel_io.h"

namespace platform_v618::imaging::detail::blend_kernels {

// Rows per part: enough pixels that starting a thread pays off.
inline std::size_t row_grain(std::size_t width) { return std::max<std::size_t>(1, 65536 / std::max<std::size_t>(width, 1)); }

/// blend_pixel_inline on four pixels at once, one Rgba8 pixel per 32-bit lane
/// (red in the low byte). The same operations in the same order, lane by lane;
/// lanes whose top alpha is 0 or 255 take the bottom or the top as they are.
inline __m128i blend4(__m128i bottom, __m128i top) {
  const __m128i low_byte = _mm_set1_epi32(0xff);
  const __m128 k255 = _mm_set1_ps(255.0f);
  const __m128i ta = _mm_srli_epi32(top, 24);
  const __m128i ba = _mm_srli_epi32(bottom, 24);
  const __m128 fa = _mm_div_ps(_mm_cvtepi32_ps(ta), k255);
  const __m128 fb = _mm_div_ps(_mm_cvtepi32_ps(ba), k255);
  const __m128 sum = _mm_add_ps(fa, fb);
  const __m128 product = _mm_mul_ps(fa, fb);
  const __m128 alpha = _mm_sub_ps(sum, product);
  const __m128 keep = _mm_sub_ps(_mm_set1_ps(1.0f), fa);
  __m128i out = _mm_slli_epi32(_mm_cvttps_epi32(_mm_mul_ps(alpha, k255)), 24);
  for (int c = 0; c < 3; ++c) {
    const __m128i t_byte = _mm_and_si128(_mm_srli_epi32(top, 8 * c), low_byte);
    const __m128i u_byte = _mm_and_si128(_mm_srli_epi32(bottom, 8 * c), low_byte);
    const __m128 t_unit = _mm_div_ps(_mm_cvtepi32_ps(t_byte), k255);
    const __m128 t = _mm_mul_ps(t_unit, fa);
    const __m128 u_unit = _mm_div_ps(_mm_cvtepi32_ps(u_byte), k255);
    const __m128 u = _mm_mul_ps(u_unit, fb);
    const __m128 kept = _mm_mul_ps(u, keep);
    const __m128 numerator = _mm_add_ps(kept, t);
    const __m128 value = _mm_div_ps(numerator, alpha);
    // Lanes with top alpha 0 may divide 0 by 0 here; they are replaced below.
    const __m128i byte = _mm_and_si128(_mm_cvttps_epi32(_mm_mul_ps(value, k255)), low_byte);
    out = _mm_or_si128(out, _mm_slli_epi32(byte, 8 * c));
  }
  const __m128i clear = _mm_cmpeq_epi32(ta, _mm_setzero_si128());
  const __m128i opaque = _mm_cmpeq_epi32(ta, low_byte);
  out = _mm_or_si128(_mm_and_si128(clear, bottom), _mm_andnot_si128(clear, out));
  out = _mm_or_si128(_mm_and_si128(opaque, top), _mm_andnot_si128(opaque, out));
  return out;
}

inline __m128i load4(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void store4(std::uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

/// Four Rgb8 pixels (12 bytes) as Rgba8 lanes with alpha 255. Whole-word
/// loads and shifts: byte stores followed by one wide load would stall on
/// store forwarding.
inline __m128i load4_rgb(const std::uint8_t* p) {
  std::uint64_t w0;
  std::uint32_t w1;
  std::memcpy(&w0, p, 8);
  std::memcpy(&w1, p + 8, 4);
  const auto p0 = static_cast<std::uint32_t>(w0 & 0xffffff);
  const auto p1 = static_cast<std::uint32_t>((w0 >> 24) & 0xffffff);
  const auto p2 = static_cast<std::uint32_t>(((w0 >> 48) | (std::uint64_t{w1} << 16)) & 0xffffff);
  const std::uint32_t p3 = w1 >> 8;
  const __m128i rgb = _mm_set_epi32(static_cast<int>(p3), static_cast<int>(p2), static_cast<int>(p1),
                                    static_cast<int>(p0));
  return _mm_or_si128(rgb, _mm_set1_epi32(static_cast<int>(0xff000000u)));
}

/// The red, green and blue of four Rgba8 lanes as four Rgb8 pixels.
inline void store4_rgb(std::uint8_t* p, __m128i v) {
  alignas(16) std::uint32_t lanes[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), v);
  const std::uint64_t w0 = std::uint64_t{lanes[0] & 0xffffff} | (std::uint64_t{lanes[1] & 0xffffff} << 24) |
                           (std::uint64_t{lanes[2]} << 48);
  const std::uint32_t w1 = ((lanes[2] >> 16) & 0xff) | ((lanes[3] & 0xffffff) << 8);
  std::memcpy(p, &w0, 8);
  std::memcpy(p + 8, &w1, 4);
}

/// Bit i set when lane i's top alpha is 0; likewise 255.
inline int clear_lanes(__m128i top) {
  const __m128i ta = _mm_srli_epi32(top, 24);
  return _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(ta, _mm_setzero_si128())));
}
inline int opaque_lanes(__m128i top) {
  const __m128i ta = _mm_srli_epi32(top, 24);
  return _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(ta, _mm_set1_epi32(0xff))));
}

/// blend4, without the arithmetic when each top alpha is 0 or 255: the common
/// case away from the subject's edge.
inline __m128i blend4_select(__m128i bottom, __m128i top) {
  const __m128i ta = _mm_srli_epi32(top, 24);
  const __m128i clear = _mm_cmpeq_epi32(ta, _mm_setzero_si128());
  const __m128i opaque = _mm_cmpeq_epi32(ta, _mm_set1_epi32(0xff));
  if (_mm_movemask_epi8(_mm_or_si128(clear, opaque)) != 0xffff) return blend4(bottom, top);
  return _mm_or_si128(_mm_and_si128(clear, bottom), _mm_andnot_si128(clear, top));
}

/// One row of an Rgb8, Rgba8 or L8 bottom under an Rgba8 top. For these three
/// formats reading and writing back an untouched pixel is the identity, so
/// groups under a fully transparent top are skipped.
template <PixelFormat F>
inline void blend_row(std::uint8_t* row, const std::uint8_t* top_row, std::size_t width) {
  constexpr std::size_t step = pixel_bytes<F>;
  std::size_t x = 0;
  for (; x + 4 <= width; x += 4) {
    const __m128i top = load4(top_row + 4 * x);
    if (clear_lanes(top) == 0xf) continue;
    std::uint8_t* p = row + x * step;
    if constexpr (F == PixelFormat::Rgba8) {
      store4(p, blend4_select(load4(p), top));
    } else if constexpr (F == PixelFormat::Rgb8) {
      store4_rgb(p, opaque_lanes(top) == 0xf ? top : blend4_select(load4_rgb(p), top));
    } else {
      alignas(16) std::uint8_t blended[16];
      if (opaque_lanes(top) == 0xf) {
        store4(blended, top);
      } else {
        alignas(16) std::uint8_t bottom[16];
        for (std::size_t i = 0; i < 4; ++i) {
          const Rgba v = read_pixel<F>(p + i * step);
          std::memcpy(bottom + 4 * i, v.data(), 4);
        }
        store4(blended, blend4_select(load4(bottom), top));
      }
      for (std::size_t i = 0; i < 4; ++i) {
        Rgba v;
        std::memcpy(v.data(), blended + 4 * i, 4);
        write_pixel<F>(p + i * step, v);
      }
    }
  }
  for (; x < width; ++x) {
    std::uint8_t* p = row + x * step;
    const Rgba over = {top_row[4 * x], top_row[4 * x + 1], top_row[4 * x + 2], top_row[4 * x + 3]};
    write_pixel<F>(p, blend_pixel_inline(read_pixel<F>(p), over));
  }
}

}  // namespace platform_v618::imaging::detail::blend_kernels
