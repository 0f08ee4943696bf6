// Fixtures for the codec tests: patterned images, little byte writers, and
// files made with the codec libraries directly.
#pragma once

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "imaging/image.h"

namespace codec_test {

using platform_v618::imaging::Image;
using platform_v618::imaging::PixelFormat;
using Bytes = std::vector<std::uint8_t>;

// A reference to the library's list of every pixel format, so the codec tests can loop over all of
// them.
inline constexpr auto& kAllFormats = platform_v618::imaging::kAllPixelFormats;

/// Every sample different from its neighbours, alpha 0 and 255 included,
/// 16-bit samples using both bytes.
inline Image pattern(std::uint32_t width, std::uint32_t height, PixelFormat format) {
  Image image(width, height, format);
  // A fixed seed, so every call with the same size and format gives the same image.
  std::uint32_t state = 12345;
  auto next = [&] {
    // A linear congruential step that wraps modulo 2^32. The low 8 bits are dropped because in
    // such a generator the low bits repeat with short periods.
    state = state * 1103515245u + 12345u;
    return state >> 8;
  };
  const std::size_t n = image.sample_count();
  // Dispatches on sample width. 16-bit samples take 16 of the 24 remaining bits, so both bytes
  // vary. Anything wider is filled as float.
  switch (platform_v618::imaging::bytes_per_sample(format)) {
    case 1:
      for (auto& s : image.samples<std::uint8_t>()) s = static_cast<std::uint8_t>(next());
      break;
    case 2:
      for (auto& s : image.samples<std::uint16_t>()) s = static_cast<std::uint16_t>(next());
      break;
    default:
      // Floats are k/999 for k in 0..999, so every value lies in [0, 1].
      for (std::size_t i = 0; i < n; ++i) image.samples<float>()[i] = static_cast<float>(next() % 1000) / 999.0f;
      break;
  }
  // For 8-bit formats with alpha, the first pixel's alpha is forced to 0 and the second's to 255,
  // so decoders meet both extremes. The second is set only when there are at least two pixels;
  // 16-bit alpha formats are left as generated.
  if (platform_v618::imaging::bytes_per_sample(format) == 1 && platform_v618::imaging::has_alpha(format)) {
    const std::size_t c = image.channels();
    auto s = image.samples<std::uint8_t>();
    s[c - 1] = 0;
    if (image.pixel_count() > 1) s[2 * c - 1] = 255;
  }
  return image;
}

/// The 8-bit RGB(A) image a grey one stands for.
inline Image grey_to_rgb(const Image& grey) {
  // Only La8 is treated as having alpha; any other input is read as one 8-bit grey sample per
  // pixel.
  const bool alpha = grey.format() == PixelFormat::La8;
  Image out(grey.width(), grey.height(), alpha ? PixelFormat::Rgba8 : PixelFormat::Rgb8);
  auto in = grey.samples<std::uint8_t>();
  auto o = out.samples<std::uint8_t>();
  for (std::size_t p = 0; p < grey.pixel_count(); ++p) {
    const std::size_t ic = alpha ? 2 : 1;
    const std::size_t oc = alpha ? 4 : 3;
    o[p * oc] = o[p * oc + 1] = o[p * oc + 2] = in[p * ic];
    if (alpha) o[p * oc + 3] = in[p * ic + 1];
  }
  return out;
}

// Little-endian, low byte first. Only the low 16 bits of v are written.
inline void put16le(Bytes& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void put32le(Bytes& b, std::uint32_t v) {
  put16le(b, v & 0xFFFF);
  put16le(b, v >> 16);
}
// Big-endian, as PNG chunk lengths and CRCs are stored.
inline void put32be(Bytes& b, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<std::uint8_t>(v >> shift));
}

// The CRC-32 used by PNG, one bit at a time: the initial value and the final inversion are all
// ones, and 0u - (crc & 1) is an all-ones mask only when the low bit is set, so the reflected
// polynomial is XORed in only then.
inline std::uint32_t crc32(const std::uint8_t* data, std::size_t n) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < n; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

/// A PNG chunk with its length and CRC.
inline void put_png_chunk(Bytes& b, const char* type, const Bytes& data) {
  // The length counts the data only. The CRC covers type and data but not the length, hence start
  // is taken after the length is written.
  put32be(b, static_cast<std::uint32_t>(data.size()));
  const std::size_t start = b.size();
  b.insert(b.end(), type, type + 4);
  b.insert(b.end(), data.begin(), data.end());
  put32be(b, crc32(b.data() + start, b.size() - start));
}

// A file that cannot be opened yields no bytes, which the tests check for with empty().
inline Bytes read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Paths are relative to TARNEX_SOURCE_DIR, which the build must define.
inline std::string sample_path(const char* name) { return std::string(TARNEX_SOURCE_DIR) + "/samples/" + name; }

/// A PNG written by libpng from rows already in PNG layout (big-endian
/// 16-bit samples, packed low bit depths).
struct PngSpec {
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  int bit_depth = 8;
  int color_type = PNG_COLOR_TYPE_RGB;
  bool interlaced = false;
  // A palette is written only when non-empty; trns_alpha gives per-entry alphas for it, and
  // trns_color is the colour key for grey and RGB images.
  std::vector<png_color> palette;
  std::vector<png_byte> trns_alpha;  // palette transparency
  bool has_trns_color = false;
  png_color_16 trns_color{};
  // One byte vector per image row, already packed and big-endian as PNG stores them.
  std::vector<Bytes> rows;
};

inline Bytes write_png(const PngSpec& spec) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // The encoded stream is appended to out through the write callback; flushing does nothing.
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t n) {
        auto* o = static_cast<Bytes*>(png_get_io_ptr(p));
        o->insert(o->end(), data, data + n);
      },
      [](png_structp) {});
  png_set_IHDR(png, info, spec.width, spec.height, spec.bit_depth, spec.color_type,
               spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (!spec.palette.empty()) png_set_PLTE(png, info, spec.palette.data(), static_cast<int>(spec.palette.size()));
  if (!spec.trns_alpha.empty()) {
    png_set_tRNS(png, info, spec.trns_alpha.data(), static_cast<int>(spec.trns_alpha.size()), nullptr);
  }
  if (spec.has_trns_color) {
    png_color_16 c = spec.trns_color;
    png_set_tRNS(png, info, nullptr, 0, &c);
  }
  png_write_info(png, info);
  std::vector<png_bytep> rows;
  // Copied because png_write_image takes non-const row pointers.
  std::vector<Bytes> copies = spec.rows;
  for (auto& r : copies) rows.push_back(r.data());
  // png_write_image also writes the Adam7 passes when interlacing was set in IHDR.
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

struct JpegSpec {
  std::uint32_t width = 16;
  std::uint32_t height = 16;
  // Defaults describe a 16x16 CMYK image; pixel must hold components bytes.
  int components = 4;
  J_COLOR_SPACE color_space = JCS_CMYK;
  bool adobe_marker = true;
  int quality = 100;
  bool progressive = false;
  std::vector<std::uint8_t> pixel;  // one pixel, repeated
};

/// A JPEG written by libjpeg with one colour everywhere.
inline Bytes write_uniform_jpeg(const JpegSpec& spec) {
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  // jpeg_std_error's default handler exits the process on a libjpeg error.
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &buffer, &size);
  c.image_width = spec.width;
  c.image_height = spec.height;
  c.input_components = spec.components;
  c.in_color_space = spec.color_space;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, spec.quality, TRUE);
  // Set after jpeg_set_defaults, which chooses the Adobe marker itself from the colour space and
  // would override an earlier setting.
  c.write_Adobe_marker = spec.adobe_marker ? TRUE : FALSE;
  if (spec.progressive) jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  Bytes row;
  // One row of the repeated pixel is built once and written for every scanline.
  for (std::uint32_t x = 0; x < spec.width; ++x) row.insert(row.end(), spec.pixel.begin(), spec.pixel.end());
  while (c.next_scanline < c.image_height) {
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  Bytes out(buffer, buffer + size);
  // jpeg_mem_dest allocated the buffer with malloc, so it is copied out and then released with
  // free.
  std::free(buffer);
  return out;
}

}  // namespace codec_test
