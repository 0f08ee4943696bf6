// blend_over_fast and the fused subject-over-colour pass: four pixels per SSE2
// vector, rows shared among threads, the bytes of the scalar formula.
#include <emmintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "imaging/detail/blend.h"
#include "imaging/detail/blend_kernels.h"
#include "imaging/detail/parallel.h"
#include "imaging/detail/pixel_io.h"

namespace platform_v618::imaging::detail {
namespace {

using namespace blend_kernels;

// Blends the overlapping region row by row; blend_over only calls this with an Rgba8 top, so the
// top is read at four bytes per pixel while the bottom is read and written in format F. Each row
// depends only on its own bottom and top row, so rows can be shared among threads in any split.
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

// Only the overlap is blended: a 100×50 bottom under an 80×60 top blends 80×50 pixels. A bottom
// format other than Rgba8, Rgb8 or L8 returns false without writing anything, and blend_over then
// runs blend_over_reference.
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

// Replaces photo with photo composited over a solid colour, using mask as the photo's alpha, so
// the result is always Rgba8. The photo's own alpha is ignored. A mask that is not L8 or differs
// in size returns false and leaves photo untouched.
bool composite_masked_over_colour_fast(Image& photo, const Image& mask, Rgba colour) {
  if (mask.format() != PixelFormat::L8 || mask.width() != photo.width() || mask.height() != photo.height()) {
    return false;
  }
  const std::size_t width = photo.width();
  const PixelFormat format = photo.format();
  // An Rgba8 photograph is overwritten in place: each output pixel depends on
  // its own input pixel only. Others need a buffer of their own.
  Image out = format == PixelFormat::Rgba8
                  ? std::move(photo)
                  : Image::uninitialized(photo.width(), photo.height(), PixelFormat::Rgba8);
  // An empty image skips the pass but still reaches the final move, so photo comes back as an
  // empty Rgba8 image.
  if (out.byte_size() != 0) {
    std::uint32_t colour_word;
    // Copying the four colour bytes as one word puts the same RGBA pixel, in memory byte order,
    // into each 32-bit lane of `bottom`.
    std::memcpy(&colour_word, colour.data(), 4);
    const __m128i bottom = _mm_set1_epi32(static_cast<int>(colour_word));
    // In the Rgba8 case photo has already been moved into out, so its pixels must be read from
    // out.
    const std::uint8_t* photo_bytes = format == PixelFormat::Rgba8 ? out.bytes().data() : photo.bytes().data();
    const std::uint8_t* mask_bytes = mask.bytes().data();
    std::uint8_t* out_bytes = out.bytes().data();
    // Rows are addressed as tightly packed: width*bytes_per_pixel for the photo, width*4 for the
    // output and width for the mask.
    const std::size_t photo_stride = width * bytes_per_pixel(format);
    parallel_for(out.height(), row_grain(width), [&](std::size_t begin, std::size_t end) {
      for (std::size_t y = begin; y < end; ++y) {
        std::uint8_t* row = out_bytes + y * width * 4;
        const std::uint8_t* mask_row = mask_bytes + y * width;
        // The subject row, read as Rgba8, straight into the output row; the
        // blend then overwrites it in place.
        if (format != PixelFormat::Rgba8) read_row_rgba8(format, photo_bytes + y * photo_stride, row, width);
        std::size_t x = 0;
        // Four mask bytes are zero-extended to one 32-bit lane each and shifted into the top byte,
        // which is byte 3 (alpha) of each little-endian lane. The subject's RGB is kept with its
        // alpha cleared, giving four pixels whose alpha is the mask.
        for (; x + 4 <= width; x += 4) {
          std::uint32_t m4;
          std::memcpy(&m4, mask_row + x, 4);
          __m128i alpha = _mm_cvtsi32_si128(static_cast<int>(m4));
          alpha = _mm_unpacklo_epi8(alpha, _mm_setzero_si128());
          alpha = _mm_unpacklo_epi16(alpha, _mm_setzero_si128());
          const __m128i rgb = _mm_and_si128(load4(row + 4 * x), _mm_set1_epi32(0x00ffffff));
          const __m128i subject = _mm_or_si128(rgb, _mm_slli_epi32(alpha, 24));
          store4(row + 4 * x, blend4_select(bottom, subject));
        }
        // Up to three leftover pixels per row go through the scalar formula with the same inputs.
        for (; x < width; ++x) {
          std::uint8_t* p = row + 4 * x;
          const Rgba subject = {p[0], p[1], p[2], mask_row[x]};
          const Rgba v = blend_pixel_inline(colour, subject);
          std::memcpy(p, v.data(), 4);
        }
      }
    });
  }
  // For Rgba8 this hands the same buffer back; for other formats the old photo buffer is released.
  photo = std::move(out);
  return true;
}

}  // namespace platform_v618::imaging::detail
