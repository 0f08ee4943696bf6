// PNG encoding with libpng into memory: grey, grey+alpha, RGB, RGBA at 8 or 16 bits.
#include <bit>
#include <string>
#include <vector>

#include "imaging/detail/codec_common.h"
#include "imaging/detail/codec_png.h"

namespace platform_v618::imaging::detail {

namespace {

void write_to_vector(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

void flush_nothing(png_structp) {}

struct EncodeState {
  std::string message;
  std::vector<std::uint8_t> bytes;
  png_structp png = nullptr;
  png_infop info = nullptr;
  std::vector<png_bytep> rows;
};

bool run_encode(EncodeState& s, const Image& image, int color_type, int bit_depth) {
  if (setjmp(png_jmpbuf(s.png))) return false;
  png_set_write_fn(s.png, &s.bytes, write_to_vector, flush_nothing);
  png_set_IHDR(s.png, s.info, image.width(), image.height(), bit_depth, color_type, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(s.png, s.info);
  if (bit_depth == 16 && std::endian::native == std::endian::little) png_set_swap(s.png);
  s.rows.resize(image.height());
  // libpng takes non-const rows but only reads them when writing.
  auto* pixels = const_cast<std::uint8_t*>(image.bytes().data());
  for (std::size_t y = 0; y < image.height(); ++y) s.rows[y] = pixels + y * image.row_bytes();
  png_write_image(s.png, s.rows.data());
  png_write_end(s.png, nullptr);
  return true;
}

}  // namespace

Encoded encode_png(const Image& image) {
  int color_type = 0;
  switch (channel_count(image.format())) {
    case 1: color_type = PNG_COLOR_TYPE_GRAY; break;
    case 2: color_type = PNG_COLOR_TYPE_GRAY_ALPHA; break;
    case 3: color_type = PNG_COLOR_TYPE_RGB; break;
    default: color_type = PNG_COLOR_TYPE_RGB_ALPHA; break;
  }
  const std::size_t sample = bytes_per_sample(image.format());
  if (sample != 1 && sample != 2) return std::unexpected(unsupported_color_type("Png", image.format()));

  EncodeState s;
  s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &s.message, png_error_to_string, png_ignore_warning);
  if (!s.png) return std::unexpected(Error("failed to set up the PNG encoder"));
  s.info = png_create_info_struct(s.png);
  const bool ok = s.info && run_encode(s, image, color_type, sample == 2 ? 16 : 8);
  png_destroy_write_struct(&s.png, s.info ? &s.info : nullptr);
  if (!ok) return std::unexpected(Error(s.message.empty() ? std::string("failed to set up the PNG encoder") : s.message));
  return std::move(s.bytes);
}

}  // namespace platform_v618::imaging::detail
