// Writes a small seed corpus for decode_fuzz: one tiny file per format and
// variant. Usage: make_decode_seeds DIR
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <tiffio.h>

#include "imaging/imaging.h"

using namespace platform_v618::imaging;

namespace {

// Fills a w×h image of the given format with bytes from a fixed formula, so every run writes
// identical seeds; each byte wraps to 8 bits, e.g. byte 8 is 8*37 + 8/7 = 297, stored as 41.
Image pattern(std::uint32_t w, std::uint32_t h, PixelFormat format) {
  Image image(w, h, format);
  auto bytes = image.bytes();
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 37 + i / 7);
  // Float formats are refilled sample by sample with (i % 11) / 10, so every sample is a finite
  // value from 0 to 1 rather than whatever float the byte pattern would form.
  if (format == PixelFormat::Rgb32F || format == PixelFormat::Rgba32F) {
    auto f = image.samples<float>();
    for (std::size_t i = 0; i < f.size(); ++i) f[i] = static_cast<float>(i % 11) / 10.0f;
  }
  return image;
}

void save(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  // The stream is a temporary, so the file is flushed and closed when this statement ends.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

// Encodes a 9x7 four-component CMYK JPEG in memory with libjpeg; `progressive` switches on
// libjpeg's simple multi-scan script. The encode_jpeg seeds in main are made only from L8 and Rgb8
// images.
std::vector<std::uint8_t> cmyk_jpeg(bool progressive) {
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // libjpeg allocates the output buffer and sets `out` and `size` when compression finishes; the
  // buffer is copied into a vector and then released with free.
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = 9;
  c.image_height = 7;
  c.input_components = 4;
  c.in_color_space = JCS_CMYK;
  // jpeg_set_defaults reads in_color_space and input_components, so it must come after they are
  // set.
  jpeg_set_defaults(&c);
  if (progressive) jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  std::vector<std::uint8_t> row(9 * 4);
  for (std::size_t i = 0; i < row.size(); ++i) row[i] = static_cast<std::uint8_t>(i * 29);
  // libjpeg advances next_scanline once per row written, so the same 36-byte row is fed seven
  // times.
  while (c.next_scanline < c.image_height) {
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::vector<std::uint8_t> bytes(out, out + size);
  free(out);
  return bytes;
}

// Writes a 16x16 three-channel 32-bit float TIFF with libtiff: uncompressed strips of interleaved
// samples, or, when `tiled`, LZW tiles with each channel stored in its own plane.
void float_tiff(const std::string& path, bool tiled) {
  TIFF* t = TIFFOpen(path.c_str(), "w");
  const std::uint32_t w = 16, h = 16;
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 32);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, tiled ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_COMPRESSION, tiled ? COMPRESSION_LZW : COMPRESSION_NONE);
  // Used only for strips: 16 pixels × 3 samples = 48 floats per scanline.
  std::vector<float> row(w * 3, 0.25f);
  if (tiled) {
    TIFFSetField(t, TIFFTAG_TILEWIDTH, 16);
    TIFFSetField(t, TIFFTAG_TILELENGTH, 16);
    // With separate planes a tile holds one channel, 16*16 floats; the last argument of
    // TIFFWriteTile selects plane 0, 1 or 2.
    std::vector<float> tile(16 * 16, 0.5f);
    for (std::uint16_t s = 0; s < 3; ++s) TIFFWriteTile(t, tile.data(), 0, 0, 0, s);
  } else {
    for (std::uint32_t y = 0; y < h; ++y) TIFFWriteScanline(t, row.data(), y, 0);
  }
  TIFFClose(t);
}

}  // namespace

// Exits with 2 on wrong usage; DIR must already exist, since only files are written into it.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  const PixelFormat all[] = {PixelFormat::L8,  PixelFormat::La8,  PixelFormat::Rgb8,  PixelFormat::Rgba8,
                             PixelFormat::L16, PixelFormat::La16, PixelFormat::Rgb16, PixelFormat::Rgba16};
  for (const char* ext : {"png", "webp", "bmp", "tiff"}) {
    for (PixelFormat format : all) {
      // Every format is tried with every encoder; a combination the encoder refuses gives no value
      // and so no file.
      auto bytes = encode_by_extension(pattern(7, 5, format), ext);
      if (bytes) save(dir + "/" + std::string(pixel_format_name(format)) + "." + ext, *bytes);
    }
  }
  for (PixelFormat format : {PixelFormat::L8, PixelFormat::Rgb8}) {
    // The result is dereferenced without a check, so encode_jpeg must succeed for both formats at
    // quality 80.
    save(dir + "/" + std::string(pixel_format_name(format)) + ".jpg", *encode_jpeg(pattern(17, 9, format), 80));
  }
  save(dir + "/cmyk.jpg", cmyk_jpeg(false));
  save(dir + "/cmyk_progressive.jpg", cmyk_jpeg(true));
  float_tiff(dir + "/float_strips.tif", false);
  float_tiff(dir + "/float_tiles_separate.tif", true);
  // RLE8: a run, a literal, a delta, end of line, end of bitmap (4x3, 2 colours).
  std::vector<std::uint8_t> rle = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 62, 0, 0, 0, 40, 0, 0, 0, 4, 0, 0, 0, 3, 0,
                                   0, 0, 1, 0, 8, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0,
                                   0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 0, 2, 1, 0, 3, 0, 1, 0, 0,
                                   0, 2, 1, 1, 0, 0, 4, 0, 0, 1};
  // Saved byte for byte, so the BMP reader meets an RLE8 stream that none of the encoders above
  // writes.
  save(dir + "/rle8.bmp", rle);
  return 0;
}
