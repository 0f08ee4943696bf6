// The two implementations behind blend_over, and the per-pixel formula they share.
#pragma once

#include <cstdint>
#include <optional>

#include "imaging/image.h"
#include "imaging/imaging.h"

namespace platform_v618::imaging::detail {

/// Source-over of one Rgba8 pixel onto another, in 32-bit floats.
// Each step is its own statement in the order written: the truncations below
// sit right on integer boundaries, so a regrouped or contracted expression
// changes output bytes. The vector path repeats exactly these operations.
inline Rgba blend_pixel_inline(Rgba bottom, Rgba top) {
  const std::uint8_t ta = top[3];
  if (ta == 0) return bottom;
  if (ta == 255) return top;
  const float fa = static_cast<float>(ta) / 255.0f;
  const float fb = static_cast<float>(bottom[3]) / 255.0f;
  const float sum = fa + fb;
  const float product = fa * fb;
  const float alpha = sum - product;
  const float keep = 1.0f - fa;
  Rgba out;
  for (int c = 0; c < 3; ++c) {
    const float t_unit = static_cast<float>(top[c]) / 255.0f;
    const float t = t_unit * fa;
    const float u_unit = static_cast<float>(bottom[c]) / 255.0f;
    const float u = u_unit * fb;
    const float kept = u * keep;
    const float numerator = kept + t;
    const float value = numerator / alpha;
    const float scaled = value * 255.0f;
    out[c] = static_cast<std::uint8_t>(static_cast<int>(scaled));
  }
  const float alpha_scaled = alpha * 255.0f;
  out[3] = static_cast<std::uint8_t>(static_cast<int>(alpha_scaled));
  return out;
}

/// The plain formula for every bottom format: each pixel of the overlap read
/// as Rgba8, blended and written back. `top` must be Rgba8.
void blend_over_reference(Image& bottom, const Image& top);

/// Rgb8, Rgba8 and L8 bottoms: several threads, four pixels per vector, the
/// same bytes as blend_over_reference. `top` must be Rgba8. Returns false,
/// leaving `bottom` alone, for any other bottom format.
bool blend_over_fast(Image& bottom, const Image& top);

/// In one pass, the bytes of: fill_rgba8(photo's size, colour), under
/// convert_to_rgba8(photo) with its alpha replaced by `mask`, by blend_over.
/// Any photo format; several threads. Nothing when `mask` is not an L8 image
/// of the photo's size.
std::optional<Image> blend_masked_over_colour_fast(const Image& photo, const Image& mask, Rgba colour);

}  // namespace platform_v618::imaging::detail
