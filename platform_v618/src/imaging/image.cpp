// Image storage and pixel-format facts.
#include "imaging/image.h"

#include <algorithm>
#include <cstring>

namespace platform_v618::imaging {

std::string_view pixel_format_name(PixelFormat format) {
  switch (format) {
    case PixelFormat::L8: return "L8";
    case PixelFormat::La8: return "La8";
    case PixelFormat::Rgb8: return "Rgb8";
    case PixelFormat::Rgba8: return "Rgba8";
    case PixelFormat::L16: return "L16";
    case PixelFormat::La16: return "La16";
    case PixelFormat::Rgb16: return "Rgb16";
    case PixelFormat::Rgba16: return "Rgba16";
    case PixelFormat::Rgb32F: return "Rgb32F";
    case PixelFormat::Rgba32F: return "Rgba32F";
  }
  return "Unknown";
}

std::size_t channel_count(PixelFormat format) {
  switch (format) {
    case PixelFormat::L8:
    case PixelFormat::L16: return 1;
    case PixelFormat::La8:
    case PixelFormat::La16: return 2;
    case PixelFormat::Rgb8:
    case PixelFormat::Rgb16:
    case PixelFormat::Rgb32F: return 3;
    case PixelFormat::Rgba8:
    case PixelFormat::Rgba16:
    case PixelFormat::Rgba32F: return 4;
  }
  return 0;
}

std::size_t bytes_per_sample(PixelFormat format) {
  switch (format) {
    case PixelFormat::L8:
    case PixelFormat::La8:
    case PixelFormat::Rgb8:
    case PixelFormat::Rgba8: return 1;
    case PixelFormat::L16:
    case PixelFormat::La16:
    case PixelFormat::Rgb16:
    case PixelFormat::Rgba16: return 2;
    case PixelFormat::Rgb32F:
    case PixelFormat::Rgba32F: return 4;
  }
  return 0;
}

bool has_alpha(PixelFormat format) {
  const auto n = channel_count(format);
  return n == 2 || n == 4;
}

Image Image::uninitialized(std::uint32_t width, std::uint32_t height, PixelFormat format) {
  Image img;
  img.width_ = width;
  img.height_ = height;
  img.format_ = format;
  // new[] without () leaves the bytes unset: the caller writes them all.
  img.data_.reset(new std::uint8_t[std::max<std::size_t>(img.byte_size(), 1)]);
  return img;
}

Image::Image(std::uint32_t width, std::uint32_t height, PixelFormat format)
    : width_(width), height_(height), format_(format) {
  data_.reset(new std::uint8_t[std::max<std::size_t>(byte_size(), 1)]());
}

Image::Image(const Image& other) : width_(other.width_), height_(other.height_), format_(other.format_) {
  if (other.data_) {
    data_.reset(new std::uint8_t[std::max<std::size_t>(byte_size(), 1)]);
    std::memcpy(data_.get(), other.data_.get(), byte_size());
  }
}

Image& Image::operator=(const Image& other) {
  if (this != &other) *this = Image(other);
  return *this;
}

bool operator==(const Image& a, const Image& b) {
  if (a.width_ != b.width_ || a.height_ != b.height_ || a.format_ != b.format_) return false;
  if (a.byte_size() == 0) return true;
  return std::memcmp(a.data_.get(), b.data_.get(), a.byte_size()) == 0;
}

}  // namespace platform_v618::imaging
