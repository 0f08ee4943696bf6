// Image storage and pixel-format facts.
#include "imaging/image.h"

#include <algorithm>
#include <cstring>

#include "os/memory.h"

namespace platform_v618::imaging {

// Each enumerator has its own name. "Unknown" is returned only for a value outside the
// enumeration, such as one cast from an unchecked byte.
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

// Any value outside the enumeration falls through to 0. That makes bytes_per_pixel and byte_size 0
// for it too.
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

// Alpha is inferred from the channel count alone: the La and Rgba formats have 2 or 4 channels.
bool has_alpha(PixelFormat format) {
  const auto n = channel_count(format);
  return n == 2 || n == 4;
}

namespace {

// Unset bytes, on large pages where the system has them: the first write of a photograph's
// pixels otherwise spends most of its time on page faults.
std::unique_ptr<std::uint8_t[]> allocate(std::size_t size) {
  // A zero-byte image still gets a one-byte buffer, but prefer_large_pages is given the true size.
  std::unique_ptr<std::uint8_t[]> data(new std::uint8_t[std::max<std::size_t>(size, 1)]);
  os::prefer_large_pages(data.get(), size);
  return data;
}

}  // namespace

Image Image::uninitialized(std::uint32_t width, std::uint32_t height, PixelFormat format) {
  Image img;
  img.width_ = width;
  img.height_ = height;
  img.format_ = format;
  // byte_size() reads width_, height_ and format_, so they must be set before this line.
  img.data_ = allocate(img.byte_size());
  return img;
}

// The initializer calls byte_size(), which relies on width_, height_ and format_ being declared
// before data_. Moving data_ above them in the class would allocate from unset fields.
Image::Image(std::uint32_t width, std::uint32_t height, PixelFormat format)
    : width_(width), height_(height), format_(format), data_(allocate(byte_size())) {
  std::memset(data_.get(), 0, byte_size());
}

// Copying a default-constructed image leaves data_ null instead of allocating zero bytes.
Image::Image(const Image& other) : width_(other.width_), height_(other.height_), format_(other.format_) {
  if (other.data_) {
    data_ = allocate(byte_size());
    std::memcpy(data_.get(), other.data_.get(), byte_size());
  }
}

Image& Image::operator=(const Image& other) {
  // The copy is built first and then moved in, so a failed allocation leaves *this unchanged.
  if (this != &other) *this = Image(other);
  return *this;
}

bool operator==(const Image& a, const Image& b) {
  if (a.width_ != b.width_ || a.height_ != b.height_ || a.format_ != b.format_) return false;
  // Images with no bytes are equal here without memcmp, since a default-constructed image has a
  // null data_.
  if (a.byte_size() == 0) return true;
  return std::memcmp(a.data_.get(), b.data_.get(), a.byte_size()) == 0;
}

}  // namespace platform_v618::imaging
