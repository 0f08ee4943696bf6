// TIFF decoding with libtiff from memory: 8/16-bit grey and RGB(A) and 32-bit
// float RGB(A) as stored; any other kind through libtiff's RGBA reader.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "imaging/detail/codec_tiff.h"

namespace platform_v618::imaging::detail {

namespace {

// Reads from output when one is set, so a handle opened for writing can read back what it wrote,
// and from input otherwise. Returns 0 at or past the end and clamps to what remains: with total
// 100, pos 90 and size 32, it copies 10 bytes.
tmsize_t read_proc(thandle_t handle, void* buffer, tmsize_t size) {
  auto* m = static_cast<TiffMemory*>(handle);
  const std::uint64_t total = m->output ? m->output->size() : m->input.size();
  const std::uint8_t* base = m->output ? m->output->data() : m->input.data();
  if (size <= 0 || m->pos >= total) return 0;
  const std::uint64_t n = std::min<std::uint64_t>(static_cast<std::uint64_t>(size), total - m->pos);
  std::memcpy(buffer, base + m->pos, n);
  m->pos += n;
  return static_cast<tmsize_t>(n);
}

// Refuses with -1 when there is no output vector. Otherwise it writes at pos, growing the vector
// to the write's end; a gap left by a seek past the end is filled with zeros by resize.
tmsize_t write_proc(thandle_t handle, void* buffer, tmsize_t size) {
  auto* m = static_cast<TiffMemory*>(handle);
  if (!m->output || size < 0) return -1;
  const std::uint64_t end = m->pos + static_cast<std::uint64_t>(size);
  if (end > m->output->size()) m->output->resize(end);
  std::memcpy(m->output->data() + m->pos, buffer, static_cast<std::size_t>(size));
  m->pos = end;
  return size;
}

// SEEK_SET takes base 0. The position may land beyond the data: reads there return 0 and writes
// extend the output.
toff_t seek_proc(thandle_t handle, toff_t offset, int whence) {
  auto* m = static_cast<TiffMemory*>(handle);
  const std::uint64_t total = m->output ? m->output->size() : m->input.size();
  std::uint64_t base = 0;
  if (whence == SEEK_CUR) base = m->pos;
  if (whence == SEEK_END) base = total;
  m->pos = base + offset;
  return m->pos;
}

// The memory belongs to the caller, so there is nothing to release.
int close_proc(thandle_t) { return 0; }

toff_t size_proc(thandle_t handle) {
  auto* m = static_cast<TiffMemory*>(handle);
  return m->output ? m->output->size() : m->input.size();
}

// Returning 0 refuses mapping, so every byte goes through read_proc.
int map_proc(thandle_t, void**, toff_t*) { return 0; }
void unmap_proc(thandle_t, void*, toff_t) {}

// Only the first message is kept, cut to 511 characters and prefixed with the module name when
// there is one, because later errors tend to follow from the first.
int collect_error(TIFF*, void* user, const char* module, const char* format, va_list args) {
  auto* m = static_cast<TiffMemory*>(user);
  if (m->error.empty()) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    m->error = module && *module ? std::string(module) + ": " + text : std::string(text);
  }
  return 1;  // handled: nothing reaches the global handlers
}

int ignore_warning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// Frees the options object when open_tiff returns, whichever path it takes.
struct OptionsDeleter {
  void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

}  // namespace

// The global handlers are cleared once per process, and thread-safely. Errors for this handle go
// to memory.error through collect_error, so `memory` must outlive the handle. libtiff's single
// allocations are capped at max_alloc, clamped to INT64_MAX because tmsize_t is signed.
TiffHandle open_tiff(TiffMemory& memory, const char* mode, std::uint64_t max_alloc) {
  // Messages that are not tied to a handle would go to stderr otherwise.
  static std::once_flag silenced;
  std::call_once(silenced, [] {
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
  });
  std::unique_ptr<TIFFOpenOptions, OptionsDeleter> options(TIFFOpenOptionsAlloc());
  if (!options) return nullptr;
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), collect_error, &memory);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), ignore_warning, &memory);
  TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(),
                                      static_cast<tmsize_t>(std::min<std::uint64_t>(max_alloc, INT64_MAX)));
  return TiffHandle(TIFFClientOpenExt("memory", mode, &memory, read_proc, write_proc, seek_proc, close_proc,
                                      size_proc, map_proc, unmap_proc, options.get()));
}

// The first message libtiff collected wins over the caller's fallback text.
std::string tiff_error(const TiffMemory& memory, const char* fallback) {
  return memory.error.empty() ? std::string(fallback) : memory.error;
}

namespace {

std::unexpected<Error> memory_limit() { return std::unexpected(Error(std::string(kMemoryLimitExceeded))); }

// The defaults match an absent tag. The photometric tag has no assumed default, so has_photometric
// records whether the file set it.
struct Fields {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint16_t samples = 1;
  std::uint16_t bits = 1;
  std::uint16_t sample_format = SAMPLEFORMAT_UINT;
  std::uint16_t photometric = 0;
  bool has_photometric = false;
  std::uint16_t planar = PLANARCONFIG_CONTIG;
};

/// The format read as stored, or nothing when the RGBA reader must serve.
std::optional<PixelFormat> direct_format(const Fields& f) {
  // Without a photometric tag, and for photometric kinds other than grey or RGB, libtiff's RGBA
  // reader does the work.
  if (!f.has_photometric) return std::nullopt;
  const bool grey = f.photometric == PHOTOMETRIC_MINISBLACK;
  const bool rgb = f.photometric == PHOTOMETRIC_RGB && f.samples >= 3;
  if (!grey && !rgb) return std::nullopt;
  // Alpha means at least 2 samples for grey and at least 4 for RGB. Further samples are skipped by
  // the copier's stride: an 8-bit RGB file with 5 samples becomes Rgba8, copying the first 4 of
  // every 5.
  const bool alpha = f.samples >= (grey ? 2 : 4);
  // Float samples are read directly only as 32-bit RGB; float grey falls through to the RGBA
  // reader.
  if (f.sample_format == SAMPLEFORMAT_IEEEFP && f.bits == 32 && rgb) {
    return alpha ? PixelFormat::Rgba32F : PixelFormat::Rgb32F;
  }
  if (f.sample_format != SAMPLEFORMAT_UINT || (f.bits != 8 && f.bits != 16)) return std::nullopt;
  const bool wide = f.bits == 16;
  if (grey) return alpha ? (wide ? PixelFormat::La16 : PixelFormat::La8) : (wide ? PixelFormat::L16 : PixelFormat::L8);
  return alpha ? (wide ? PixelFormat::Rgba16 : PixelFormat::Rgba8) : (wide ? PixelFormat::Rgb16 : PixelFormat::Rgb8);
}

/// Copies `count` pixels of one decoded block row into the image at (x, y):
/// all wanted samples of a contiguous row, or sample `plane` of a separate one.
struct RowCopier {
  // The target image; sample_bytes is the width of one sample in the image's format.
  Image& image;
  std::size_t sample_bytes;
  std::size_t file_samples;  // per pixel in a block row
  bool separate;

  // A contiguous row copies the first `pixel` bytes of each file pixel: Rgb8 from 4-sample data
  // copies 3 bytes every 4. A separate plane writes one sample into its own slot: plane 1 of Rgb16
  // lands at byte 2 of each pixel.
  void copy(const std::uint8_t* src, std::size_t count, std::size_t x, std::size_t y, std::size_t plane) {
    const std::size_t pixel = bytes_per_pixel(image.format());
    std::uint8_t* dst = image.bytes().data() + y * image.row_bytes() + x * pixel;
    if (!separate) {
      for (std::size_t i = 0; i < count; ++i) std::memcpy(dst + i * pixel, src + i * file_samples * sample_bytes, pixel);
      return;
    }
    for (std::size_t i = 0; i < count; ++i) {
      std::memcpy(dst + i * pixel + plane * sample_bytes, src + i * sample_bytes, sample_bytes);
    }
  }
};

// A single tile-sized buffer is reused for every tile of every plane. Edge tiles are clipped: with
// width 100 and tile width 64, tx 0 copies 64 columns and tx 64 copies 36.
Result<void> read_tiles(TIFF* tif, TiffMemory& m, const Fields& f, RowCopier& copier, std::size_t planes,
                        std::uint64_t limit) {
  std::uint32_t tile_width = 0;
  std::uint32_t tile_height = 0;
  TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tile_width);
  TIFFGetField(tif, TIFFTAG_TILELENGTH, &tile_height);
  const tmsize_t tile_size = TIFFTileSize(tif);
  const tmsize_t tile_row = TIFFTileRowSize(tif);
  if (tile_width == 0 || tile_height == 0 || tile_size <= 0 || tile_row <= 0) {
    return std::unexpected(Error(tiff_error(m, "Invalid TIFF tile size")));
  }
  // The tile buffer must also fit the limit before it is allocated.
  if (static_cast<std::uint64_t>(tile_size) > limit) return memory_limit();
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(tile_size));
  for (std::size_t plane = 0; plane < planes; ++plane) {
    // Stepping by the clipped size ends exactly at height, so ty never wraps past the uint32 range
    // near its top.
    for (std::uint32_t ty = 0; ty < f.height; ty += std::min(tile_height, f.height - ty)) {
      for (std::uint32_t tx = 0; tx < f.width; tx += std::min(tile_width, f.width - tx)) {
        const std::uint32_t tile = TIFFComputeTile(tif, tx, ty, 0, static_cast<std::uint16_t>(plane));
        const tmsize_t got = TIFFReadEncodedTile(tif, tile, buffer.data(), tile_size);
        const std::uint32_t rows = std::min(tile_height, f.height - ty);
        // Only the rows inside the image must have been decoded; each tile row is tile_row bytes
        // apart in the buffer.
        if (got < 0 || static_cast<std::uint64_t>(got) < std::uint64_t{rows} * static_cast<std::uint64_t>(tile_row)) {
          return std::unexpected(Error(tiff_error(m, "Failed to read a TIFF tile")));
        }
        const std::uint32_t cols = std::min(tile_width, f.width - tx);
        for (std::uint32_t r = 0; r < rows; ++r) {
          copier.copy(buffer.data() + std::size_t{r} * static_cast<std::size_t>(tile_row), cols, tx, ty + r, plane);
        }
      }
    }
  }
  return {};
}

// Strips always span the full width, so each row is copied from column 0 with a scanline stride.
Result<void> read_strips(TIFF* tif, TiffMemory& m, const Fields& f, RowCopier& copier, std::size_t planes,
                         std::uint64_t limit) {
  std::uint32_t rows_per_strip = 0;
  TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rows_per_strip);
  // A missing, zero or oversized rows-per-strip value means one strip holds the whole image.
  if (rows_per_strip == 0 || rows_per_strip > f.height) rows_per_strip = f.height;
  const tmsize_t strip_size = TIFFStripSize(tif);
  const tmsize_t scanline = TIFFScanlineSize(tif);
  if (strip_size <= 0 || scanline <= 0) return std::unexpected(Error(tiff_error(m, "Invalid TIFF strip size")));
  if (static_cast<std::uint64_t>(strip_size) > limit) return memory_limit();
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(strip_size));
  for (std::size_t plane = 0; plane < planes; ++plane) {
    for (std::uint32_t row = 0; row < f.height; row += std::min(rows_per_strip, f.height - row)) {
      const std::uint32_t strip = TIFFComputeStrip(tif, row, static_cast<std::uint16_t>(plane));
      const tmsize_t got = TIFFReadEncodedStrip(tif, strip, buffer.data(), strip_size);
      const std::uint32_t rows = std::min(rows_per_strip, f.height - row);
      // The strip must cover at least its clipped rows, or the copy below would read bytes that
      // were never decoded.
      if (got < 0 || static_cast<std::uint64_t>(got) < std::uint64_t{rows} * static_cast<std::uint64_t>(scanline)) {
        return std::unexpected(Error(tiff_error(m, "Failed to read a TIFF strip")));
      }
      for (std::uint32_t r = 0; r < rows; ++r) {
        copier.copy(buffer.data() + std::size_t{r} * static_cast<std::size_t>(scanline), f.width, 0, row + r, plane);
      }
    }
  }
  return {};
}

// The fallback for every layout direct_format refuses, always giving Rgba8. libtiff decodes into
// the image's own buffer as one packed word per pixel, top row first. The last argument stops the
// read at the first error.
Result<Image> read_rgba(TIFF* tif, TiffMemory& m, const Fields& f, std::uint64_t limit) {
  char message[1024] = {};
  if (!TIFFRGBAImageOK(tif, message)) return std::unexpected(Error(message[0] ? message : tiff_error(m, "Unsupported TIFF image")));
  if (!fits_memory_limit(f.width, f.height, 4, limit)) return memory_limit();
  Image image = Image::uninitialized(f.width, f.height, PixelFormat::Rgba8);
  // The raster is one uint32 per pixel; the image buffer is new[]-aligned.
  auto* raster = reinterpret_cast<std::uint32_t*>(image.bytes().data());
  if (!TIFFReadRGBAImageOriented(tif, f.width, f.height, raster, ORIENTATION_TOPLEFT, 1)) {
    return std::unexpected(Error(tiff_error(m, "Failed to read the TIFF image")));
  }
  std::uint8_t* bytes = image.bytes().data();
  // Rewritten in place: each word is read whole before its own 4 bytes are overwritten. The
  // TIFFGet macros give R, G, B, A bytes whatever the host byte order.
  for (std::size_t i = 0; i < image.pixel_count(); ++i, bytes += 4) {
    const std::uint32_t abgr = raster[i];
    bytes[0] = static_cast<std::uint8_t>(TIFFGetR(abgr));
    bytes[1] = static_cast<std::uint8_t>(TIFFGetG(abgr));
    bytes[2] = static_cast<std::uint8_t>(TIFFGetB(abgr));
    bytes[3] = static_cast<std::uint8_t>(TIFFGetA(abgr));
  }
  return image;
}

}  // namespace

// The "m" mode flag stops libtiff from memory-mapping. The handle's allocation cap is the same
// limit used for the image size check.
Result<Image> decode_tiff(Bytes data, std::uint64_t limit) {
  TiffMemory memory;
  memory.input = data;
  TiffHandle tif = open_tiff(memory, "rm", limit);
  if (!tif) return std::unexpected(Error(tiff_error(memory, "Failed to open the TIFF image")));

  Fields f;
  if (!TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &f.width) || !TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &f.height) ||
      f.width == 0 || f.height == 0) {
    return std::unexpected(Error(tiff_error(memory, "Invalid TIFF image dimensions")));
  }
  TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLESPERPIXEL, &f.samples);
  TIFFGetFieldDefaulted(tif.get(), TIFFTAG_BITSPERSAMPLE, &f.bits);
  TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLEFORMAT, &f.sample_format);
  TIFFGetFieldDefaulted(tif.get(), TIFFTAG_PLANARCONFIG, &f.planar);
  f.has_photometric = TIFFGetField(tif.get(), TIFFTAG_PHOTOMETRIC, &f.photometric) != 0;
  // Zero samples would give the copier a zero pixel stride.
  if (f.samples == 0) return std::unexpected(Error("Invalid TIFF samples per pixel"));

  const auto format = direct_format(f);
  if (!format) return read_rgba(tif.get(), memory, f, limit);
  if (!fits_memory_limit(f.width, f.height, bytes_per_pixel(*format), limit)) return memory_limit();

  Image image = Image::uninitialized(f.width, f.height, *format);
  // One sample per pixel is read as contiguous whatever the planar tag says.
  const bool separate = f.planar == PLANARCONFIG_SEPARATE && f.samples > 1;
  RowCopier copier{image, bytes_per_sample(*format), separate ? 1u : std::size_t{f.samples}, separate};
  // Only as many planes as the format has channels are read: separate 16-bit RGBA reads 4 planes
  // of 2-byte samples, and extra sample planes are never touched.
  const std::size_t planes = separate ? channel_count(*format) : 1;
  const auto read = TIFFIsTiled(tif.get()) ? read_tiles(tif.get(), memory, f, copier, planes, limit)
                                           : read_strips(tif.get(), memory, f, copier, planes, limit);
  // Carries the strip or tile error out; the partly filled image is dropped.
  if (!read) return std::unexpected(read.error());
  return image;
}

}  // namespace platform_v618::imaging::detail
