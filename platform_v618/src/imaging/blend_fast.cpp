// blend_over_fast and the fused subject-over-colour pass: four pixels per SSE2
// vector, rows shared among threads, the bytes of the scalar formula.
#include <emmintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "imaging/detail/blend.h"
#include "imaging/detail/parallel.h"
#include "imaging/detail/pixel_io.h"

namespace platform_v618::imaging::detail {
namespace {

// Rows per part: enough pixels that starting a thread pays off.
std::size_t row_grain(std::size_t width) { return std::max<std::size_t>(1, 65536 / std::max<std::size_t>(width, 1)); }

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

/// Bit i set when lane i's top alpha is 0; likewise 255.
inline int clear_lanes(__m128i top) {
  const __m128i ta = _mm_srli_epi32(top, 24);
  return _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(ta, _mm_setzero_si128())));
}
inline int opaque_lanes(__m128i top) {
  const __m128i ta = _mm_srli_epi32(top, 24);
  return _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(ta, _mm_set1_epi32(0xff))));
}

/// One row of an Rgb8, Rgba8 or L8 bottom under an Rgba8 top. For these three
/// formats reading and writing back an untouched pixel is the identity, so
/// groups under a fully transparent top are skipped.
template <PixelFormat F>
void blend_row(std::uint8_t* row, const std::uint8_t* top_row, std::size_t width) {
  constexpr std::size_t step = pixel_bytes<F>;
  std::size_t x = 0;
  for (; x + 4 <= width; x += 4) {
    const __m128i top = load4(top_row + 4 * x);
    if (clear_lanes(top) == 0xf) continue;
    std::uint8_t* p = row + x * step;
    if constexpr (F == PixelFormat::Rgba8) {
      store4(p, opaque_lanes(top) == 0xf ? top : blend4(load4(p), top));
    } else {
      alignas(16) std::uint8_t bottom[16];
      alignas(16) std::uint8_t blended[16];
      for (std::size_t i = 0; i < 4; ++i) {
        const Rgba v = read_pixel<F>(p + i * step);
        std::memcpy(bottom + 4 * i, v.data(), 4);
      }
      store4(blended, opaque_lanes(top) == 0xf ? top : blend4(load4(bottom), top));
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

template <PixelFormat F>
void blend_rows(Image& bottom, const Image& top, std::size_t width, std::size_t height) {
  std::uint8_t* bottom_bytes = bottom.bytes().data();
  const std::uint8_t* top_bytes = top.bytes().data();
  const std::size_t bottom_stride = bottom.row_bytes();
  const std::size_t top_stride = top.row_bytes();
  parallel_for(height, row_grain(width), [&](std::size_t begin, std::size_t end) {
    for (std::size_t y = begin; y < end; ++y) {
      blend_row<F>(bottom_bytes + y * bottom_stride, top_bytes + y * top_stride, width);
    }
  });
}

}  // namespace

bool blend_over_fast(Image& bottom, const Image& top) {
  const std::size_t width = std::min(bottom.width(), top.width());
  const std::size_t height = std::min(bottom.height(), top.height());
  switch (bottom.format()) {
    case PixelFormat::Rgba8: blend_rows<PixelFormat::Rgba8>(bottom, top, width, height); return true;
    case PixelFormat::Rgb8: blend_rows<PixelFormat::Rgb8>(bottom, top, width, height); return true;
    case PixelFormat::L8: blend_rows<PixelFormat::L8>(bottom, top, width, height); return true;
    default: return false;
  }
}

std::optional<Image> blend_masked_over_colour_fast(const Image& photo, const Image& mask, Rgba colour) {
  if (mask.format() != PixelFormat::L8 || mask.width() != photo.width() || mask.height() != photo.height()) {
    return std::nullopt;
  }
  const std::size_t width = photo.width();
  Image out = Image::uninitialized(photo.width(), photo.height(), PixelFormat::Rgba8);
  if (out.byte_size() == 0) return out;
  std::uint32_t colour_word;
  std::memcpy(&colour_word, colour.data(), 4);
  const __m128i bottom = _mm_set1_epi32(static_cast<int>(colour_word));
  const std::uint8_t* photo_bytes = photo.bytes().data();
  const std::uint8_t* mask_bytes = mask.bytes().data();
  std::uint8_t* out_bytes = out.bytes().data();
  const PixelFormat format = photo.format();
  const std::size_t photo_stride = photo.row_bytes();
  parallel_for(photo.height(), row_grain(width), [&](std::size_t begin, std::size_t end) {
    for (std::size_t y = begin; y < end; ++y) {
      std::uint8_t* row = out_bytes + y * width * 4;
      const std::uint8_t* mask_row = mask_bytes + y * width;
      // The subject row, read as Rgba8, straight into the output row; the
      // blend then overwrites it in place.
      read_row_rgba8(format, photo_bytes + y * photo_stride, row, width);
      std::size_t x = 0;
      for (; x + 4 <= width; x += 4) {
        std::uint32_t m4;
        std::memcpy(&m4, mask_row + x, 4);
        __m128i alpha = _mm_cvtsi32_si128(static_cast<int>(m4));
        alpha = _mm_unpacklo_epi8(alpha, _mm_setzero_si128());
        alpha = _mm_unpacklo_epi16(alpha, _mm_setzero_si128());
        const __m128i rgb = _mm_and_si128(load4(row + 4 * x), _mm_set1_epi32(0x00ffffff));
        const __m128i subject = _mm_or_si128(rgb, _mm_slli_epi32(alpha, 24));
        store4(row + 4 * x, m4 == 0 ? bottom : blend4(bottom, subject));
      }
      for (; x < width; ++x) {
        std::uint8_t* p = row + 4 * x;
        const Rgba subject = {p[0], p[1], p[2], mask_row[x]};
        const Rgba v = blend_pixel_inline(colour, subject);
        std::memcpy(p, v.data(), 4);
      }
    }
  });
  return out;
}

}  // namespace platform_v618::imaging::detail
