// fill_rgba8: a plain-colour Rgba8 image.
#include <cstring>

#include "imaging/imaging.h"

namespace platform_v618::imaging {

Image fill_rgba8(std::uint32_t width, std::uint32_t height, Rgba pixel) {
  Image out = Image::uninitialized(width, height, PixelFormat::Rgba8);
  std::uint8_t* p = out.bytes().data();
  const std::size_t count = out.pixel_count();
  // Every pixel is written here, as Image::uninitialized requires. A zero width or height gives a
  // count of 0, so nothing is written.
  for (std::size_t i = 0; i < count; ++i) std::memcpy(p + 4 * i, pixel.data(), 4);
  return out;
}

}  // namespace platform_v618::imaging
