// The five PNG row filters and libpng's adaptive choice among them.
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "imaging/detail/png_encode.h"

namespace platform_v618::imaging::detail {

namespace {

// a: the byte one pixel to the left, b: the byte above, c: above and left;
// bytes left of the row are zero.
inline std::uint8_t paeth(int a, int b, int c) {
  const int pa = std::abs(b - c);
  const int pb = std::abs(a - c);
  const int pc = std::abs(a + b - 2 * c);
  if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(a);
  return static_cast<std::uint8_t>(pb <= pc ? b : c);
}

// Each filter in two loops: the first pixel, whose left neighbours are zero,
// then the rest.
template <class Op>
void filter_with(const std::uint8_t* row, const std::uint8_t* prev, std::size_t n, std::size_t bpp,
                 std::uint8_t* out, Op op) {
  const std::size_t head = bpp < n ? bpp : n;
  for (std::size_t i = 0; i < head; ++i) out[i] = static_cast<std::uint8_t>(row[i] - op(0, prev[i], 0));
  for (std::size_t i = head; i < n; ++i) {
    out[i] = static_cast<std::uint8_t>(row[i] - op(row[i - bpp], prev[i], prev[i - bpp]));
  }
}

constexpr auto kSub = [](int a, int, int) { return a; };
constexpr auto kAverage = [](int a, int b, int) { return (a + b) >> 1; };
constexpr auto kPaeth = [](int a, int b, int c) { return int{paeth(a, b, c)}; };

/// Up, the default filter, 16 bytes at a time.
void filter_up(const std::uint8_t* row, const std::uint8_t* prev, std::size_t n, std::uint8_t* out) {
  std::size_t i = 0;
#if defined(__SSE2__)
  for (; i + 16 <= n; i += 16) {
    const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prev + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_sub_epi8(r, p));
  }
#endif
  for (; i < n; ++i) out[i] = static_cast<std::uint8_t>(row[i] - prev[i]);
}

void filter_as(PngFilter filter, const std::uint8_t* row, const std::uint8_t* prev, std::size_t n, std::size_t bpp,
               std::uint8_t* out) {
  switch (filter) {
    case PngFilter::sub: filter_with(row, prev, n, bpp, out, kSub); break;
    case PngFilter::up: filter_up(row, prev, n, out); break;
    case PngFilter::average: filter_with(row, prev, n, bpp, out, kAverage); break;
    case PngFilter::paeth: filter_with(row, prev, n, bpp, out, kPaeth); break;
    default: std::memcpy(out, row, n); break;
  }
}

/// Sum of the bytes read as signed magnitudes: libpng's measure of how well
/// a filtered row will compress.
std::uint64_t magnitude(const std::uint8_t* bytes, std::size_t n) {
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < n; ++i) sum += bytes[i] < 128 ? bytes[i] : 256u - bytes[i];
  return sum;
}

}  // namespace

void png_filter_row(PngFilter filter, const std::uint8_t* row, const std::uint8_t* prev, std::size_t n,
                    std::size_t bpp, std::uint8_t* out) {
  if (filter != PngFilter::adaptive) {
    out[0] = static_cast<std::uint8_t>(filter);
    filter_as(filter, row, prev, n, bpp, out + 1);
    return;
  }
  // Ties go to the lower filter type, as in libpng.
  thread_local std::vector<std::uint8_t> buffers[2];
  buffers[0].resize(n);
  buffers[1].resize(n);
  std::uint8_t* trial = buffers[0].data();
  std::uint8_t* best = buffers[1].data();
  const std::uint8_t* best_bytes = row;
  std::uint64_t best_sum = magnitude(row, n);
  PngFilter chosen = PngFilter::none;
  for (PngFilter f : {PngFilter::sub, PngFilter::up, PngFilter::average, PngFilter::paeth}) {
    filter_as(f, row, prev, n, bpp, trial);
    const std::uint64_t sum = magnitude(trial, n);
    if (sum < best_sum) {
      best_sum = sum;
      chosen = f;
      std::swap(trial, best);
      best_bytes = best;
    }
  }
  out[0] = static_cast<std::uint8_t>(chosen);
  std::memcpy(out + 1, best_bytes, n);
}

}  // namespace platform_v618::imaging::detail
