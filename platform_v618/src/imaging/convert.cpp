// convert_to_rgb8: any pixel format to 8-bit RGB, alpha dropped.
#include <cstring>

#include "imaging/detail/samples.h"
#include "imaging/imaging.h"

namespace platform_v618::imaging {
namespace {

// Copies the first three (or the one grey) of `channels` samples per pixel,
// each through `to_u8`.
template <class T, class ToU8>
void copy_colour(const Image& image, Image& result, ToU8 to_u8) {
  // The source holds `channels` samples per pixel and the target three bytes per pixel. With one
  // or two channels (L or LA), sample 0 is the grey and goes to R, G and B. Alpha is never read,
  // whether it is sample 1 or sample 3.
  const auto source = image.samples<T>();
  const auto target = result.samples<std::uint8_t>();
  const std::size_t channels = image.channels();
  const std::size_t pixels = image.pixel_count();
  if (channels <= 2) {
    for (std::size_t p = 0; p < pixels; ++p) {
      const std::uint8_t l = to_u8(source[p * channels]);
      target[p * 3] = l;
      target[p * 3 + 1] = l;
      target[p * 3 + 2] = l;
    }
    return;
  }
  for (std::size_t p = 0; p < pixels; ++p) {
    for (std::size_t c = 0; c < 3; ++c) target[p * 3 + c] = to_u8(source[p * channels + c]);
  }
}

}  // namespace

// Every case fills an uninitialized Rgb8 image. For an Rgb8 source it is a straight byte copy, and
// the size check keeps memcpy from being given the pointers of an empty image.
Image convert_to_rgb8(const Image& image) {
  Image result = Image::uninitialized(image.width(), image.height(), PixelFormat::Rgb8);
  switch (image.format()) {
    case PixelFormat::Rgb8:
      if (image.byte_size() != 0) std::memcpy(result.bytes().data(), image.bytes().data(), image.byte_size());
      break;
    case PixelFormat::L8:
    case PixelFormat::La8:
    case PixelFormat::Rgba8:
      copy_colour<std::uint8_t>(image, result, [](std::uint8_t s) { return s; });
      break;
    case PixelFormat::L16:
    case PixelFormat::La16:
    case PixelFormat::Rgb16:
    case PixelFormat::Rgba16:
      copy_colour<std::uint16_t>(image, result, detail::u16_to_u8);
      break;
    case PixelFormat::Rgb32F:
    case PixelFormat::Rgba32F:
      copy_colour<float>(image, result, detail::unit_float_to_u8);
      break;
  }
  return result;
}

}  // namespace platform_v618::imaging
