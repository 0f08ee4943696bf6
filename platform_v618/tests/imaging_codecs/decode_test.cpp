// Decoders: repository samples, PNG/BMP/TIFF/JPEG variants built in the test,
// the memory limit, unknown content and damaged files.
#include <gtest/gtest.h>

#include <tiffio.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "codec_fixtures.h"
#include "imaging/imaging.h"
#include "os/system.h"

// The fixture tables name only the fields that differ from the defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

using namespace codec_test;
using platform_v618::imaging::decode_image;
using platform_v618::imaging::encode_by_extension;
using platform_v618::imaging::encode_jpeg;
using platform_v618::imaging::kDecodeMemoryLimit;
using platform_v618::imaging::pixel_format_name;

// The list gives raw bytes. At most byte_size() bytes are copied, so a wrong-length list only
// fails the EXPECT_EQ.
Image make_image(std::uint32_t w, std::uint32_t h, PixelFormat format, std::vector<std::uint8_t> samples) {
  Image image(w, h, format);
  EXPECT_EQ(samples.size(), image.byte_size());
  std::memcpy(image.bytes().data(), samples.data(), std::min(samples.size(), image.byte_size()));
  return image;
}

// Samples are given as native 16-bit values, so expectations read as numbers rather than byte
// orders.
Image make_image16(std::uint32_t w, std::uint32_t h, PixelFormat format, std::vector<std::uint16_t> samples) {
  Image image(w, h, format);
  EXPECT_EQ(samples.size(), image.sample_count());
  std::copy_n(samples.begin(), std::min(samples.size(), image.sample_count()), image.samples<std::uint16_t>().begin());
  return image;
}

// Compares format names first so a mismatch prints readable names. Width and height are asserted
// before the full comparison, so a size mismatch stops the case there. A failed decode prints the
// decoder's message.
void expect_decodes_to(Bytes bytes, const Image& expected) {
  auto decoded = decode_image(std::move(bytes));
  ASSERT_TRUE(decoded.has_value()) << decoded.error().message;
  EXPECT_EQ(pixel_format_name(decoded->format()), pixel_format_name(expected.format()));
  ASSERT_EQ(decoded->width(), expected.width());
  ASSERT_EQ(decoded->height(), expected.height());
  EXPECT_TRUE(*decoded == expected);
}

std::string decode_error(Bytes bytes, std::uint64_t limit = kDecodeMemoryLimit) {
  auto decoded = decode_image(std::move(bytes), limit);
  // "<decoded>" marks success, so tests can EXPECT_EQ on the message alone. The limit defaults to
  // kDecodeMemoryLimit.
  return decoded.has_value() ? std::string("<decoded>") : decoded.error().message;
}

// ---- repository samples ----

TEST(DecodeSamples, GraceHopperJpegMatchesLibjpeg) {
  const Bytes file = read_file(sample_path("grace_hopper.jpg"));
  // An empty result means the sample file could not be read.
  ASSERT_FALSE(file.empty());
  // The reference: libjpeg's plain RGB output.
  jpeg_decompress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_decompress(&c);
  jpeg_mem_src(&c, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&c, TRUE);
  // The reference is libjpeg's own RGB output, so the decoder is expected to match it byte for
  // byte.
  c.out_color_space = JCS_RGB;
  jpeg_start_decompress(&c);
  Image expected(c.output_width, c.output_height, PixelFormat::Rgb8);
  while (c.output_scanline < c.output_height) {
    // Each scanline is read straight into its row of the expected image.
    JSAMPROW row = expected.bytes().data() + std::size_t{c.output_scanline} * expected.row_bytes();
    jpeg_read_scanlines(&c, &row, 1);
  }
  jpeg_finish_decompress(&c);
  jpeg_destroy_decompress(&c);

  // Checks the sample file itself, so a changed sample shows up here rather than as a pixel
  // mismatch.
  EXPECT_EQ(expected.width(), 512u);
  EXPECT_EQ(expected.height(), 600u);
  expect_decodes_to(file, expected);
}

TEST(DecodeSamples, PngSamplesMatchLibpngSimplifiedReader) {
  for (const char* name : {"astronaut.png", "chelsea.png", "coffee.png"}) {
    SCOPED_TRACE(name);
    const Bytes file = read_file(sample_path(name));
    // 33 bytes is the 8-byte signature plus the 25-byte IHDR chunk, the least a PNG can hold.
    ASSERT_GT(file.size(), 33u);
    png_image reference{};
    reference.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&reference, file.data(), file.size()));
    reference.format = PNG_FORMAT_RGB;
    Image expected(reference.width, reference.height, PixelFormat::Rgb8);
    // A row stride of 0 asks libpng for tightly packed rows, matching Image's layout.
    ASSERT_TRUE(png_image_finish_read(&reference, nullptr, expected.bytes().data(), 0, nullptr));
    expect_decodes_to(file, expected);
  }
}

// ---- PNG ----

struct PngCase {
  const char* name;
  PngSpec spec;
  Image expected;
};

std::vector<PngCase> png_cases() {
  std::vector<PngCase> cases;
  // Three entries, so indices 0 to 2 are valid.
  const std::vector<png_color> palette = {{10, 20, 30}, {200, 100, 0}, {1, 2, 3}};
  {
    PngSpec s{.width = 3, .height = 1, .bit_depth = 8, .color_type = PNG_COLOR_TYPE_PALETTE, .palette = palette};
    // Indices 2, 0, 1 pick the third, first and second colours.
    s.rows = {{2, 0, 1}};
    cases.push_back({"palette", s, make_image(3, 1, PixelFormat::Rgb8, {1, 2, 3, 10, 20, 30, 200, 100, 0})});
  }
  {
    PngSpec s{.width = 3, .height = 1, .bit_depth = 8, .color_type = PNG_COLOR_TYPE_PALETTE, .palette = palette};
    // The tRNS list is shorter than the palette: entry 2 gets alpha 255, and the output becomes
    // Rgba8 because tRNS is present.
    s.trns_alpha = {0, 128};
    s.rows = {{0, 1, 2}};
    cases.push_back(
        {"palette+tRNS", s, make_image(3, 1, PixelFormat::Rgba8, {10, 20, 30, 0, 200, 100, 0, 128, 1, 2, 3, 255})});
  }
  {
    // Four 2-bit indices in one byte: 2, 1, 0, 1.
    PngSpec s{.width = 4, .height = 1, .bit_depth = 2, .color_type = PNG_COLOR_TYPE_PALETTE, .palette = palette};
    s.rows = {{0b10'01'00'01}};
    cases.push_back({"palette 2-bit", s,
                     make_image(4, 1, PixelFormat::Rgb8, {1, 2, 3, 200, 100, 0, 10, 20, 30, 200, 100, 0})});
  }
  {
    // Bits are read most significant first. The first row, 1011000001, gives 255, 0, 255, 255, 0,
    // 0, 0, 0, 0, 255; bits past the tenth pixel are padding.
    PngSpec s{.width = 10, .height = 2, .bit_depth = 1, .color_type = PNG_COLOR_TYPE_GRAY};
    s.rows = {{0b10110000, 0b01000000}, {0b01001111, 0b11000000}};
    cases.push_back({"grey 1-bit", s,
                     make_image(10, 2, PixelFormat::L8,
                                {255, 0, 255, 255, 0, 0, 0, 0, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255})});
  }
  {
    PngSpec s{.width = 4, .height = 1, .bit_depth = 2, .color_type = PNG_COLOR_TYPE_GRAY};
    // 2-bit grey scales by 255/3 = 85: the values 0 to 3 become 0, 85, 170, 255.
    s.rows = {{0b00'01'10'11}};
    cases.push_back({"grey 2-bit", s, make_image(4, 1, PixelFormat::L8, {0, 85, 170, 255})});
  }
  {
    PngSpec s{.width = 3, .height = 1, .bit_depth = 4, .color_type = PNG_COLOR_TYPE_GRAY};
    // 4-bit grey scales by 17: nibbles 0, F and 7 give 0, 255 and 119. The last low nibble is
    // padding.
    s.rows = {{0x0F, 0x70}};
    cases.push_back({"grey 4-bit", s, make_image(3, 1, PixelFormat::L8, {0, 255, 7 * 17})});
  }
  {
    PngSpec s{.width = 3, .height = 1, .bit_depth = 8, .color_type = PNG_COLOR_TYPE_GRAY};
    s.has_trns_color = true;
    s.trns_color.gray = 50;
    // Only an exact match with the key, 50, becomes transparent; 51 and 49 stay opaque.
    s.rows = {{50, 51, 49}};
    cases.push_back({"grey+tRNS", s, make_image(3, 1, PixelFormat::La8, {50, 0, 51, 255, 49, 255})});
  }
  {
    PngSpec s{.width = 2, .height = 1, .bit_depth = 8, .color_type = PNG_COLOR_TYPE_RGB};
    s.has_trns_color = true;
    s.trns_color.red = 1;
    s.trns_color.green = 2;
    s.trns_color.blue = 3;
    // The second pixel differs from the key only in blue and stays opaque.
    s.rows = {{1, 2, 3, 1, 2, 4}};
    cases.push_back({"rgb+tRNS", s, make_image(2, 1, PixelFormat::Rgba8, {1, 2, 3, 0, 1, 2, 4, 255})});
  }
  {
    PngSpec s{.width = 2, .height = 1, .bit_depth = 16, .color_type = PNG_COLOR_TYPE_GRAY};
    // The file stores 16-bit samples big-endian; the decoded image holds their values.
    s.rows = {{0x12, 0x34, 0xFF, 0x01}};
    cases.push_back({"grey 16-bit", s, make_image16(2, 1, PixelFormat::L16, {0x1234, 0xFF01})});
  }
  {
    PngSpec s{.width = 2, .height = 1, .bit_depth = 16, .color_type = PNG_COLOR_TYPE_GRAY};
    s.has_trns_color = true;
    s.trns_color.gray = 0x1234;
    // The key is compared on all 16 bits: 0x1234 gets alpha 0, and 0xFF01 gets 0xFFFF.
    s.rows = {{0x12, 0x34, 0xFF, 0x01}};
    cases.push_back({"grey 16-bit+tRNS", s, make_image16(2, 1, PixelFormat::La16, {0x1234, 0, 0xFF01, 0xFFFF})});
  }
  {
    PngSpec s{.width = 1, .height = 2, .bit_depth = 16, .color_type = PNG_COLOR_TYPE_GRAY_ALPHA};
    s.rows = {{0xAB, 0xCD, 0x00, 0x01}, {0x00, 0x02, 0x80, 0x00}};
    cases.push_back({"grey+alpha 16-bit", s, make_image16(1, 2, PixelFormat::La16, {0xABCD, 0x0001, 0x0002, 0x8000})});
  }
  {
    PngSpec s{.width = 1, .height = 1, .bit_depth = 16, .color_type = PNG_COLOR_TYPE_RGB_ALPHA};
    s.rows = {{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}};
    cases.push_back({"rgba 16-bit", s, make_image16(1, 1, PixelFormat::Rgba16, {0x0102, 0x0304, 0x0506, 0x0708})});
  }
  {
    // Adam7 needs a few rows and columns to use all its passes.
    PngSpec s{.width = 9, .height = 9, .bit_depth = 8, .color_type = PNG_COLOR_TYPE_RGB, .interlaced = true};
    // The 243 byte values y * 27 + i are all distinct, so any pixel the Adam7 passes put in the
    // wrong place changes the result.
    std::vector<std::uint8_t> all;
    for (int y = 0; y < 9; ++y) {
      Bytes row;
      for (int i = 0; i < 27; ++i) row.push_back(static_cast<std::uint8_t>(y * 27 + i));
      all.insert(all.end(), row.begin(), row.end());
      s.rows.push_back(row);
    }
    cases.push_back({"interlaced", s, make_image(9, 9, PixelFormat::Rgb8, all)});
  }
  return cases;
}

TEST(DecodePng, ColourTypesBitDepthsAndTransparency) {
  for (const auto& c : png_cases()) {
    SCOPED_TRACE(c.name);
    expect_decodes_to(write_png(c.spec), c.expected);
  }
}

TEST(DecodePng, DamagedHeaderGivesLibpngMessage) {
  PngSpec s{.width = 2, .height = 2, .bit_depth = 8, .color_type = PNG_COLOR_TYPE_GRAY};
  s.rows = {{1, 2}, {3, 4}};
  Bytes png = write_png(s);
  // 8 signature bytes, a 4-byte length, a 4-byte type and 13 data bytes put IHDR's CRC at offset
  // 29. Flipping it must surface libpng's own message.
  png[29] ^= 0xFF;  // IHDR's CRC
  EXPECT_EQ(decode_error(png), "IHDR: CRC error");
}

// ---- BMP ----

struct BmpSpec {
  // 12 selects the core header. 40 is the info header; 108 and 124 are the V4 and V5 headers.
  std::uint32_t header_size = 40;
  std::int32_t width = 1;
  // A negative height marks rows stored top-down.
  std::int32_t height = 1;
  std::uint16_t bit_count = 24;
  std::uint32_t compression = 0;
  // For the info header the masks follow it; for larger headers they sit inside it.
  std::vector<std::uint32_t> masks;  // in the header (V2+) or after it (info)
  std::vector<std::array<std::uint8_t, 3>> palette;  // RGB
  Bytes pixels;  // rows in file order, padded
};

Bytes build_bmp(const BmpSpec& s) {
  Bytes b = {'B', 'M'};
  // The core header uses 16-bit width and height and 3-byte palette entries; every other header
  // uses 4-byte entries.
  const bool core = s.header_size == 12;
  const std::size_t entry = core ? 3 : 4;
  const std::size_t masks_after = s.header_size == 40 ? s.masks.size() * 4 : 0;
  // The pixel offset is the 14-byte file header, the info header, any masks after it, and the
  // palette.
  const std::uint32_t offset =
      static_cast<std::uint32_t>(14 + s.header_size + masks_after + s.palette.size() * entry);
  // Total file size, two reserved 16-bit fields as one zero, then the pixel offset.
  put32le(b, static_cast<std::uint32_t>(offset + s.pixels.size()));
  put32le(b, 0);
  put32le(b, offset);
  put32le(b, s.header_size);
  if (core) {
    put16le(b, static_cast<std::uint32_t>(s.width));
    put16le(b, static_cast<std::uint32_t>(s.height));
    put16le(b, 1);
    put16le(b, s.bit_count);
  } else {
    put32le(b, static_cast<std::uint32_t>(s.width));
    put32le(b, static_cast<std::uint32_t>(s.height));
    put16le(b, 1);
    put16le(b, s.bit_count);
    put32le(b, s.compression);
    put32le(b, static_cast<std::uint32_t>(s.pixels.size()));
    // 2835 pixels per metre is about 72 dots per inch.
    put32le(b, 2835);
    put32le(b, 2835);
    // The colours-used field equals the palette length, so the decoder reads exactly these
    // entries.
    put32le(b, static_cast<std::uint32_t>(s.palette.size()));
    put32le(b, 0);
    const std::size_t header_end = 14 + s.header_size;
    if (s.header_size == 40) {
      for (std::uint32_t m : s.masks) put32le(b, m);
    } else {
      for (std::uint32_t m : s.masks) put32le(b, m);
      // V4 and V5 masks start right after the first 40 header bytes; the rest of the header is
      // zero-filled up to its declared size.
      b.resize(header_end, 0);
    }
  }
  for (const auto& c : s.palette) {
    // Palette entries are stored blue first, with a reserved byte except in core files.
    b.insert(b.end(), {c[2], c[1], c[0]});
    if (!core) b.push_back(0);
  }
  // The bytes written so far must end exactly at the offset the header declares.
  EXPECT_EQ(b.size(), offset);
  b.insert(b.end(), s.pixels.begin(), s.pixels.end());
  return b;
}

/// An n-bit field scaled to 8 bits, rounded.
std::uint8_t scale_field(unsigned v, unsigned bits) {
  const unsigned max = (1u << bits) - 1;
  return static_cast<std::uint8_t>((v * 255 + max / 2) / max);
}

TEST(DecodeBmp, Variants) {
  const std::vector<std::array<std::uint8_t, 3>> two = {{{0, 0, 0}}, {{250, 128, 5}}};
  const std::vector<std::array<std::uint8_t, 3>> sixteen = [] {
    std::vector<std::array<std::uint8_t, 3>> p;
    // Entry i is (16i, i, 7), so an index can be read back from its colour.
    for (int i = 0; i < 16; ++i) p.push_back({static_cast<std::uint8_t>(i * 16), static_cast<std::uint8_t>(i), 7});
    return p;
  }();
  const std::uint8_t k = 250, g = 128, b5 = 5;
  struct Case {
    const char* name;
    BmpSpec spec;
    Image expected;
  };
  // 0x8410, with red 16, green 32 and blue 16.
  const std::uint16_t mid565 = (16 << 11) | (32 << 5) | 16;
  // Rows are padded to four bytes and, with a positive height, stored bottom row first; 24- and
  // 32-bit pixels are stored blue first. The 16-bit default is 5-5-5: bytes 1F 7C read as 0x7C1F,
  // which is red 31, green 0 and blue 31. Without an alpha mask the fourth byte of a 32-bit pixel
  // is dropped and the output is Rgb8. In RLE8 the zero after the three-byte literal pads it to an
  // even length.
  std::vector<Case> cases = {
      {"1-bit bottom-up",
       {.width = 3, .height = 2, .bit_count = 1, .palette = two, .pixels = {0b01000000, 0, 0, 0, 0b10100000, 0, 0, 0}},
       make_image(3, 2, PixelFormat::Rgb8, {k, g, b5, 0, 0, 0, k, g, b5, 0, 0, 0, k, g, b5, 0, 0, 0})},
      {"4-bit",
       {.width = 3, .height = 1, .bit_count = 4, .palette = sixteen, .pixels = {0x1F, 0x20, 0, 0}},
       make_image(3, 1, PixelFormat::Rgb8, {16, 1, 7, 240, 15, 7, 32, 2, 7})},
      {"8-bit top-down",
       {.width = 2, .height = -2, .bit_count = 8, .palette = sixteen, .pixels = {3, 4, 0, 0, 5, 15, 0, 0}},
       make_image(2, 2, PixelFormat::Rgb8, {48, 3, 7, 64, 4, 7, 80, 5, 7, 240, 15, 7})},
      {"16-bit 565 bit fields",
       {.width = 3,
        .height = 1,
        .bit_count = 16,
        .compression = 3,
        .masks = {0xF800, 0x07E0, 0x001F},
        .pixels = {0x1F, 0xF8, 0xE0, 0x07, static_cast<std::uint8_t>(mid565), static_cast<std::uint8_t>(mid565 >> 8), 0,
                   0}},
       make_image(3, 1, PixelFormat::Rgb8,
                  {255, 0, 255, 0, 255, 0, scale_field(16, 5), scale_field(32, 6), scale_field(16, 5)})},
      {"16-bit 555 default",
       {.width = 1, .height = 1, .bit_count = 16, .pixels = {0x1F, 0x7C, 0, 0}},  // r 31, g 0, b 31... no: 0x7C1F
       make_image(1, 1, PixelFormat::Rgb8, {255, 0, 255})},
      {"24-bit bottom-up",
       {.width = 1, .height = 2, .bit_count = 24, .pixels = {1, 2, 3, 0, 4, 5, 6, 0}},
       make_image(1, 2, PixelFormat::Rgb8, {6, 5, 4, 3, 2, 1})},
      {"24-bit top-down",
       {.width = 1, .height = -2, .bit_count = 24, .pixels = {1, 2, 3, 0, 4, 5, 6, 0}},
       make_image(1, 2, PixelFormat::Rgb8, {3, 2, 1, 6, 5, 4})},
      {"32-bit without alpha mask",
       {.width = 2, .height = 1, .bit_count = 32, .pixels = {1, 2, 3, 0, 4, 5, 6, 99}},
       make_image(2, 1, PixelFormat::Rgb8, {3, 2, 1, 6, 5, 4})},
      {"32-bit V4 with alpha mask",
       {.header_size = 108,
        .width = 2,
        .height = 1,
        .bit_count = 32,
        .compression = 3,
        .masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000},
        .pixels = {1, 2, 3, 0, 4, 5, 6, 99}},
       make_image(2, 1, PixelFormat::Rgba8, {3, 2, 1, 0, 6, 5, 4, 99})},
      {"32-bit V5 with alpha mask, other channel order",
       {.header_size = 124,
        .width = 1,
        .height = 1,
        .bit_count = 32,
        .compression = 3,
        .masks = {0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000},
        .pixels = {1, 2, 3, 4}},
       make_image(1, 1, PixelFormat::Rgba8, {1, 2, 3, 4})},
      {"32-bit info header bit fields",
       {.width = 1,
        .height = 1,
        .bit_count = 32,
        .compression = 3,
        .masks = {0xFF000000, 0x00FF0000, 0x0000FF00},
        .pixels = {9, 1, 2, 3}},
       make_image(1, 1, PixelFormat::Rgb8, {3, 2, 1})},
      {"core header 24-bit",
       {.header_size = 12, .width = 1, .height = 1, .bit_count = 24, .pixels = {1, 2, 3, 0}},
       make_image(1, 1, PixelFormat::Rgb8, {3, 2, 1})},
      {"core header 1-bit",
       {.header_size = 12, .width = 2, .height = 1, .bit_count = 1, .palette = two, .pixels = {0b01000000, 0, 0, 0}},
       make_image(2, 1, PixelFormat::Rgb8, {0, 0, 0, k, g, b5})},
      // RLE8, 4x3: bottom row a run of three 1s and a literal (0, 1, 1) whose last two fall past the
      // row's end; end of line; a delta of (+1, +1) to the top row's second pixel; a run of two 1s;
      // end of bitmap. Untouched pixels stay black.
      {"RLE8",
       {.width = 4,
        .height = 3,
        .bit_count = 8,
        .compression = 1,
        .palette = two,
        .pixels = {3, 1, 0, 3, 0, 1, 1, 0, 0, 0, 0, 2, 1, 1, 2, 1, 0, 1}},
       make_image(4, 3, PixelFormat::Rgb8,
                  {0, 0, 0, k, g, b5, k, g, b5, 0, 0, 0,  // top row
                   0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,    // row 1
                   k, g, b5, k, g, b5, k, g, b5, 0, 0, 0})},
      // RLE4, 5x1: a run of 3 alternating 1,0; a literal of 2 nibbles (0, 1).
      {"RLE4",
       {.width = 5, .height = 1, .bit_count = 4, .compression = 2, .palette = two, .pixels = {3, 0x10, 0, 3, 0x01, 0x00, 0, 0, 0, 1}},
       make_image(5, 1, PixelFormat::Rgb8, {k, g, b5, 0, 0, 0, k, g, b5, 0, 0, 0, k, g, b5})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expect_decodes_to(build_bmp(c.spec), c.expected);
  }
}

// Each message must match the decoder's text exactly.
TEST(DecodeBmp, DamagedFilesGiveMessages) {
  struct Case {
    const char* name;
    BmpSpec spec;
    std::function<void(Bytes&)> damage;
    const char* message;
  };
  // b[14] is the low byte of the header-size field, just after the 14-byte file header. 0xF00F has
  // non-contiguous bits. "RLE without end" runs out after one run without an end-of-bitmap code.
  // Thirty bytes end inside the 40-byte info header.
  const std::vector<Case> cases = {
      {"bit count 2", {.bit_count = 2, .pixels = {0, 0, 0, 0}}, {}, "Unsupported BMP bit count 2"},
      {"compression 4", {.bit_count = 24, .compression = 4, .pixels = {0, 0, 0, 0}}, {}, "Unsupported BMP compression 4"},
      {"zero width", {.width = 0, .pixels = {}}, {}, "Invalid BMP dimensions"},
      {"header size 64", {.header_size = 40, .pixels = {0, 0, 0, 0}}, [](Bytes& b) { b[14] = 64; }, "Unsupported BMP header size 64"},
      {"split mask", {.bit_count = 16, .compression = 3, .masks = {0xF00F, 0x0F00, 0x00F0}, .pixels = {0, 0, 0, 0}}, {},
       "Invalid BMP bit field mask"},
      {"rows missing", {.width = 2, .height = 2, .pixels = {1, 2, 3, 4, 5, 6, 0, 0}}, [](Bytes& b) { b.pop_back(); },
       "BMP pixel data is truncated"},
      {"RLE without end", {.width = 4, .height = 2, .bit_count = 8, .compression = 1, .palette = {{{1, 1, 1}}}, .pixels = {4, 0, 0, 0}},
       {}, "BMP RLE data is truncated"},
      {"header cut", {.pixels = {0, 0, 0, 0}}, [](Bytes& b) { b.resize(30); }, "BMP header is truncated"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bytes = build_bmp(c.spec);
    // Damage is applied after building, so the header still declares the sizes as built.
    if (c.damage) c.damage(bytes);
    EXPECT_EQ(decode_error(bytes), c.message);
  }
}

// ---- TIFF ----

struct TiffSpec {
  std::uint32_t width = 2;
  std::uint32_t height = 2;
  std::uint16_t samples = 3;
  std::uint16_t bits = 8;
  std::uint16_t sample_format = SAMPLEFORMAT_UINT;
  std::uint16_t photometric = PHOTOMETRIC_RGB;
  bool separate = false;
  bool big_endian = false;
  // The tile side must be a multiple of 16 in TIFF.
  std::uint32_t tile = 0;  // tile side, 0 for strips
  std::uint16_t compression = COMPRESSION_NONE;
  // Three consecutive 16-bit tables (red, green, blue), each of 2^bits entries.
  std::vector<std::uint16_t> colormap;  // 3 x 2^bits for palette images
};

/// Writes a TIFF with libtiff to a scratch file from interleaved native samples.
Bytes write_tiff(const TiffSpec& s, const void* samples) {
  // Test processes run side by side: one scratch file per process.
  const std::string path = ::testing::TempDir() + "/codecs_fixture_" + std::to_string(platform_v618::os::process_id()) + ".tif";
  // libtiff's mode letters select the byte order: "b" for big-endian, "l" for little-endian.
  TIFF* t = TIFFOpen(path.c_str(), s.big_endian ? "wb" : "wl");
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, s.width);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, s.height);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, s.bits);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, s.samples);
  TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, s.sample_format);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, s.photometric);
  TIFFSetField(t, TIFFTAG_COMPRESSION, s.compression);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, s.separate ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
  // A fourth sample, or a second sample after grey, is declared as unassociated alpha.
  if (s.samples == 4 || (s.samples == 2 && s.photometric == PHOTOMETRIC_MINISBLACK)) {
    const std::uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
    TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, extra);
  }
  if (!s.colormap.empty()) {
    const std::size_t n = s.colormap.size() / 3;
    // The three tables are passed as pointers into the single colormap vector.
    TIFFSetField(t, TIFFTAG_COLORMAP, s.colormap.data(), s.colormap.data() + n, s.colormap.data() + 2 * n);
  }
  // Only whole-byte sample sizes are handled.
  const std::size_t sample_bytes = s.bits / 8;
  const auto* in = static_cast<const std::uint8_t*>(samples);
  // Separate planes hold one sample per pixel, one plane per sample; contiguous data is a single
  // plane holding every sample.
  const std::size_t planes = s.separate ? s.samples : 1;
  const std::size_t per_pixel = s.separate ? 1 : s.samples;
  // Copies one block from the interleaved input. In separate mode it takes only sample plane.
  // Positions outside the image stay zero, for tiles that cross the right or bottom edge.
  auto block = [&](std::uint32_t x0, std::uint32_t y0, std::uint32_t w, std::uint32_t h, std::size_t plane) {
    // One block of w x h pixels, out-of-image pixels zero.
    Bytes out(std::size_t{w} * h * per_pixel * sample_bytes, 0);
    for (std::uint32_t y = 0; y < h && y0 + y < s.height; ++y) {
      for (std::uint32_t x = 0; x < w && x0 + x < s.width; ++x) {
        const std::size_t src = ((std::size_t{y0 + y} * s.width) + x0 + x) * s.samples;
        for (std::size_t c = 0; c < per_pixel; ++c) {
          std::memcpy(&out[((std::size_t{y} * w + x) * per_pixel + c) * sample_bytes],
                      in + (src + (s.separate ? plane : c)) * sample_bytes, sample_bytes);
        }
      }
    }
    return out;
  };
  if (s.tile) {
    TIFFSetField(t, TIFFTAG_TILEWIDTH, s.tile);
    TIFFSetField(t, TIFFTAG_TILELENGTH, s.tile);
    for (std::size_t p = 0; p < planes; ++p)
      for (std::uint32_t y = 0; y < s.height; y += s.tile)
        for (std::uint32_t x = 0; x < s.width; x += s.tile) {
          Bytes tile = block(x, y, s.tile, s.tile, p);
          TIFFWriteTile(t, tile.data(), x, y, 0, static_cast<std::uint16_t>(p));
        }
  } else {
    // One row per strip, so each scanline is written as its own strip.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 1);
    for (std::size_t p = 0; p < planes; ++p)
      for (std::uint32_t y = 0; y < s.height; ++y) {
        Bytes row = block(0, y, s.width, 1, p);
        TIFFWriteScanline(t, row.data(), y, static_cast<std::uint16_t>(p));
      }
  }
  // The scratch file is read back only after TIFFClose has finished it, then removed.
  TIFFClose(t);
  Bytes bytes = read_file(path);
  std::filesystem::remove(path);
  return bytes;
}

Image float_image(std::uint32_t w, std::uint32_t h, PixelFormat format) {
  Image image(w, h, format);
  auto f = image.samples<float>();
  // Multiples of 1/8 are exact in float, so round-tripping compares exactly; the first two samples
  // are negative.
  for (std::size_t i = 0; i < f.size(); ++i) f[i] = static_cast<float>(i) * 0.125f - 0.25f;  // below 0 too
  return image;
}

TEST(DecodeTiff, FloatAndSixteenBitLayouts) {
  struct Case {
    const char* name;
    TiffSpec spec;
    Image image;
  };
  // 20x17 with 16-pixel tiles needs 2 x 2 tiles, and 33x18 needs 3 x 2, so edge tiles are partly
  // outside the image. The big-endian LZW case requires the decoder to swap samples to native
  // order.
  const Case cases[] = {
      {"float RGB strips", {.width = 3, .height = 2, .bits = 32, .sample_format = SAMPLEFORMAT_IEEEFP},
       float_image(3, 2, PixelFormat::Rgb32F)},
      {"float RGBA separate planes, tiled",
       {.width = 20, .height = 17, .samples = 4, .bits = 32, .sample_format = SAMPLEFORMAT_IEEEFP, .separate = true, .tile = 16},
       float_image(20, 17, PixelFormat::Rgba32F)},
      {"16-bit RGB big-endian, LZW", {.width = 5, .height = 3, .bits = 16, .big_endian = true, .compression = COMPRESSION_LZW},
       pattern(5, 3, PixelFormat::Rgb16)},
      {"16-bit grey+alpha", {.width = 4, .height = 3, .samples = 2, .bits = 16, .photometric = PHOTOMETRIC_MINISBLACK},
       pattern(4, 3, PixelFormat::La16)},
      {"8-bit RGBA separate planes", {.width = 3, .height = 3, .samples = 4, .separate = true},
       pattern(3, 3, PixelFormat::Rgba8)},
      {"8-bit grey tiled", {.width = 33, .height = 18, .samples = 1, .photometric = PHOTOMETRIC_MINISBLACK, .tile = 16},
       pattern(33, 18, PixelFormat::L8)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The same image buffer is both the input samples and the expected result.
    expect_decodes_to(write_tiff(c.spec, c.image.bytes().data()), c.image);
  }
}

TEST(DecodeTiff, PaletteImagesGoThroughTheRgbaReader) {
  TiffSpec spec{.width = 2, .height = 1, .samples = 1, .photometric = PHOTOMETRIC_PALETTE};
  // An 8-bit palette needs 256 entries per channel; all other entries are black.
  spec.colormap.assign(3 * 256, 0);
  // Entry 1: red 0xFFFF, green 0x8080, blue 0x0101; colormaps are 16-bit.
  spec.colormap[1] = 0xFFFF;
  spec.colormap[256 + 1] = 0x8080;
  spec.colormap[512 + 1] = 0x0101;
  const std::uint8_t indices[] = {1, 0};
  // 16-bit colormap entries narrow to 8 bits: 0x8080 gives 128 and 0x0101 gives 1. The output is
  // Rgba8 with alpha 255.
  expect_decodes_to(write_tiff(spec, indices), make_image(2, 1, PixelFormat::Rgba8, {255, 128, 1, 255, 0, 0, 0, 255}));
}

// ---- JPEG ----

TEST(DecodeJpeg, CmykAndAdobeInvertedCmykBecomeRgb) {
  const std::uint8_t c = 200, m = 100, y = 30, k = 180;
  struct Case {
    const char* name;
    bool adobe;
    std::array<int, 3> rgb;
  };
  // Adobe files store 255 - ink; the others store the ink.
  auto mul = [](int a, int b) { return (a * b + 127) / 255; };
  // Adobe: R = c x k / 255 = (36000 + 127) / 255, so 141. Plain: R = (255 - c)(255 - k) / 255 = 55
  // x 75 / 255, so 16.
  const Case cases[] = {
      {"Adobe", true, {mul(c, k), mul(m, k), mul(y, k)}},
      {"plain", false, {mul(255 - c, 255 - k), mul(255 - m, 255 - k), mul(255 - y, 255 - k)}},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.name);
    JpegSpec spec;
    spec.adobe_marker = t.adobe;
    spec.pixel = {c, m, y, k};
    auto decoded = decode_image(write_uniform_jpeg(spec));
    ASSERT_TRUE(decoded.has_value()) << decoded.error().message;
    ASSERT_EQ(decoded->format(), PixelFormat::Rgb8);
    ASSERT_EQ(decoded->width(), 16u);
    auto s = decoded->samples<std::uint8_t>();
    // A tolerance of 3 allows for JPEG loss even at quality 100 on a flat colour.
    for (std::size_t i = 0; i < s.size(); ++i) EXPECT_NEAR(s[i], t.rgb[i % 3], 3) << i;
  }
}

TEST(DecodeJpeg, ProgressiveCoefficientBuffersCountAgainstTheLimit) {
  JpegSpec spec;
  spec.width = 64;
  spec.height = 64;
  spec.components = 3;
  spec.color_space = JCS_RGB;
  spec.progressive = true;
  spec.pixel = {40, 90, 200};
  const Bytes jpeg = write_uniform_jpeg(spec);
  auto decoded = decode_image(jpeg);
  ASSERT_TRUE(decoded.has_value()) << decoded.error().message;
  EXPECT_EQ(decoded->format(), PixelFormat::Rgb8);
  // Only the first pixel is checked against the written colour.
  for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(decoded->samples<std::uint8_t>()[i], spec.pixel[i], 3);
  // The output alone fits, libjpeg's whole-image coefficients on top do not.
  EXPECT_EQ(decode_error(jpeg, 64 * 64 * 3), "Memory limit exceeded");
}

// ---- limits, unknown content, damaged files ----

/// Small real files of each format, 7x5 Rgb8 (the JPEG too: 105 output bytes).
std::vector<std::pair<const char*, Bytes>> small_files() {
  const Image image = pattern(7, 5, PixelFormat::Rgb8);
  // The encoders' results are dereferenced directly, so every encode must succeed for the tests to
  // run.
  return {{"jpeg", *encode_jpeg(image, 90)},
          {"png", *encode_by_extension(image, "png")},
          {"webp", *encode_by_extension(image, "webp")},
          {"bmp", *encode_by_extension(image, "bmp")},
          {"tiff", *encode_by_extension(image, "tiff")}};
}

TEST(DecodeLimits, LimitIsTheImageBufferSize) {
  for (const auto& [name, file] : small_files()) {
    SCOPED_TRACE(name);
    // A limit equal to the 105-byte output decodes, and one byte less fails, for every format.
    EXPECT_TRUE(decode_image(file, 7 * 5 * 3).has_value()) << decode_error(file, 7 * 5 * 3);
    EXPECT_EQ(decode_error(file, 7 * 5 * 3 - 1), "Memory limit exceeded");
  }
}

Bytes png_header_only(std::uint32_t w, std::uint32_t h) {
  // The PNG signature followed by IHDR alone, with no IDAT: 33 bytes.
  Bytes b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes ihdr;
  put32be(ihdr, w);
  put32be(ihdr, h);
  // Bit depth 8 and colour type 2 (RGB), then compression, filter and interlace 0.
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
  put_png_chunk(b, "IHDR", ihdr);
  return b;
}

Bytes tiff_header_only(std::uint32_t w, std::uint32_t h) {
  // A little-endian TIFF header whose first directory starts at offset 8.
  Bytes b = {'I', 'I', 42, 0};
  put32le(b, 8);
  struct Entry {
    std::uint16_t tag, type;
    std::uint32_t value;
  };
  // Tags 256 and 257 are width and height, 258 bits per sample, 259 compression, 262 photometric
  // RGB, 273 strip offset, 277 samples per pixel, 278 rows per strip and 279 strip byte count.
  // Types 3 and 4 are SHORT and LONG.
  const Entry entries[] = {{256, 4, w}, {257, 4, h}, {258, 3, 8}, {259, 3, 1}, {262, 3, 2},
                           {273, 4, 8}, {277, 3, 3}, {278, 4, h}, {279, 4, 0xFFFFFFF0}};
  put16le(b, static_cast<std::uint32_t>(std::size(entries)));
  for (const auto& e : entries) {
    put16le(b, e.tag);
    put16le(b, e.type);
    // Each entry has count 1, so its value fits in the entry itself.
    put32le(b, 1);
    put32le(b, e.value);
  }
  // A next-directory offset of 0 ends the chain.
  put32le(b, 0);
  return b;
}

TEST(DecodeLimits, HugeDimensionsFailFromTheHeader) {
  const auto files = small_files();
  // The APP0 segment takes bytes 2 to 19; SOF0's marker, length and precision byte follow, so the
  // big-endian height starts at 25 and the width at 27.
  Bytes jpeg = files[0].second;  // SOF0 follows APP0: height at 25, width at 27
  jpeg[25] = 0xEA, jpeg[26] = 0x60, jpeg[27] = 0xEA, jpeg[28] = 0x60;  // 60000 x 60000
  Bytes webp = files[2].second;  // VP8L: 14-bit width-1, height-1, alpha bit
  const std::uint32_t vp8l = 16383u | (16383u << 14) | (1u << 28);
  // Bytes 0 to 19 are the RIFF header, the VP8L chunk type and its size, and byte 20 is the VP8L
  // signature, so the packed size and alpha field starts at 21.
  for (int i = 0; i < 4; ++i) webp[21 + i] = static_cast<std::uint8_t>(vp8l >> (8 * i));
  // The header declares 100000 x 100000 but no pixels follow, so the limit must be checked before
  // any data is read.
  BmpSpec bmp{.width = 100000, .height = 100000, .bit_count = 24};

  const std::pair<const char*, Bytes> cases[] = {
      {"jpeg", jpeg},
      {"png", png_header_only(100000, 100000)},
      {"webp", webp},
      {"bmp", build_bmp(bmp)},
      {"tiff", tiff_header_only(100000, 100000)},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(decode_error(bytes), "Memory limit exceeded");
  }
  // Nothing follows IHDR, so the PNG failure has to come from the header.
  EXPECT_EQ(png_header_only(100000, 100000).size(), 33u);
}

TEST(DecodeLimits, ContentWithoutSignatureIsNoImage) {
  // Empty input, text, a cut PNG signature, a bare JPEG start marker, a RIFF file of type WAVE,
  // and a TIFF header one byte short.
  const Bytes cases[] = {{}, Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}, {0x89, 'P', 'N'},
                         {0xFF, 0xD8}, Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, {'I', 'I', 42}};
  for (const auto& bytes : cases) {
    EXPECT_EQ(decode_error(bytes), "The image format could not be determined");
  }
}

TEST(DecodeDamaged, TruncatedFilesFail) {
  const Image image = pattern(64, 48, PixelFormat::Rgb8);
  const std::pair<const char*, Bytes> files[] = {
      {"jpeg", *encode_jpeg(image, 90)},
      {"png", *encode_by_extension(image, "png")},
      {"webp", *encode_by_extension(image, "webp")},
      {"bmp", *encode_by_extension(image, "bmp")},
      {"tiff", *encode_by_extension(image, "tiff")},
  };
  for (const auto& [name, file] : files) {
    // Cuts at a half, three quarters, 40 and 12 bytes. Each must fail with a non-empty message.
    for (std::size_t keep : {file.size() / 2, file.size() * 3 / 4, std::size_t{40}, std::size_t{12}}) {
      SCOPED_TRACE(std::string(name) + " cut to " + std::to_string(keep));
      const std::string message = decode_error(Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(keep)));
      EXPECT_NE(message, "<decoded>");
      EXPECT_FALSE(message.empty());
      // Only JPEG cuts longer than 1000 bytes are held to libjpeg's premature-end message.
      if (std::string(name) == "jpeg" && keep > 1000) {
        EXPECT_EQ(message, "Premature end of JPEG file");
      }
    }
  }
}

}  // namespace
