// PNG decoding with libpng from memory: every colour type and bit depth.
#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "imaging/detail/codec_common.h"
#include "imaging/detail/codec_png.h"

namespace platform_v618::imaging::detail {

namespace {

// The input span and a read cursor; png_set_read_fn hands libpng a pointer to this, and only
// read_from_memory moves pos.
struct Reader {
  Bytes data;
  std::size_t pos = 0;
};

// libpng's read callback copies exactly `length` bytes or calls png_error, which longjmps back to
// the setjmp in run_decode. The subtraction cannot wrap because pos only advances after this check
// passes, so pos never exceeds size.
void read_from_memory(png_structp png, png_bytep out, png_size_t length) {
  auto* reader = static_cast<Reader*>(png_get_io_ptr(png));
  if (length > reader->data.size() - reader->pos) png_error(png, "unexpected end of PNG data");
  std::memcpy(out, reader->data.data() + reader->pos, length);
  reader->pos += length;
}

// PNG stores its integers big-endian: the bytes 00 00 01 2C give 300.
std::uint32_t be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

/// The format the decoded samples take, or nothing for a combination the
/// transforms below never produce.
std::optional<PixelFormat> format_for(int channels, int bit_depth) {
  // After run_decode's transforms the depth is 8 or 16; any other depth, or a channel count
  // outside 1 to 4, gets nothing. Example: 2 channels at depth 16 give La16.
  const bool wide = bit_depth == 16;
  if (bit_depth != 8 && !wide) return std::nullopt;
  switch (channels) {
    case 1: return wide ? PixelFormat::L16 : PixelFormat::L8;
    case 2: return wide ? PixelFormat::La16 : PixelFormat::La8;
    case 3: return wide ? PixelFormat::Rgb16 : PixelFormat::Rgb8;
    case 4: return wide ? PixelFormat::Rgba16 : PixelFormat::Rgba8;
    default: return std::nullopt;
  }
}

/// Smallest pixel size that the IHDR's colour type and depth decode to.
std::uint64_t header_pixel_bytes(std::uint8_t bit_depth, std::uint8_t color_type) {
  // Palette images count 3 because they expand to RGB, and a tRNS chunk can only add an alpha byte
  // on top. An unknown colour type counts 1, the least, so libpng decides its rejection. Example:
  // 16-bit RGB gives 6.
  const std::uint64_t sample = bit_depth == 16 ? 2 : 1;
  switch (color_type) {
    case PNG_COLOR_TYPE_GRAY: return sample;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2 * sample;
    case PNG_COLOR_TYPE_RGB: return 3 * sample;
    case PNG_COLOR_TYPE_PALETTE: return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4 * sample;
    default: return 1;
  }
}

// Everything run_decode touches lives in this caller-owned struct, so its values stay usable after
// libpng longjmps out. message is the error pointer given at creation; over_limit tells a size
// refusal apart from a decode failure.
struct DecodeState {
  std::string message;
  Reader reader;
  png_structp png = nullptr;
  png_infop info = nullptr;
  Image image;
  std::vector<png_bytep> rows;
  bool over_limit = false;
};

bool run_decode(DecodeState& s, std::uint64_t limit) {
  // Any later png_error returns here with a nonzero value; decode_png then drops the partly
  // written image.
  if (setjmp(png_jmpbuf(s.png))) return false;
  png_set_read_fn(s.png, &s.reader, read_from_memory);
  // No cap on width or height beyond the format's own; memory is capped instead.
  png_set_user_limits(s.png, 0x7FFFFFFF, 0x7FFFFFFF);
  png_read_info(s.png, s.info);

  const int color_type = png_get_color_type(s.png, s.info);
  const int bit_depth = png_get_bit_depth(s.png, s.info);
  // These expansions bring every input to 8 or 16 bits with 1 to 4 channels; the swap puts PNG's
  // big-endian 16-bit samples into native byte order.
  if (color_type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(s.png);
  if (color_type == PNG_COLOR_TYPE_GRAY && bit_depth < 8) png_set_expand_gray_1_2_4_to_8(s.png);
  if (png_get_valid(s.png, s.info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(s.png);
  if (bit_depth == 16 && std::endian::native == std::endian::little) png_set_swap(s.png);
  png_set_interlace_handling(s.png);
  // Must follow the transform calls, so that the channels, depth and rowbytes read below describe
  // the transformed rows.
  png_read_update_info(s.png, s.info);

  const std::uint32_t width = png_get_image_width(s.png, s.info);
  const std::uint32_t height = png_get_image_height(s.png, s.info);
  const auto format = format_for(png_get_channels(s.png, s.info), png_get_bit_depth(s.png, s.info));
  if (!format) png_error(s.png, "unsupported PNG sample layout");
  // Checked again after the transforms, because a tRNS chunk adds an alpha channel that the header
  // check did not count.
  if (!fits_memory_limit(width, height, bytes_per_pixel(*format), limit)) {
    s.over_limit = true;
    return false;
  }
  s.image = Image::uninitialized(width, height, *format);
  // libpng writes rowbytes per row; a mismatch would write past or short of each image row.
  if (png_get_rowbytes(s.png, s.info) != s.image.row_bytes()) png_error(s.png, "unexpected PNG row size");
  s.rows.resize(height);
  std::uint8_t* const pixels = s.image.bytes().data();
  // Row pointers into the single image buffer, so png_read_image decodes in place; interlace
  // handling makes it deliver whole rows.
  for (std::size_t y = 0; y < height; ++y) s.rows[y] = pixels + y * s.image.row_bytes();
  png_read_image(s.png, s.rows.data());
  return true;
}

}  // namespace

// The IHDR follows the 8-byte signature and its 4-byte length: type at 12, width at 16, height at
// 20, depth at 24, colour type at 25, hence the 26 bytes.
Result<Image> decode_png(Bytes data, std::uint64_t limit) {
  // The header alone decides a refusal by size, before libpng reads further.
  if (data.size() >= 26 && std::memcmp(data.data() + 12, "IHDR", 4) == 0 &&
      !fits_memory_limit(be32(data.data() + 16), be32(data.data() + 20), header_pixel_bytes(data[24], data[25]),
                         limit)) {
    return std::unexpected(Error(std::string(kMemoryLimitExceeded)));
  }

  DecodeState s;
  s.reader.data = data;
  // libpng error text is written into s.message; warnings are dropped.
  s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &s.message, png_error_to_string, png_ignore_warning);
  if (!s.png) return std::unexpected(Error("failed to set up the PNG decoder"));
  s.info = png_create_info_struct(s.png);
  const bool ok = s.info && run_decode(s, limit);
  // Frees both structs on every path; the info pointer is passed only when it was created.
  png_destroy_read_struct(&s.png, s.info ? &s.info : nullptr, nullptr);
  if (ok) return std::move(s.image);
  // A size refusal takes precedence; otherwise libpng's message is used, or the fallback when none
  // was set.
  if (s.over_limit) return std::unexpected(Error(std::string(kMemoryLimitExceeded)));
  return std::unexpected(Error(s.message.empty() ? std::string("failed to set up the PNG decoder") : s.message));
}

}  // namespace platform_v618::imaging::detail
