// Reading any pixel format as Rgba8 and writing Rgba8 back into it: the
// conversions convert_to_rgba8 and blend_over share.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "imaging/image.h"
#include "imaging/imaging.h"

namespace platform_v618::imaging::detail {

/// Rec. 709 luma in integers: (2126 R + 7152 G + 722 B) / 10000, cut off.
inline std::uint8_t grey_from_rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  const std::uint32_t sum = 2126u * r + 7152u * g + 722u * b;
  return static_cast<std::uint8_t>(sum / 10000u);
}

/// A 16-bit sample as a byte: (s + 128) / 257, cut off.
inline std::uint8_t byte_from_u16(std::uint16_t s) {
  return static_cast<std::uint8_t>((std::uint32_t{s} + 128u) / 257u);
}

inline std::uint16_t u16_from_byte(std::uint8_t v) {
  return static_cast<std::uint16_t>(std::uint32_t{v} * 257u);
}

/// A float sample as a byte: clamped to 0..1, times 255, rounded half away
/// from zero. NaN has no place in that range and reads as 0.
inline std::uint8_t byte_from_float(float f) {
  if (std::isnan(f)) return 0;
  const float clamped = std::fmin(1.0f, std::fmax(0.0f, f));
  const float scaled = clamped * 255.0f;
  return static_cast<std::uint8_t>(std::round(scaled));
}

inline float float_from_byte(std::uint8_t v) {
  const float f = static_cast<float>(v) / 255.0f;
  return std::fmin(f, 1.0f);
}

inline std::uint16_t load_u16(const std::uint8_t* p) {
  std::uint16_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline void store_u16(std::uint8_t* p, std::uint16_t v) { std::memcpy(p, &v, sizeof v); }

inline float load_f32(const std::uint8_t* p) {
  float v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline void store_f32(std::uint8_t* p, float v) { std::memcpy(p, &v, sizeof v); }

/// Bytes of one pixel of format F, known at compile time.
template <PixelFormat F>
inline constexpr std::size_t pixel_bytes = [] {
  using enum PixelFormat;
  switch (F) {
    case L8: return std::size_t{1};
    case La8: return std::size_t{2};
    case Rgb8: return std::size_t{3};
    case Rgba8: return std::size_t{4};
    case L16: return std::size_t{2};
    case La16: return std::size_t{4};
    case Rgb16: return std::size_t{6};
    case Rgba16: return std::size_t{8};
    case Rgb32F: return std::size_t{12};
    case Rgba32F: break;
  }
  return std::size_t{16};
}();

/// One pixel of format F, at `p`, read as Rgba8.
template <PixelFormat F>
inline Rgba read_pixel(const std::uint8_t* p) {
  using enum PixelFormat;
  if constexpr (F == L8) {
    return {p[0], p[0], p[0], 255};
  } else if constexpr (F == La8) {
    return {p[0], p[0], p[0], p[1]};
  } else if constexpr (F == Rgb8) {
    return {p[0], p[1], p[2], 255};
  } else if constexpr (F == Rgba8) {
    return {p[0], p[1], p[2], p[3]};
  } else if constexpr (F == L16) {
    const std::uint8_t l = byte_from_u16(load_u16(p));
    return {l, l, l, 255};
  } else if constexpr (F == La16) {
    const std::uint8_t l = byte_from_u16(load_u16(p));
    return {l, l, l, byte_from_u16(load_u16(p + 2))};
  } else if constexpr (F == Rgb16) {
    return {byte_from_u16(load_u16(p)), byte_from_u16(load_u16(p + 2)),
            byte_from_u16(load_u16(p + 4)), 255};
  } else if constexpr (F == Rgba16) {
    return {byte_from_u16(load_u16(p)), byte_from_u16(load_u16(p + 2)),
            byte_from_u16(load_u16(p + 4)), byte_from_u16(load_u16(p + 6))};
  } else if constexpr (F == Rgb32F) {
    return {byte_from_float(load_f32(p)), byte_from_float(load_f32(p + 4)),
            byte_from_float(load_f32(p + 8)), 255};
  } else {
    static_assert(F == Rgba32F);
    return {byte_from_float(load_f32(p)), byte_from_float(load_f32(p + 4)),
            byte_from_float(load_f32(p + 8)), byte_from_float(load_f32(p + 12))};
  }
}

/// Writes the Rgba8 pixel `v` at `p` in format F: grey formats take the luma,
/// formats without alpha drop it.
template <PixelFormat F>
inline void write_pixel(std::uint8_t* p, Rgba v) {
  using enum PixelFormat;
  if constexpr (F == L8) {
    p[0] = grey_from_rgb(v[0], v[1], v[2]);
  } else if constexpr (F == La8) {
    p[0] = grey_from_rgb(v[0], v[1], v[2]);
    p[1] = v[3];
  } else if constexpr (F == Rgb8) {
    p[0] = v[0];
    p[1] = v[1];
    p[2] = v[2];
  } else if constexpr (F == Rgba8) {
    std::memcpy(p, v.data(), 4);
  } else if constexpr (F == L16) {
    store_u16(p, u16_from_byte(grey_from_rgb(v[0], v[1], v[2])));
  } else if constexpr (F == La16) {
    store_u16(p, u16_from_byte(grey_from_rgb(v[0], v[1], v[2])));
    store_u16(p + 2, u16_from_byte(v[3]));
  } else if constexpr (F == Rgb16) {
    for (std::size_t c = 0; c < 3; ++c) store_u16(p + 2 * c, u16_from_byte(v[c]));
  } else if constexpr (F == Rgba16) {
    for (std::size_t c = 0; c < 4; ++c) store_u16(p + 2 * c, u16_from_byte(v[c]));
  } else if constexpr (F == Rgb32F) {
    for (std::size_t c = 0; c < 3; ++c) store_f32(p + 4 * c, float_from_byte(v[c]));
  } else {
    static_assert(F == Rgba32F);
    for (std::size_t c = 0; c < 4; ++c) store_f32(p + 4 * c, float_from_byte(v[c]));
  }
}

/// Calls `fn(std::integral_constant<PixelFormat, F>{})` for the runtime format,
/// so per-pixel loops are compiled once per format without a switch inside.
template <class Fn>
inline decltype(auto) visit_format(PixelFormat format, Fn&& fn) {
  using enum PixelFormat;
  switch (format) {
    case L8: return std::forward<Fn>(fn)(std::integral_constant<PixelFormat, L8>{});
    case La8: return std::forward<Fn>(fn)(std::integral_constant<PixelFormat, La8>{});
    case Rgb8: return std::forward<Fn>(fn)(std::integral_constant<PixelFormat, Rgb8>{});
    case Rgba8: return std::forward<Fn>(fn)(std::integral_constant<PixelFormat, Rgba8>{});
    case L16: return std::forward<Fn>(fn)(std::integral_constant<PixelFormat, L16>{});
    case La16: return std::forward<Fn>(fn)(std::integral_constant<PixelFormat, La16>{});
    case Rgb16: return std::forward<Fn>(fn)(std::integral_constant<PixelFormat, Rgb16>{});
    case Rgba16: return std::forward<Fn>(fn)(std::integral_constant<PixelFormat, Rgba16>{});
    case Rgb32F: return std::forward<Fn>(fn)(std::integral_constant<PixelFormat, Rgb32F>{});
    case Rgba32F: break;
  }
  return std::forward<Fn>(fn)(std::integral_constant<PixelFormat, Rgba32F>{});
}

/// Reads `count` pixels of `format` from `src` as packed Rgba8 into `dst`.
inline void read_row_rgba8(PixelFormat format, const std::uint8_t* src, std::uint8_t* dst,
                           std::size_t count) {
  visit_format(format, [&](auto f) {
    constexpr PixelFormat F = decltype(f)::value;
    constexpr std::size_t step = pixel_bytes<F>;
    for (std::size_t i = 0; i < count; ++i) {
      const Rgba v = read_pixel<F>(src + i * step);
      std::memcpy(dst + 4 * i, v.data(), 4);
    }
  });
}

/// Writes `count` packed Rgba8 pixels from `src` into `dst` in `format`.
inline void write_row_from_rgba8(PixelFormat format, const std::uint8_t* src, std::uint8_t* dst,
                                 std::size_t count) {
  visit_format(format, [&](auto f) {
    constexpr PixelFormat F = decltype(f)::value;
    constexpr std::size_t step = pixel_bytes<F>;
    for (std::size_t i = 0; i < count; ++i) {
      Rgba v;
      std::memcpy(v.data(), src + 4 * i, 4);
      write_pixel<F>(dst + i * step, v);
    }
  });
}

}  // namespace platform_v618::imaging::detail
