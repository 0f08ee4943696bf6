// resample_lanczos3: picks the fast path or the reference.
#include "imaging/detail/fast_paths.h"
#include "imaging/detail/resize.h"
#include "imaging/imaging.h"

namespace platform_v618::imaging {

Image resample_lanczos3(const Image& image, std::uint32_t width, std::uint32_t height) {
  if (detail::fast_paths_enabled()) return detail::resample_lanczos3_fast(image, width, height);
  return detail::resample_lanczos3_reference(image, width, height);
}

}  // namespace platform_v618::imaging
