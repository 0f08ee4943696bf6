// blend_pixel and the blend_over dispatcher.
#include "imaging/detail/blend.h"
#include "imaging/detail/fast_paths.h"
#include "imaging/imaging.h"

namespace platform_v618::imaging {

Rgba blend_pixel(Rgba bottom, Rgba top) { return detail::blend_pixel_inline(bottom, top); }

void blend_over(Image& bottom, const Image& top) {
  if (top.format() != PixelFormat::Rgba8) {
    // Only an Rgba8 top carries the coverage the blend needs; read any other
    // top the way a bottom is read.
    blend_over(bottom, convert_to_rgba8(top));
    return;
  }
  if (detail::fast_paths_enabled() && detail::blend_over_fast(bottom, top)) return;
  detail::blend_over_reference(bottom, top);
}

}  // namespace platform_v618::imaging
