// Image: width, height, one of ten pixel formats, samples row by row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

namespace platform_v618::imaging {

enum class PixelFormat : std::uint8_t { L8, La8, Rgb8, Rgba8, L16, La16, Rgb16, Rgba16, Rgb32F, Rgba32F };

/// Every pixel format, in declaration order.
inline constexpr PixelFormat kAllPixelFormats[] = {
    PixelFormat::L8,  PixelFormat::La8,  PixelFormat::Rgb8,  PixelFormat::Rgba8,  PixelFormat::L16,
    PixelFormat::La16, PixelFormat::Rgb16, PixelFormat::Rgba16, PixelFormat::Rgb32F, PixelFormat::Rgba32F};

/// "L8", "La8", ... as error texts show them.
std::string_view pixel_format_name(PixelFormat format);
/// Channels per pixel: 1 to 4.
std::size_t channel_count(PixelFormat format);
/// Bytes per sample: 1, 2 or 4.
std::size_t bytes_per_sample(PixelFormat format);
inline std::size_t bytes_per_pixel(PixelFormat format) {
  return channel_count(format) * bytes_per_sample(format);
}
bool has_alpha(PixelFormat format);

/// A decoded image. Samples are packed: no row padding, channels side by side,
/// 16-bit samples as uint16_t and float samples as float in native byte order.
class Image {
 public:
  Image() = default;
  /// An image with every sample zero.
  Image(std::uint32_t width, std::uint32_t height, PixelFormat format);
  /// An image whose samples the caller is about to write in full.
  static Image uninitialized(std::uint32_t width, std::uint32_t height, PixelFormat format);

  Image(const Image& other);
  Image& operator=(const Image& other);
  Image(Image&&) noexcept = default;
  Image& operator=(Image&&) noexcept = default;

  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  PixelFormat format() const { return format_; }
  std::size_t channels() const { return channel_count(format_); }
  std::size_t pixel_count() const { return std::size_t{width_} * height_; }
  std::size_t sample_count() const { return pixel_count() * channels(); }
  std::size_t byte_size() const { return sample_count() * bytes_per_sample(format_); }
  /// Bytes of one row.
  std::size_t row_bytes() const { return std::size_t{width_} * bytes_per_pixel(format_); }

  std::span<std::uint8_t> bytes() { return {data_.get(), byte_size()}; }
  std::span<const std::uint8_t> bytes() const { return {data_.get(), byte_size()}; }

  /// The samples as T: uint8_t, uint16_t or float, matching the format.
  template <class T>
  std::span<T> samples() {
    return {reinterpret_cast<T*>(data_.get()), sample_count()};
  }
  template <class T>
  std::span<const T> samples() const {
    return {reinterpret_cast<const T*>(data_.get()), sample_count()};
  }

  friend bool operator==(const Image& a, const Image& b);

 private:
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
  PixelFormat format_ = PixelFormat::Rgb8;
  std::unique_ptr<std::uint8_t[]> data_;
};

}  // namespace platform_v618::imaging
