// Our own BMP writer: 8-bit grey as a grey palette, RGB as 24 bits, and
// grey+alpha or RGBA as 32-bit bit fields with an alpha mask (V4 header).
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/detail/codec_common.h"
#include "os/memory.h"

namespace platform_v618::imaging::detail {

namespace {

constexpr std::uint32_t kFileHeaderSize = 14;
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::uint32_t kV4HeaderSize = 108;
constexpr std::uint32_t kBitFields = 3;
constexpr std::uint32_t kSrgbColorSpace = 0x73524742;  // 'sRGB'

std::uint32_t load_le32(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return std::endian::native == std::endian::little ? v : std::byteswap(v);
}
void store_le32(std::uint8_t* p, std::uint32_t v) {
  if constexpr (std::endian::native != std::endian::little) v = std::byteswap(v);
  std::memcpy(p, &v, 4);
}

void put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

/// One row in BMP order: grey as is, RGB as BGR, grey+alpha and RGBA as
/// BGRA words; the padding bytes after `width` pixels are left alone.
void write_bmp_row(PixelFormat format, const std::uint8_t* p, std::size_t width, std::uint8_t* out) {
  switch (format) {
    case PixelFormat::L8: std::memcpy(out, p, width); break;
    case PixelFormat::La8:
      for (std::size_t x = 0; x < width; ++x) {
        const std::uint32_t g = p[2 * x];
        const std::uint32_t word = g * 0x010101u | std::uint32_t{p[2 * x + 1]} << 24;
        store_le32(out + 4 * x, word);
      }
      break;
    case PixelFormat::Rgb8:
      for (std::size_t x = 0; x < width; ++x) {
        out[3 * x] = p[3 * x + 2];
        out[3 * x + 1] = p[3 * x + 1];
        out[3 * x + 2] = p[3 * x];
      }
      break;
    default:
      // Swapping red and blue inside each little-endian word.
      for (std::size_t x = 0; x < width; ++x) {
        const std::uint32_t w = load_le32(p + 4 * x);
        store_le32(out + 4 * x, (w & 0xFF00FF00u) | (w >> 16 & 0xFFu) | (w & 0xFFu) << 16);
      }
      break;
  }
}

}  // namespace

Encoded encode_bmp(const Image& image) {
  const PixelFormat format = image.format();
  if (format != PixelFormat::L8 && format != PixelFormat::La8 && format != PixelFormat::Rgb8 &&
      format != PixelFormat::Rgba8) {
    return std::unexpected(Error("Unsupported color type " + std::string(pixel_format_name(format)) +
                                 ".  Supported types: RGB(8), RGBA(8), Gray(8), GrayA(8)."));
  }
  const std::uint32_t width = image.width();
  const std::uint32_t height = image.height();
  if (width == 0 || height == 0) return std::unexpected(Error("BMP images must be at least 1x1 pixels"));

  const bool palette = format == PixelFormat::L8;
  const bool alpha = has_alpha(format);
  const std::uint32_t bit_count = palette ? 8 : alpha ? 32 : 24;
  const std::uint32_t header_size = alpha ? kV4HeaderSize : kInfoHeaderSize;
  const std::uint32_t palette_size = palette ? 256 * 4 : 0;
  const std::uint64_t stride = (std::uint64_t{width} * bit_count + 31) / 32 * 4;
  const std::uint64_t data_offset = kFileHeaderSize + header_size + palette_size;
  const std::uint64_t file_size = data_offset + stride * height;
  if (width > 0x7FFFFFFF || height > 0x7FFFFFFF || file_size > 0xFFFFFFFF) {
    return std::unexpected(Error("The image is too large to be encoded as BMP"));
  }

  std::vector<std::uint8_t> out;
  out.reserve(static_cast<std::size_t>(file_size));
  os::prefer_large_pages(out.data(), out.capacity());
  out.push_back('B');
  out.push_back('M');
  put32(out, static_cast<std::uint32_t>(file_size));
  put32(out, 0);
  put32(out, static_cast<std::uint32_t>(data_offset));

  put32(out, header_size);
  put32(out, width);
  put32(out, height);  // positive: bottom-up rows
  put16(out, 1);
  put16(out, bit_count);
  put32(out, alpha ? kBitFields : 0);
  put32(out, static_cast<std::uint32_t>(stride * height));
  put32(out, 0);
  put32(out, 0);
  put32(out, palette ? 256 : 0);
  put32(out, 0);
  if (alpha) {
    put32(out, 0x00FF0000);
    put32(out, 0x0000FF00);
    put32(out, 0x000000FF);
    put32(out, 0xFF000000);
    put32(out, kSrgbColorSpace);
    out.resize(out.size() + 36 + 12);  // endpoints and gammas, unused for sRGB
  }
  for (std::uint32_t i = 0; palette && i < 256; ++i) {
    const auto v = static_cast<std::uint8_t>(i);
    out.insert(out.end(), {v, v, v, 0});
  }

  // Each row is made in a small buffer that stays in cache and appended in
  // one piece: the output is written once, at memory speed.
  const std::uint8_t* const pixels = image.bytes().data();
  std::vector<std::uint8_t> row(static_cast<std::size_t>(stride), 0);
  for (std::uint32_t r = 0; r < height; ++r) {
    write_bmp_row(format, pixels + std::size_t{height - 1 - r} * image.row_bytes(), width, row.data());
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

}  // namespace platform_v618::imaging::detail
