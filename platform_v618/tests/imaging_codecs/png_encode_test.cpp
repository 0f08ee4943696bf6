// The parallel PNG encoder: exact round trips through libpng and our decoder
// for every format, filter and strip cut, one valid zlib stream across the
// strips, and output that does not depend on the number of threads.
#include <gtest/gtest.h>
#include <zlib.h>

#include <bit>
#include <cstring>
#include <string>

#include "codec_fixtures.h"
#include "imaging/detail/fast_paths.h"
#include "imaging/detail/png_encode.h"
#include "imaging/imaging.h"

namespace {

using namespace codec_test;
using platform_v618::imaging::bytes_per_sample;
using platform_v618::imaging::channel_count;
using platform_v618::imaging::decode_image;
using platform_v618::imaging::encode_by_extension;
using platform_v618::imaging::pixel_format_name;
using platform_v618::imaging::detail::encode_png;
using platform_v618::imaging::detail::PngFilter;
using platform_v618::imaging::detail::PngSettings;
using platform_v618::imaging::detail::set_thread_count;

constexpr PixelFormat kPngFormats[] = {PixelFormat::L8,  PixelFormat::La8,  PixelFormat::Rgb8,  PixelFormat::Rgba8,
                                       PixelFormat::L16, PixelFormat::La16, PixelFormat::Rgb16, PixelFormat::Rgba16};

/// Sets the encoder's thread count for one scope; several threads even on a
/// machine with one core.
struct Threads {
  explicit Threads(unsigned n) { set_thread_count(n); }
  ~Threads() { set_thread_count(0); }
};

/// A small random tile repeated: long matches that reach back across strip
/// boundaries, so a wrong preset window would decode to other bytes.
Image tiled(std::uint32_t w, std::uint32_t h, PixelFormat format) {
  const Image tile = pattern(5, 3, format);
  Image image(w, h, format);
  const std::size_t bpp = platform_v618::imaging::bytes_per_pixel(format);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      std::memcpy(image.bytes().data() + (std::size_t{y} * w + x) * bpp,
                  tile.bytes().data() + (std::size_t{y % 3} * 5 + x % 5) * bpp, bpp);
    }
  }
  return image;
}

struct Chunk {
  std::string type;
  Bytes data;
};

/// The file's chunks after the signature; a CRC that does not match fails the test.
std::vector<Chunk> chunks_of(const Bytes& png) {
  std::vector<Chunk> chunks;
  EXPECT_EQ(Bytes(png.begin(), png.begin() + 8), (Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}));
  std::size_t pos = 8;
  auto be32 = [&](std::size_t at) {
    return (std::uint32_t{png[at]} << 24) | (std::uint32_t{png[at + 1]} << 16) | (std::uint32_t{png[at + 2]} << 8) |
           png[at + 3];
  };
  while (pos + 12 <= png.size()) {
    const std::uint32_t n = be32(pos);
    if (pos + 12 + n > png.size()) break;
    chunks.push_back({std::string(png.begin() + pos + 4, png.begin() + pos + 8),
                      Bytes(png.begin() + pos + 8, png.begin() + pos + 8 + n)});
    EXPECT_EQ(be32(pos + 8 + n), crc32(png.data() + pos + 4, n + 4)) << chunks.back().type;
    pos += 12 + n;
  }
  EXPECT_EQ(pos, png.size()) << "bytes after the last whole chunk";
  return chunks;
}

/// Inflates the joined IDAT data with zlib, which checks the Adler-32;
/// fails the test unless it is exactly one complete stream.
Bytes inflate_idat(const std::vector<Chunk>& chunks) {
  Bytes stream;
  for (const auto& c : chunks) {
    if (c.type == "IDAT") stream.insert(stream.end(), c.data.begin(), c.data.end());
  }
  Bytes out(1 << 16);
  z_stream z{};
  EXPECT_EQ(inflateInit(&z), Z_OK);
  z.next_in = stream.data();
  z.avail_in = static_cast<uInt>(stream.size());
  std::size_t used = 0;
  int r = Z_OK;
  while (r == Z_OK) {
    if (used == out.size()) out.resize(out.size() * 2);
    z.next_out = out.data() + used;
    z.avail_out = static_cast<uInt>(out.size() - used);
    r = inflate(&z, Z_NO_FLUSH);
    used = out.size() - z.avail_out;
  }
  EXPECT_EQ(r, Z_STREAM_END) << (z.msg ? z.msg : "");
  EXPECT_EQ(z.avail_in, 0u) << "data after the end of the zlib stream";
  inflateEnd(&z);
  out.resize(used);
  return out;
}

/// Decodes with libpng itself, samples in native order, checking every CRC
/// and the stream's Adler-32 as libpng does by default.
Image read_with_libpng(const Bytes& png, PixelFormat format, std::uint32_t w, std::uint32_t h) {
  struct Reader {
    const Bytes* data;
    std::size_t pos = 8;
  } reader{&png};
  png_structp p = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(p);
  Image image(w, h, format);
  if (setjmp(png_jmpbuf(p))) {
    png_destroy_read_struct(&p, &info, nullptr);
    ADD_FAILURE() << "libpng refused the file";
    return Image();
  }
  png_set_read_fn(p, &reader, [](png_structp s, png_bytep out, png_size_t n) {
    auto* r = static_cast<Reader*>(png_get_io_ptr(s));
    if (r->pos + n > r->data->size()) png_error(s, "short");
    std::memcpy(out, r->data->data() + r->pos, n);
    r->pos += n;
  });
  png_set_sig_bytes(p, 8);
  png_read_info(p, info);
  EXPECT_EQ(png_get_image_width(p, info), w);
  EXPECT_EQ(png_get_image_height(p, info), h);
  EXPECT_EQ(png_get_bit_depth(p, info), static_cast<int>(bytes_per_sample(format) * 8));
  EXPECT_EQ(png_get_channels(p, info), static_cast<int>(channel_count(format)));
  if (bytes_per_sample(format) == 2 && std::endian::native == std::endian::little) png_set_swap(p);
  for (std::uint32_t y = 0; y < h; ++y) png_read_row(p, image.bytes().data() + std::size_t{y} * image.row_bytes(), nullptr);
  png_read_end(p, nullptr);
  png_destroy_read_struct(&p, &info, nullptr);
  return image;
}

/// Both decoders give `image` back, and the IDAT data is one zlib stream
/// that inflates to one filter byte and the row for each row.
void expect_round_trip(const Image& image, const Bytes& png) {
  const auto chunks = chunks_of(png);
  ASSERT_GE(chunks.size(), 3u);
  EXPECT_EQ(chunks.front().type, "IHDR");
  EXPECT_EQ(chunks.back().type, "IEND");
  for (std::size_t i = 1; i + 1 < chunks.size(); ++i) EXPECT_EQ(chunks[i].type, "IDAT");
  EXPECT_EQ(inflate_idat(chunks).size(), std::size_t{image.height()} * (image.row_bytes() + 1));

  EXPECT_TRUE(read_with_libpng(png, image.format(), image.width(), image.height()) == image) << "libpng";
  auto decoded = decode_image(Bytes(png));
  ASSERT_TRUE(decoded.has_value()) << decoded.error().message;
  EXPECT_EQ(pixel_format_name(decoded->format()), pixel_format_name(image.format()));
  EXPECT_TRUE(*decoded == image) << "our decoder";
}

TEST(PngEncoder, EveryFormatFilterAndStripCutGivesThePixelsBack) {
  // One row, one column, a single pixel, odd sizes; strips of one row, of a
  // few rows, and one strip bigger than the image.
  const std::pair<std::uint32_t, std::uint32_t> sizes[] = {{1, 1}, {53, 1}, {1, 37}, {97, 61}, {30, 17}};
  const std::size_t strip_bytes[] = {1, 700, std::size_t{1} << 20};
  const PngFilter filters[] = {PngFilter::none, PngFilter::sub,   PngFilter::up,
                               PngFilter::average, PngFilter::paeth, PngFilter::adaptive};
  const Threads threads(3);
  for (PixelFormat format : kPngFormats) {
    for (const auto& [w, h] : sizes) {
      for (const Image& image : {pattern(w, h, format), tiled(w, h, format)}) {
        for (std::size_t strip : strip_bytes) {
          for (PngFilter filter : filters) {
            SCOPED_TRACE(std::string(pixel_format_name(format)) + " " + std::to_string(w) + "x" + std::to_string(h) +
                         " strip " + std::to_string(strip) + " filter " + std::to_string(static_cast<int>(filter)));
            PngSettings settings;
            settings.filter = filter;
            settings.strip_bytes = strip;
            const auto png = encode_png(image, settings);
            ASSERT_TRUE(png.has_value()) << png.error().message;
            expect_round_trip(image, *png);
          }
        }
      }
    }
  }
}

TEST(PngEncoder, LevelsAndStrategiesGiveThePixelsBack) {
  const Image image = tiled(41, 23, PixelFormat::Rgba8);
  for (int level : {0, 1, 2, 5, 6, 9}) {
    for (int strategy : {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_RLE, Z_HUFFMAN_ONLY}) {
      SCOPED_TRACE("level " + std::to_string(level) + " strategy " + std::to_string(strategy));
      PngSettings settings;
      settings.level = level;
      settings.strategy = strategy;
      settings.strip_bytes = 500;
      const auto png = encode_png(image, settings);
      ASSERT_TRUE(png.has_value()) << png.error().message;
      expect_round_trip(image, *png);
    }
  }
}

TEST(PngEncoder, HeaderAndChunksAreThoseOfOnePlainPng) {
  const Image image = pattern(30, 20, PixelFormat::Rgb16);
  PngSettings settings;
  settings.strip_bytes = 400;  // two rows of 181 bytes a strip: ten strips
  const auto png = encode_png(image, settings);
  ASSERT_TRUE(png.has_value());
  const auto chunks = chunks_of(*png);
  ASSERT_EQ(chunks.size(), 12u);
  EXPECT_EQ(chunks[0].data, (Bytes{0, 0, 0, 30, 0, 0, 0, 20, 16, 2, 0, 0, 0}));
  const Bytes& first = chunks[1].data;
  EXPECT_EQ(first[0], 0x78);  // deflate, 32 KiB window
  EXPECT_EQ((first[0] * 256 + first[1]) % 31, 0);
  EXPECT_EQ(first[1] & 0x20, 0) << "no preset dictionary";
  EXPECT_TRUE(chunks[11].data.empty());
}

TEST(PngEncoder, OutputDoesNotDependOnTheThreadCount) {
  const Image image = tiled(301, 211, PixelFormat::Rgba8);
  for (std::size_t strip : {std::size_t{1}, std::size_t{5000}, std::size_t{1} << 20}) {
    SCOPED_TRACE(strip);
    PngSettings settings;
    settings.strip_bytes = strip;
    Bytes one;
    {
      const Threads threads(1);
      one = *encode_png(image, settings);
    }
    for (unsigned n : {2u, 5u, 16u}) {
      const Threads threads(n);
      EXPECT_EQ(*encode_png(image, settings), one) << n << " threads";
    }
  }
}

TEST(PngEncoder, DefaultSettingsCutALargeImageIntoStrips) {
  // 700 x 400 RGBA is 1.1 MB of rows: more than one strip by default.
  const Image image = tiled(700, 400, PixelFormat::Rgba8);
  const Threads threads(4);
  const auto png = encode_by_extension(image, "png");
  ASSERT_TRUE(png.has_value());
  EXPECT_GT(chunks_of(*png).size(), 3u);
  expect_round_trip(image, *png);
}

TEST(PngEncoder, SidesBeyondLibpngsLimitAreRefusedWithItsText) {
  struct Case {
    std::uint32_t w, h;
    bool ok;
  };
  for (const Case& c : {Case{1'000'000, 1, true}, Case{1'000'001, 1, false}, Case{1, 1'000'001, false},
                        Case{0, 5, false}, Case{5, 0, false}}) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    const auto png = encode_by_extension(Image(c.w, c.h, PixelFormat::L8), "png");
    ASSERT_EQ(png.has_value(), c.ok);
    if (!c.ok) {
      EXPECT_EQ(png.error().message, "Invalid IHDR data");
    }
  }
}

}  // namespace
