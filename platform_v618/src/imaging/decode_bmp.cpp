// Our own BMP reader: core, info and V2-V5 headers; 1/4/8-bit palettes,
// 16/24/32-bit pixels with or without bit fields, RLE8 and RLE4.
// Palette images decode to Rgb8, grey palettes included.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <optional>
#include <string>

#include "imaging/detail/codec_common.h"

namespace platform_v618::imaging::detail {

namespace {

// The values are the compression codes as stored in the header.
enum Compression : std::uint32_t { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kAlphaBitFields = 6 };

// Little-endian reads with no bounds check of their own; callers check the size first.
std::uint16_t le16(Bytes d, std::size_t at) { return static_cast<std::uint16_t>(d[at] | (d[at + 1] << 8)); }
std::uint32_t le32(Bytes d, std::size_t at) {
  return std::uint32_t{d[at]} | (std::uint32_t{d[at + 1]} << 8) | (std::uint32_t{d[at + 2]} << 16) |
         (std::uint32_t{d[at + 3]} << 24);
}

std::unexpected<Error> fail(std::string text) { return std::unexpected(Error(std::move(text))); }

/// One channel of a bit-field pixel, scaled to 8 bits.
struct Channel {
  std::uint32_t mask = 0;
  int shift = 0;
  // The largest value of the field after shifting; 0 marks an absent channel.
  std::uint64_t max = 0;

  // Fields of 8 or more bits keep their top 8 bits: for a 10-bit field (max 1023) that is v >> 2.
  // Shorter fields are scaled with rounding: for a 5-bit field (max 31), v = 16 gives (4080 + 15)
  // / 31 = 132.
  std::uint8_t read(std::uint32_t pixel) const {
    if (max == 0) return 0;
    const std::uint64_t v = (pixel & mask) >> shift;
    if (max >= 255) return static_cast<std::uint8_t>(v >> (std::bit_width(max) - 8));
    return static_cast<std::uint8_t>((v * 255 + max / 2) / max);
  }
};

// A zero mask gives an empty channel that reads as 0. Otherwise the shifted mask must be 2^n−1:
// mask 0x03E0 gives shift 5 and field 0x1F, and 0x1F & 0x20 = 0, so it is accepted. Mask 0x0500
// gives field 5, and 5 & 6 = 4, so it is rejected.
std::optional<Channel> make_channel(std::uint32_t mask) {
  Channel c;
  if (mask == 0) return c;
  c.mask = mask;
  c.shift = std::countr_zero(mask);
  const std::uint64_t field = std::uint64_t{mask} >> c.shift;
  if ((field & (field + 1)) != 0) return std::nullopt;  // not one run of bits
  c.max = field;
  return c;
}

struct Header {
  std::uint32_t header_size = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;  // negative: top-down
  std::uint16_t bit_count = 0;
  std::uint32_t compression = kRgb;
  std::uint32_t colors_used = 0;
  std::array<std::uint32_t, 4> masks{};  // red, green, blue, alpha
  // The palette offset is absolute from the start of the file. Entries are 4 bytes (blue, green,
  // red, unused), or 3 bytes after a core header.
  std::size_t palette_offset = 0;
  std::size_t palette_entry = 4;
};

// The DIB header starts after the 14-byte file header, and its size field picks the layout. A core
// header has 16-bit dimensions, while all other headers have signed 32-bit ones.
Result<Header> read_header(Bytes d) {
  if (d.size() < 18) return fail("BMP header is truncated");
  Header h;
  h.header_size = le32(d, 14);
  const std::uint32_t hs = h.header_size;
  if (hs != 12 && hs != 40 && hs != 52 && hs != 56 && hs != 108 && hs != 124) {
    return fail("Unsupported BMP header size " + std::to_string(hs));
  }
  // The whole declared header must be present before any of its fields is read. For a 56-byte
  // header, the alpha mask at 66..69 ends exactly at 14 + 56.
  if (d.size() < 14 + std::size_t{hs}) return fail("BMP header is truncated");
  if (hs == 12) {
    h.width = le16(d, 18);
    h.height = le16(d, 20);
    h.bit_count = le16(d, 24);
    h.palette_entry = 3;
    h.palette_offset = 14 + hs;
    return h;
  }
  // The cast through int32 lets a negative (top-down) height sign-extend into the 64-bit field.
  h.width = static_cast<std::int32_t>(le32(d, 18));
  h.height = static_cast<std::int32_t>(le32(d, 22));
  h.bit_count = le16(d, 28);
  h.compression = le32(d, 30);
  h.colors_used = le32(d, 46);
  std::size_t after = 14 + std::size_t{hs};
  if (hs >= 52) {
    // Headers of 52 bytes or more store the masks inside the header at offset 54, and the alpha
    // mask appears only from 56 bytes on.
    h.masks = {le32(d, 54), le32(d, 58), le32(d, 62), hs >= 56 ? le32(d, 66) : 0};
  } else if (h.compression == kBitFields || h.compression == kAlphaBitFields) {
    // An info header keeps its masks right after itself.
    const std::size_t count = h.compression == kAlphaBitFields ? 4 : 3;
    if (d.size() < after + 4 * count) return fail("BMP header is truncated");
    for (std::size_t i = 0; i < count; ++i) h.masks[i] = le32(d, after + 4 * i);
    after += 4 * count;
  }
  // The palette follows the header and any masks stored after it.
  h.palette_offset = after;
  return h;
}

struct Layout {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool top_down = false;
  bool alpha = false;
  std::array<Channel, 4> channels{};
  std::array<std::array<std::uint8_t, 3>, 256> palette{};
};

Result<Layout> check_header(const Header& h, Bytes d) {
  Layout l;
  // Width must be positive and height nonzero. Height may be negative (top-down) but no lower than
  // −0x7FFFFFFF.
  if (h.width <= 0 || h.height == 0 || h.height < -0x7FFFFFFFLL) return fail("Invalid BMP dimensions");
  l.width = static_cast<std::uint32_t>(h.width);
  l.height = static_cast<std::uint32_t>(h.height < 0 ? -h.height : h.height);
  l.top_down = h.height < 0;

  const std::uint16_t bits = h.bit_count;
  switch (h.compression) {
    case kRgb:
      if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        return fail("Unsupported BMP bit count " + std::to_string(bits));
      }
      break;
    case kRle8:
    case kRle4:
      // RLE requires the bit count that matches the compression and a bottom-up image.
      if (bits != (h.compression == kRle8 ? 8 : 4)) return fail("Invalid BMP bit count for RLE compression");
      if (l.top_down) return fail("Invalid top-down BMP with RLE compression");
      break;
    case kBitFields:
    case kAlphaBitFields:
      if (bits != 16 && bits != 32) return fail("Invalid BMP bit count for bit fields");
      break;
    default: return fail("Unsupported BMP compression " + std::to_string(h.compression));
  }

  std::array<std::uint32_t, 4> masks = h.masks;
  // Uncompressed 16-bit pixels are 5-5-5 and uncompressed 32-bit pixels are 8-8-8 with the top
  // byte ignored. Masks from the header count only with bit fields.
  if (h.compression == kRgb && bits == 16) masks = {0x7C00, 0x03E0, 0x001F, 0};
  if (h.compression == kRgb && bits == 32) masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0};
  // All four masks are checked; a zero alpha mask gives an empty channel and an image without
  // alpha.
  if (bits == 16 || bits == 32) {
    for (std::size_t i = 0; i < 4; ++i) {
      const auto channel = make_channel(masks[i]);
      if (!channel) return fail("Invalid BMP bit field mask");
      l.channels[i] = *channel;
    }
    l.alpha = masks[3] != 0;
  }

  if (bits <= 8) {
    // colors_used 0 means the full 1 << bits entries, and larger values are clamped to it. An
    // 8-bit file with colors_used 16 reads 16 entries.
    const std::size_t max_colors = std::size_t{1} << bits;
    std::size_t count = h.colors_used == 0 ? max_colors : std::min<std::size_t>(h.colors_used, max_colors);
    // Dividing the remaining bytes, instead of multiplying count by the entry size, keeps the
    // check from overflowing.
    if (h.palette_offset > d.size() || (d.size() - h.palette_offset) / h.palette_entry < count) {
      return fail("BMP palette is truncated");
    }
    // Indices past the stored palette read as black.
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t at = h.palette_offset + i * h.palette_entry;
      // Entries are stored blue-green-red and kept as RGB.
      l.palette[i] = {d[at + 2], d[at + 1], d[at]};
    }
  }
  return l;
}

// File row r lands in image row r when the image is top-down, and otherwise in row height−1−r.
// `stride` is the padded size of a file row.
void decode_rows(const Header& h, const Layout& l, Bytes d, std::size_t offset, std::size_t stride, Image& image) {
  std::uint8_t* const pixels = image.bytes().data();
  const std::size_t channels = image.channels();
  const std::uint16_t bits = h.bit_count;
  for (std::size_t r = 0; r < l.height; ++r) {
    const std::uint8_t* src = d.data() + offset + r * stride;
    const std::size_t y = l.top_down ? r : l.height - 1 - r;
    std::uint8_t* out = pixels + y * image.row_bytes();
    for (std::size_t x = 0; x < l.width; ++x, out += channels) {
      if (bits <= 8) {
        const std::size_t bit = x * bits;
        // Indices are packed from the most significant bits. For 4-bit x = 3, bit 12 is in byte 1
        // with shift 8−4−4 = 0, giving the low nibble. For 1-bit x = 0 the shift is 7.
        const unsigned index = (src[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
        // An index is at most 2^bits − 1 ≤ 255, so it always lies within the 256-entry palette.
        std::memcpy(out, l.palette[index].data(), 3);
      } else if (bits == 24) {
        const std::uint8_t* p = src + x * 3;
        out[0] = p[2];
        out[1] = p[1];
        out[2] = p[0];
      } else {
        const std::uint8_t* p = src + x * (bits / 8);
        // 16- and 32-bit pixels are read little-endian, then split by the channel masks.
        const std::uint32_t v = bits == 16 ? std::uint32_t{static_cast<std::uint16_t>(p[0] | (p[1] << 8))}
                                           : (std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) |
                                              (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24));
        for (std::size_t c = 0; c < 3; ++c) out[c] = l.channels[c].read(v);
        if (l.alpha) out[3] = l.channels[3].read(v);
      }
    }
  }
}

/// RLE8 and RLE4 runs; pixels the stream skips stay black.
Result<void> decode_rle(const Header& h, const Layout& l, Bytes d, std::size_t pos, Image& image) {
  const bool rle4 = h.compression == kRle4;
  std::uint8_t* const pixels = image.bytes().data();
  std::uint64_t x = 0;
  std::uint64_t y = 0;  // counted from the bottom row
  // Pixels outside the image are dropped but still advance x, so a run that overshoots a row does
  // not fail.
  auto put = [&](unsigned index) {
    if (x < l.width && y < l.height) {
      std::memcpy(pixels + (l.height - 1 - y) * image.row_bytes() + x * 3, l.palette[index].data(), 3);
    }
    ++x;
  };
  // Each pair is either a run (count > 0) or an escape. Escape value 0 ends a line, 1 ends the
  // bitmap, 2 is a delta, and 3 or more is a literal of that many pixels.
  while (y < l.height) {
    if (d.size() - pos < 2) return fail("BMP RLE data is truncated");
    const unsigned count = d[pos];
    const unsigned value = d[pos + 1];
    pos += 2;
    if (count > 0) {
      // RLE4 runs alternate the high and low nibble: count 5 with value 0x12 gives 1, 2, 1, 2, 1.
      for (unsigned i = 0; i < count; ++i) put(rle4 ? ((i & 1) ? value & 0x0F : value >> 4) : value);
    } else if (value == 0) {  // end of line
      x = 0;
      ++y;
    } else if (value == 1) {  // end of bitmap
      break;
    } else if (value == 2) {  // move right and up
      if (d.size() - pos < 2) return fail("BMP RLE data is truncated");
      x += d[pos];
      y += d[pos + 1];
      pos += 2;
    } else {  // literal pixels, padded to a 16-bit boundary
      // A literal of 5 RLE4 pixels takes 3 bytes, which are padded to 4.
      const std::size_t bytes = rle4 ? (value + 1) / 2 : value;
      const std::size_t padded = bytes + (bytes & 1);
      if (d.size() - pos < bytes) return fail("BMP RLE data is truncated");
      for (unsigned i = 0; i < value; ++i) {
        const std::uint8_t b = d[pos + (rle4 ? i / 2 : i)];
        put(rle4 ? ((i & 1) ? b & 0x0F : b >> 4) : b);
      }
      // The clamp lets the last literal end at the end of the data without its pad byte.
      pos += std::min(padded, d.size() - pos);
    }
  }
  return {};
}

}  // namespace

// Reads the header, derives the layout, checks the memory limit, then decodes either RLE or raw
// rows.
Result<Image> decode_bmp(Bytes data, std::uint64_t limit) {
  auto header = read_header(data);
  if (!header) return std::unexpected(header.error());
  const Header& h = *header;
  auto layout = check_header(h, data);
  if (!layout) return std::unexpected(layout.error());
  const Layout& l = *layout;

  // The result is Rgba8 only when an alpha mask is present; palette and RLE images always decode
  // to Rgb8.
  const PixelFormat format = l.alpha ? PixelFormat::Rgba8 : PixelFormat::Rgb8;
  if (!fits_memory_limit(l.width, l.height, bytes_per_pixel(format), limit)) {
    return std::unexpected(Error(std::string(kMemoryLimitExceeded)));
  }

  // The pixel data offset is read at byte 10, which read_header has already checked is in bounds.
  const std::size_t offset = le32(data, 10);
  if (offset >= data.size()) return fail("BMP pixel data is truncated");
  if (h.compression == kRle8 || h.compression == kRle4) {
    // The RLE image is built with the constructor rather than Image::uninitialized, since the
    // stream may skip pixels.
    Image image(l.width, l.height, format);
    auto decoded = decode_rle(h, l, data, offset, image);
    if (!decoded) return std::unexpected(decoded.error());
    return image;
  }

  // Rows are padded to 4 bytes: width 3 at 24 bits gives (72 + 31) / 32 × 4 = 12 bytes.
  const std::uint64_t stride = (std::uint64_t{l.width} * h.bit_count + 31) / 32 * 4;
  // Every row must fit after the offset. The check divides rather than multiplies, and the stride
  // is never zero because width and bit count are both positive.
  if (l.height > (data.size() - offset) / stride) return fail("BMP pixel data is truncated");
  Image image = Image::uninitialized(l.width, l.height, format);
  decode_rows(h, l, data, offset, static_cast<std::size_t>(stride), image);
  return image;
}

}  // namespace platform_v618::imaging::detail
