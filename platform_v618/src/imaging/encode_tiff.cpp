// TIFF encoding with libtiff into memory: grey, RGB, RGBA at 8 or 16 bits,
// uncompressed, one image.
#include <cstring>
#include <limits>
#include <vector>

#include "imaging/detail/codec_tiff.h"

namespace platform_v618::imaging::detail {

Encoded encode_tiff(const Image& image) {
  const PixelFormat format = image.format();
  const std::size_t channels = image.channels();
  const std::size_t sample = bytes_per_sample(format);
  if (channels == 2 || sample == 4) return std::unexpected(unsupported_color_type("Tiff", format));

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
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, 0));

    // libtiff takes rows as writable buffers, so each goes through a copy.
    std::vector<std::uint8_t> row(image.row_bytes());
    for (std::uint32_t y = 0; y < image.height(); ++y) {
      std::memcpy(row.data(), image.bytes().data() + std::size_t{y} * image.row_bytes(), row.size());
      if (TIFFWriteScanline(t, row.data(), y, 0) < 0) {
        return std::unexpected(Error(tiff_error(memory, "Failed to write the TIFF image")));
      }
    }
    if (!TIFFWriteDirectory(t)) return std::unexpected(Error(tiff_error(memory, "Failed to write the TIFF image")));
  }
  if (!memory.error.empty()) return std::unexpected(Error(memory.error));
  return bytes;
}

}  // namespace platform_v618::imaging::detail
