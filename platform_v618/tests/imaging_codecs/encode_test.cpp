// Encoders: what each takes and refuses, lossless round trips, the JPEG
// stream layout and quality clamping.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "codec_fixtures.h"
#include "imaging/imaging.h"

namespace {

using namespace codec_test;
using platform_v618::Result;
using platform_v618::imaging::decode_image;
using platform_v618::imaging::encode_by_extension;
using platform_v618::imaging::encode_jpeg;
using platform_v618::imaging::pixel_format_name;

struct EncoderCase {
  const char* name;
  std::set<PixelFormat> accepted;
  std::string (*refusal)(std::string_view format);
};

// Sends "jpg" to encode_jpeg at quality 90, because encode_by_extension refuses "jpg" as an
// unknown extension (see the extension test below). Every other name goes through the extension
// lookup unchanged.
Result<Bytes> encode_with(const char* name, const Image& image) {
  if (std::string(name) == "jpg") return encode_jpeg(image, 90);
  return encode_by_extension(image, name);
}

// Builds the refusal text shared by most encoders. For example, codec "Png" and format name F give
// "The encoder or decoder for Png does not support the color type `F`", with the name in
// backquotes.
std::string in_backquotes(const char* codec, std::string_view format) {
  return std::string("The encoder or decoder for ") + codec + " does not support the color type `" +
         std::string(format) + "`";
}

// Per-encoder accepted formats: a format in kAllFormats that a row does not list must be refused
// with that row's message. TIFF takes no La8 or La16, while WebP and BMP take only the 8-bit
// formats.
const EncoderCase kEncoders[] = {
    {"jpg", {PixelFormat::L8, PixelFormat::Rgb8}, [](std::string_view f) { return in_backquotes("Jpeg", f); }},
    {"png",
     {PixelFormat::L8, PixelFormat::La8, PixelFormat::Rgb8, PixelFormat::Rgba8, PixelFormat::L16, PixelFormat::La16,
      PixelFormat::Rgb16, PixelFormat::Rgba16},
     [](std::string_view f) { return in_backquotes("Png", f); }},
    {"webp",
     {PixelFormat::L8, PixelFormat::La8, PixelFormat::Rgb8, PixelFormat::Rgba8},
     [](std::string_view f) { return in_backquotes("WebP", f); }},
    {"bmp",
     {PixelFormat::L8, PixelFormat::La8, PixelFormat::Rgb8, PixelFormat::Rgba8},
     [](std::string_view f) {
       // BMP alone words its refusal differently: the format has no backquotes, and the four
       // supported types are listed after two spaces.
       return "Unsupported color type " + std::string(f) + ".  Supported types: RGB(8), RGBA(8), Gray(8), GrayA(8).";
     }},
    {"tiff",
     {PixelFormat::L8, PixelFormat::Rgb8, PixelFormat::Rgba8, PixelFormat::L16, PixelFormat::Rgb16,
      PixelFormat::Rgba16},
     [](std::string_view f) { return in_backquotes("Tiff", f); }},
};

TEST(Encoders, TakeTheirFormatsAndRefuseTheRestWithTheirMessage) {
  for (const auto& encoder : kEncoders) {
    for (PixelFormat format : kAllFormats) {
      SCOPED_TRACE(std::string(encoder.name) + " " + std::string(pixel_format_name(format)));
      const auto encoded = encode_with(encoder.name, pattern(5, 3, format));
      // Accepted formats must give non-empty bytes. Refused ones must fail with exactly the row's
      // message and an empty causes list, so that no inner error is chained.
      if (encoder.accepted.contains(format)) {
        ASSERT_TRUE(encoded.has_value()) << encoded.error().message;
        EXPECT_FALSE(encoded->empty());
      } else {
        ASSERT_FALSE(encoded.has_value());
        EXPECT_EQ(encoded.error().message, encoder.refusal(pixel_format_name(format)));
        EXPECT_TRUE(encoded.error().causes.empty());
      }
    }
  }
}

TEST(Encoders, EmptyImagesAreErrorsNotFiles) {
  for (const auto& encoder : kEncoders) {
    // Zero width, zero height and both together must each fail, for jpg as well. Only a non-empty
    // message is required, not its wording.
    for (const auto& [w, h] : {std::pair<std::uint32_t, std::uint32_t>{0, 0}, {0, 3}, {3, 0}}) {
      SCOPED_TRACE(std::string(encoder.name) + " " + std::to_string(w) + "x" + std::to_string(h));
      const auto encoded = encode_with(encoder.name, Image(w, h, PixelFormat::Rgb8));
      ASSERT_FALSE(encoded.has_value());
      EXPECT_FALSE(encoded.error().message.empty());
    }
  }
}

/// What decoding a lossless file of `format` gives back.
Image expected_after(const char* name, const Image& image) {
  // WebP and BMP give L8 and La8 back in the form grey_to_rgb produces. Every other encoder and
  // format is expected to return the image unchanged.
  const std::string n = name;
  const bool grey = image.format() == PixelFormat::L8 || image.format() == PixelFormat::La8;
  if ((n == "webp" || n == "bmp") && grey) return grey_to_rgb(image);
  return image;
}

TEST(Encoders, LosslessFormatsGiveThePixelsBack) {
  // Odd sizes exercise BMP row padding and partial TIFF strips.
  const std::pair<std::uint32_t, std::uint32_t> sizes[] = {{1, 1}, {7, 5}, {33, 17}};
  for (const auto& encoder : kEncoders) {
    // JPEG is lossy, so exact equality cannot hold; RoundTripStaysClose checks it against a
    // tolerance instead.
    if (std::string(encoder.name) == "jpg") continue;
    for (PixelFormat format : encoder.accepted) {
      for (const auto& [w, h] : sizes) {
        SCOPED_TRACE(std::string(encoder.name) + " " + std::string(pixel_format_name(format)) + " " +
                     std::to_string(w) + "x" + std::to_string(h));
        const Image image = pattern(w, h, format);
        auto encoded = encode_by_extension(image, encoder.name);
        ASSERT_TRUE(encoded.has_value()) << encoded.error().message;
        auto decoded = decode_image(std::move(*encoded));
        ASSERT_TRUE(decoded.has_value()) << decoded.error().message;
        const Image expected = expected_after(encoder.name, image);
        // Comparing format names first makes a format mismatch print readable names, not just a
        // failed pixel comparison.
        EXPECT_EQ(pixel_format_name(decoded->format()), pixel_format_name(expected.format()));
        EXPECT_TRUE(*decoded == expected);
      }
    }
  }
}

TEST(Encoders, WebPKeepsTheColourOfTransparentPixels) {
  // A cut-out: a transparent band whose colours differ, beside opaque and
  // partly transparent pixels; libwebp would flatten the band without `exact`.
  Image image = pattern(64, 48, PixelFormat::Rgba8);
  auto s = image.samples<std::uint8_t>();
  for (std::size_t p = 0; p < image.pixel_count(); ++p) {
    const std::size_t x = p % 64;
    // Alpha by column: x below 40 is fully transparent, 40 to 49 ramps as x*5 (x=45 gives 225),
    // and 50 and up is opaque. The colour samples keep the pattern's values, so exact equality
    // also covers the transparent band.
    s[4 * p + 3] = x < 40 ? 0 : x < 50 ? static_cast<std::uint8_t>(x * 5) : 255;
  }
  auto webp = encode_by_extension(image, "webp");
  ASSERT_TRUE(webp.has_value()) << webp.error().message;
  auto decoded = decode_image(std::move(*webp));
  ASSERT_TRUE(decoded.has_value()) << decoded.error().message;
  EXPECT_TRUE(*decoded == image);
}

TEST(Encoders, ExtensionIgnoresAsciiCaseAndUnknownOnesAreRefused) {
  const Image image = pattern(4, 4, PixelFormat::Rgb8);
  // Matching ignores ASCII case, and both "tif" and "tiff" select TIFF.
  for (const char* ext : {"PNG", "WebP", "Bmp", "TIF", "tIfF"}) {
    SCOPED_TRACE(ext);
    EXPECT_TRUE(encode_by_extension(image, ext).has_value());
  }
  // No trimming, no leading dot and no prefix matching; "jpg" is refused here even though
  // encode_jpeg exists.
  for (const char* ext : {"", "gif", "jpg", "png ", ".png", "pn"}) {
    SCOPED_TRACE(ext);
    const auto encoded = encode_by_extension(image, ext);
    ASSERT_FALSE(encoded.has_value());
    EXPECT_EQ(encoded.error().message, "The image format could not be determined");
  }
}

TEST(Encoders, BmpLayoutPerFormat) {
  struct Case {
    PixelFormat format;
    std::uint16_t bit_count;
    std::uint32_t header_size;
    std::uint32_t compression;
  };
  // Grey and RGB use the 40-byte header with compression 0. Both alpha formats are written as
  // 32-bit pixels with the 108-byte header and compression 3, which carries channel masks.
  const Case cases[] = {{PixelFormat::L8, 8, 40, 0},
                        {PixelFormat::Rgb8, 24, 40, 0},
                        {PixelFormat::La8, 32, 108, 3},
                        {PixelFormat::Rgba8, 32, 108, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(pixel_format_name(c.format)));
    const auto bmp = encode_by_extension(pattern(3, 2, c.format), "bmp");
    ASSERT_TRUE(bmp.has_value());
    const Bytes& b = *bmp;
    // Reads a little-endian 32-bit field. BMP stores the file size at 2, the pixel data offset at
    // 10, the header size at 14, the bit count at 28 and compression at 30.
    auto u32 = [&](std::size_t at) { return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t{b[at + 3]} << 24); };
    EXPECT_EQ(u32(2), b.size());
    EXPECT_EQ(u32(14), c.header_size);
    EXPECT_EQ(b[28] | (b[29] << 8), c.bit_count);
    EXPECT_EQ(u32(30), c.compression);
    if (c.compression == 3) {
      // The four masks follow the 40-byte fields in this order: red, green, blue, alpha.
      EXPECT_EQ(u32(54), 0x00FF0000u);
      EXPECT_EQ(u32(58), 0x0000FF00u);
      EXPECT_EQ(u32(62), 0x000000FFu);
      EXPECT_EQ(u32(66), 0xFF000000u);
    }
    // Each row is padded to a multiple of 4 bytes. For width 3: 8-bit rows take (24+31)/32*4 = 4
    // bytes, and 24- or 32-bit rows take 12. The pixel data offset plus two rows must end exactly
    // at the file size.
    const std::uint32_t stride = (3 * c.bit_count + 31) / 32 * 4;
    EXPECT_EQ(u32(10) + 2 * stride, b.size());
  }
}

/// Marker bytes of the segments before the entropy-coded data, SOS included.
std::vector<std::uint8_t> header_markers(const Bytes& jpeg) {
  // Starts with the SOI marker byte. Each segment is FF, a marker byte, then a big-endian length
  // that counts itself but not the marker, so the next segment begins 2 + length bytes on. The
  // walk stops at SOS because entropy-coded data follows it, with no length to skip.
  std::vector<std::uint8_t> markers = {jpeg[1]};
  std::size_t pos = 2;
  while (pos + 4 <= jpeg.size()) {
    const std::uint8_t marker = jpeg[pos + 1];
    markers.push_back(marker);
    if (marker == 0xDA) break;
    pos += 2 + ((std::size_t{jpeg[pos + 2]} << 8) | jpeg[pos + 3]);
  }
  return markers;
}

/// Table ids of the DQT segments, in stream order.
std::vector<int> dqt_ids(const Bytes& jpeg) {
  std::vector<int> ids;
  std::size_t pos = 2;
  while (pos + 4 <= jpeg.size() && jpeg[pos + 1] != 0xDA) {
    // The first payload byte of a DQT segment holds the table id in its low nibble. Only the first
    // table in each segment is recorded.
    if (jpeg[pos + 1] == 0xDB) ids.push_back(jpeg[pos + 4] & 0x0F);
    pos += 2 + ((std::size_t{jpeg[pos + 2]} << 8) | jpeg[pos + 3]);
  }
  return ids;
}

TEST(EncodeJpeg, SegmentsStandInTheOrderTheMetadataWriterNeeds) {
  struct Case {
    PixelFormat format;
    std::vector<std::uint8_t> markers;
    std::vector<int> tables;
  };
  // SOF0 must come before the quantisation tables. Grey uses one DQT (id 0) and two DHTs; RGB uses
  // two DQTs (ids 0 and 1) and four DHTs.
  const Case cases[] = {
      {PixelFormat::L8, {0xD8, 0xE0, 0xC0, 0xDB, 0xC4, 0xC4, 0xDA}, {0}},
      {PixelFormat::Rgb8, {0xD8, 0xE0, 0xC0, 0xDB, 0xDB, 0xC4, 0xC4, 0xC4, 0xC4, 0xDA}, {0, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(pixel_format_name(c.format)));
    const Image image = pattern(19, 11, c.format);
    auto jpeg = encode_jpeg(image, 75);
    ASSERT_TRUE(jpeg.has_value()) << jpeg.error().message;
    EXPECT_EQ(header_markers(*jpeg), c.markers);
    EXPECT_EQ(dqt_ids(*jpeg), c.tables);
    const Bytes& b = *jpeg;
    // Bytes 6 to 10 follow SOI, the APP0 marker and its length, and must be the identifier "JFIF"
    // with its terminating zero.
    EXPECT_EQ(std::string(b.begin() + 6, b.begin() + 11), std::string("JFIF\0", 5));
    ASSERT_GE(b.size(), 4u);
    // The stream must end with the EOI marker FF D9.
    EXPECT_EQ(b[b.size() - 2], 0xFF);
    EXPECT_EQ(b[b.size() - 1], 0xD9);

    auto decoded = decode_image(std::move(*jpeg));
    ASSERT_TRUE(decoded.has_value()) << decoded.error().message;
    EXPECT_EQ(decoded->width(), 19u);
    EXPECT_EQ(decoded->height(), 11u);
    EXPECT_EQ(decoded->format(), c.format);
  }
}

/// A smooth image JPEG keeps close to.
Image gradient(std::uint32_t w, std::uint32_t h, PixelFormat format) {
  Image image(w, h, format);
  auto s = image.samples<std::uint8_t>();
  const std::size_t c = image.channels();
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      for (std::size_t k = 0; k < c; ++k) {
        // Samples never wrap. At 64x48 the largest is x=63, y=47, k=2: (189+94+80)/2+40 = 221.
        // Neighbouring pixels differ by one or two levels, and each channel is offset by 20 from
        // the previous one.
        s[(std::size_t{y} * w + x) * c + k] = static_cast<std::uint8_t>((x * 3 + y * 2 + k * 40) / 2 + 40);
      }
    }
  }
  return image;
}

TEST(EncodeJpeg, RoundTripStaysClose) {
  for (PixelFormat format : {PixelFormat::L8, PixelFormat::Rgb8}) {
    SCOPED_TRACE(std::string(pixel_format_name(format)));
    const Image image = gradient(64, 48, format);
    auto jpeg = encode_jpeg(image, 95);
    ASSERT_TRUE(jpeg.has_value());
    auto decoded = decode_image(std::move(*jpeg));
    ASSERT_TRUE(decoded.has_value()) << decoded.error().message;
    ASSERT_EQ(decoded->format(), format);
    ASSERT_EQ(decoded->width(), 64u);
    ASSERT_EQ(decoded->height(), 48u);
    double total = 0;
    int worst = 0;
    auto a = image.samples<std::uint8_t>();
    auto b = decoded->samples<std::uint8_t>();
    for (std::size_t i = 0; i < a.size(); ++i) {
      const int d = std::abs(int{a[i]} - int{b[i]});
      total += d;
      worst = std::max(worst, d);
    }
    // At quality 95, the mean absolute error must stay under 2 levels and no single sample may be
    // off by 24 or more.
    EXPECT_LT(total / static_cast<double>(a.size()), 2.0);
    EXPECT_LT(worst, 24);
  }
}

TEST(EncodeJpeg, QualityIsClampedToOneToHundred) {
  const Image image = gradient(32, 32, PixelFormat::Rgb8);
  // Byte-identical output shows quality is clamped to 1..100 before encoding. The inequality
  // checks prove quality really changes the stream, so these equalities are not vacuous.
  EXPECT_EQ(*encode_jpeg(image, 0), *encode_jpeg(image, 1));
  EXPECT_EQ(*encode_jpeg(image, 255), *encode_jpeg(image, 100));
  EXPECT_EQ(*encode_jpeg(image, 101), *encode_jpeg(image, 100));
  EXPECT_NE(*encode_jpeg(image, 1), *encode_jpeg(image, 50));
  EXPECT_NE(*encode_jpeg(image, 99), *encode_jpeg(image, 100));
}

TEST(EncodeJpeg, LibjpegErrorsComeBackAsMessages) {
  // JPEG cannot hold more than 65500 pixels a side; libjpeg says so.
  const Image wide(70000, 1, PixelFormat::L8);
  const auto jpeg = encode_jpeg(wide, 90);
  ASSERT_FALSE(jpeg.has_value());
  EXPECT_EQ(jpeg.error().message, "Maximum supported image dimension is 65500 pixels");
}

}  // namespace
