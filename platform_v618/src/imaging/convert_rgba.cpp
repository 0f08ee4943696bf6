// convert_to_rgba8: every format read as the blend reads it.
#include "imaging/detail/pixel_io.h"
#include "imaging/imaging.h"

namespace platform_v618::imaging {

Image convert_to_rgba8(const Image& image) {
  Image out = Image::uninitialized(image.width(), image.height(), PixelFormat::Rgba8);
  if (image.pixel_count() == 0) return out;
  detail::read_row_rgba8(image.format(), image.bytes().data(), out.bytes().data(),
                         image.pixel_count());
  return out;
}

}  // namespace platform_v618::imaging
