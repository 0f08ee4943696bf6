// TIFF encoding with libtiff into memory: grey, RGB, RGBA at 8 or 16 bits,
// uncompressed, one image.
#include <algorithm>
#include <limits>
#include <vector>

#include "imaging/detail/codec_tiff.h"
#include "os/memory.h"

namespace platform_v618::imaging::detail {

Encoded encode_tiff(const Image& image) {
  const PixelFormat format = image.format();
  const std::size_t channels = image.channels();
  const std::size_t sample = bytes_per_sample(format);
  if (channels == 2 || sample == 4) return std::unexpected(unsupported_color_type("Tiff", format));

  // libtiff would write a directory for an image without pixels.
  if (image.width() == 0 || image.height() == 0) return std::unexpected(Error("TIFF images must be at least 1x1 pixels"));

  std::vector<std::uint8_t> bytes;
  TiffMemory memory;
  memory.output = &bytes;
  {
    TiffHandle tif = open_tiff(memory, "w", std::numeric_limits<std::uint64_t>::max());
    if (!tif) return std::unexpected(Error(tiff_error(memory, "Failed to set up the TIFF encoder")));
    TIFF* t = tif.get();
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, image.width());
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, image.height());
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, static_cast<unsigned>(sample * 8));
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, static_cast<unsigned>(channels));
    TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, channels == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    if (channels == 4) {
      const std::uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
      TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    const std::uint32_t rows_per_strip = TIFFDefaultStripSize(t, 0);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rows_per_strip);

    // The strips go out as they lie in memory (uncompressed, native byte
    // order, as libtiff writes them), into a buffer reserved once for the file.
    const std::size_t row_bytes = image.row_bytes();
    const std::size_t strips = (image.height() + rows_per_strip - 1) / rows_per_strip;
    bytes.reserve(image.byte_size() + 16 * strips + 4096);
    os::prefer_large_pages(bytes.data(), bytes.capacity());
    // libtiff takes strips as writable buffers but only reads raw ones.
    auto* pixels = const_cast<std::uint8_t*>(image.bytes().data());
    for (std::size_t s = 0; s < strips; ++s) {
      const std::size_t first = s * rows_per_strip;
      const std::size_t rows = std::min<std::size_t>(rows_per_strip, image.height() - first);
      if (TIFFWriteRawStrip(t, static_cast<std::uint32_t>(s), pixels + first * row_bytes,
                            static_cast<tmsize_t>(rows * row_bytes)) < 0) {
        return std::unexpected(Error(tiff_error(memory, "Failed to write the TIFF image")));
      }
    }
    if (!TIFFWriteDirectory(t)) return std::unexpected(Error(tiff_error(memory, "Failed to write the TIFF image")));
  }
  if (!memory.error.empty()) return std::unexpected(Error(memory.error));
  return bytes;
}

}  // namespace platform_v618::imaging::detail
