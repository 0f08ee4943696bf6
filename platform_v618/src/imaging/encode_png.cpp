// PNG encoding into memory on every core: grey, grey+alpha, RGB, RGBA at 8 or
// 16 bits. The filtered rows are cut into strips that are deflated at the same
// time, each primed with the 32 KiB before it and ending on a byte boundary,
// and joined into one zlib stream, as parallel gzip does.
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "imaging/detail/codec_common.h"
#include "imaging/detail/parallel.h"
#include "imaging/detail/png_encode.h"

namespace platform_v618::imaging::detail {

namespace {

constexpr std::size_t kWindow = 32768;
// libpng's own default limit; wider or taller images were refused with its text.
constexpr std::uint32_t kMaxSide = 1'000'000;
constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void put_chunk(std::vector<std::uint8_t>& out, const char* type, const std::uint8_t* data, std::uint32_t n) {
  put32(out, n);
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data, data + n);
  put32(out, static_cast<std::uint32_t>(crc32_z(0, out.data() + start, out.size() - start)));
}

/// The image's rows as PNG stores them: 16-bit samples big-endian.
class RowSource {
 public:
  explicit RowSource(const Image& image)
      : pixels_(image.bytes().data()),
        row_bytes_(image.row_bytes()),
        swap_(bytes_per_sample(image.format()) == 2 && std::endian::native == std::endian::little) {}

  /// Row y, or zeros for y == -1; `buffer` holds a swapped copy when one is needed.
  const std::uint8_t* row(std::int64_t y, std::vector<std::uint8_t>& buffer) const {
    if (y < 0) {
      buffer.assign(row_bytes_, 0);
      return buffer.data();
    }
    const std::uint8_t* r = pixels_ + static_cast<std::size_t>(y) * row_bytes_;
    if (!swap_) return r;
    buffer.resize(row_bytes_);
    for (std::size_t i = 0; i + 1 < row_bytes_; i += 2) {
      buffer[i] = r[i + 1];
      buffer[i + 1] = r[i];
    }
    return buffer.data();
  }

 private:
  const std::uint8_t* pixels_;
  std::size_t row_bytes_;
  bool swap_;
};

struct Strip {
  std::vector<std::uint8_t> deflated;
  std::uint32_t crc = 0;    // of "IDAT", the zlib header for the first strip, and `deflated`
  std::uint32_t adler = 1;  // of the strip's filtered rows
  std::size_t filtered_bytes = 0;
  bool ok = false;
};

class StripEncoder {
 public:
  StripEncoder(const Image& image, const PngSettings& settings, std::size_t rows_per_strip)
      : source_(image),
        settings_(settings),
        height_(image.height()),
        row_bytes_(image.row_bytes()),
        bpp_(bytes_per_pixel(image.format())),
        rows_per_strip_(rows_per_strip) {}
  ~StripEncoder() {
    if (z_ready_) deflateEnd(&z_);
  }
  StripEncoder(const StripEncoder&) = delete;
  StripEncoder& operator=(const StripEncoder&) = delete;

  /// Filters and deflates strip `s`; `zlib_header` is the stream's first two
  /// bytes, which go into the first strip's chunk.
  void encode(std::size_t s, const std::uint8_t* zlib_header, Strip& strip) {
    const std::size_t first = s * rows_per_strip_;
    const std::size_t last = std::min<std::size_t>(first + rows_per_strip_, height_);
    const std::size_t line = row_bytes_ + 1;
    // The rows before the strip that the 32 KiB window reaches back into.
    const std::size_t primed = std::min<std::size_t>(first, (kWindow + line - 1) / line);
    filtered_.resize((last - first + primed) * line);
    for (std::size_t y = first - primed; y < last; ++y) {
      const std::uint8_t* prev = source_.row(static_cast<std::int64_t>(y) - 1, prev_buffer_);
      const std::uint8_t* row = source_.row(static_cast<std::int64_t>(y), row_buffer_);
      png_filter_row(settings_.filter, row, prev, row_bytes_, bpp_, filtered_.data() + (y - first + primed) * line);
    }
    const std::uint8_t* data = filtered_.data() + primed * line;
    const std::size_t n = (last - first) * line;
    strip.filtered_bytes = n;
    strip.adler = static_cast<std::uint32_t>(adler32_z(1, data, n));

    // One deflate state and output buffer per worker, reset for each strip:
    // fresh allocations cost page faults on every strip.
    if (!z_ready_) {
      if (deflateInit2(&z_, settings_.level, Z_DEFLATED, -15, 8, settings_.strategy) != Z_OK) return;
      z_ready_ = true;
    } else if (deflateReset(&z_) != Z_OK) {
      return;
    }
    const std::size_t dictionary = std::min(primed * line, kWindow);
    bool ok = dictionary == 0 ||
              deflateSetDictionary(&z_, data - dictionary, static_cast<uInt>(dictionary)) == Z_OK;
    // The stored block of a sync flush is at most 5 bytes past the bound.
    const std::size_t bound = deflateBound(&z_, static_cast<uLong>(n)) + 16;
    if (deflated_.size() < bound) deflated_.resize(bound);
    z_.next_in = const_cast<Bytef*>(data);
    z_.avail_in = static_cast<uInt>(n);
    z_.next_out = deflated_.data();
    z_.avail_out = static_cast<uInt>(bound);
    const bool final_strip = last == height_;
    if (ok) {
      const int r = deflate(&z_, final_strip ? Z_FINISH : Z_SYNC_FLUSH);
      // Room left over means the flush is complete.
      ok = final_strip ? r == Z_STREAM_END : r == Z_OK && z_.avail_in == 0 && z_.avail_out > 0;
    }
    strip.deflated.assign(deflated_.data(), z_.next_out);
    if (!ok) return;
    uLong crc = crc32_z(0, reinterpret_cast<const Bytef*>("IDAT"), 4);
    if (s == 0) crc = crc32_z(crc, zlib_header, 2);
    strip.crc = static_cast<std::uint32_t>(crc32_z(crc, strip.deflated.data(), strip.deflated.size()));
    strip.ok = true;
  }

 private:
  RowSource source_;
  const PngSettings& settings_;
  std::size_t height_;
  std::size_t row_bytes_;
  std::size_t bpp_;
  std::size_t rows_per_strip_;
  std::vector<std::uint8_t> filtered_, row_buffer_, prev_buffer_, deflated_;
  z_stream z_{};
  bool z_ready_ = false;
};

/// Appends the strips to the file in order as they are done, so that each
/// strip's memory goes as soon as it is written.
class StripJoiner {
 public:
  StripJoiner(std::vector<std::uint8_t>& out, std::size_t strips, const std::uint8_t* zlib_header)
      : out_(out), strips_(strips), zlib_header_(zlib_header) {}

  void done(std::size_t s, Strip strip) {
    std::lock_guard lock(mutex_);
    pending_[s] = std::move(strip);
    while (pending_.contains(next_)) {
      auto node = pending_.extract(next_);
      append(node.mapped());
      ++next_;
    }
  }

  bool ok() const { return ok_ && next_ == strips_; }

 private:
  void append(const Strip& strip) {
    if (!strip.ok || !ok_) {
      ok_ = false;
      return;
    }
    const bool first = next_ == 0;
    const bool last = next_ + 1 == strips_;
    adler_ = first ? strip.adler
                   : static_cast<std::uint32_t>(adler32_combine(adler_, strip.adler, static_cast<z_off_t>(strip.filtered_bytes)));
    std::uint8_t trailer[4] = {static_cast<std::uint8_t>(adler_ >> 24), static_cast<std::uint8_t>(adler_ >> 16),
                               static_cast<std::uint8_t>(adler_ >> 8), static_cast<std::uint8_t>(adler_)};
    const std::size_t length = (first ? 2 : 0) + strip.deflated.size() + (last ? 4 : 0);
    put32(out_, static_cast<std::uint32_t>(length));
    out_.insert(out_.end(), {'I', 'D', 'A', 'T'});
    if (first) out_.insert(out_.end(), zlib_header_, zlib_header_ + 2);
    out_.insert(out_.end(), strip.deflated.begin(), strip.deflated.end());
    std::uint32_t crc = strip.crc;
    if (last) {
      out_.insert(out_.end(), trailer, trailer + 4);
      crc = static_cast<std::uint32_t>(crc32_z(crc, trailer, 4));
    }
    put32(out_, crc);
  }

  std::vector<std::uint8_t>& out_;
  std::size_t strips_;
  const std::uint8_t* zlib_header_;
  std::mutex mutex_;
  std::map<std::size_t, Strip> pending_;
  std::size_t next_ = 0;
  std::uint32_t adler_ = 1;
  bool ok_ = true;
};

}  // namespace

Encoded encode_png(const Image& image, const PngSettings& settings) {
  int color_type = 0;
  switch (channel_count(image.format())) {
    case 1: color_type = 0; break;
    case 2: color_type = 4; break;
    case 3: color_type = 2; break;
    default: color_type = 6; break;
  }
  const std::size_t sample = bytes_per_sample(image.format());
  if (sample != 1 && sample != 2) return std::unexpected(unsupported_color_type("Png", image.format()));
  if (image.width() == 0 || image.height() == 0 || image.width() > kMaxSide || image.height() > kMaxSide) {
    return std::unexpected(Error("Invalid IHDR data"));
  }

  std::vector<std::uint8_t> out(std::begin(kSignature), std::end(kSignature));
  std::vector<std::uint8_t> ihdr;
  put32(ihdr, image.width());
  put32(ihdr, image.height());
  ihdr.insert(ihdr.end(), {static_cast<std::uint8_t>(sample * 8), static_cast<std::uint8_t>(color_type), 0, 0, 0});
  put_chunk(out, "IHDR", ihdr.data(), static_cast<std::uint32_t>(ihdr.size()));

  // CMF: deflate with a 32 KiB window; FLG: the level class, no dictionary,
  // and the check bits that make the pair a multiple of 31.
  const int level = settings.level < 0 ? 6 : settings.level;
  const int level_class = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
  const unsigned header = (0x78u << 8) | (static_cast<unsigned>(level_class) << 6);
  const std::uint8_t zlib_header[2] = {0x78, static_cast<std::uint8_t>((header + 31 - header % 31) & 0xFF)};

  const std::size_t line = image.row_bytes() + 1;
  // A strip stays far below zlib's 4 GiB counts, one row at least.
  const std::size_t rows_per_strip = std::max<std::size_t>(1, std::min<std::size_t>(settings.strip_bytes, 1u << 30) / line);
  const std::size_t strips = (image.height() + rows_per_strip - 1) / rows_per_strip;

  // Room for the worst case, reserved once: pages that are never written
  // cost nothing, and the output is never moved.
  const std::size_t filtered = std::size_t{image.height()} * line;
  out.reserve(out.size() + filtered + (filtered >> 11) + 32 * strips + 64);
  StripJoiner joiner(out, strips, zlib_header);
  std::atomic<std::size_t> next{0};
  std::atomic<bool> out_of_memory{false};
  parallel_for(std::min<std::size_t>(strips, thread_count()), 1, [&](std::size_t begin, std::size_t end) {
    for (std::size_t worker = begin; worker < end; ++worker) {
      try {
        StripEncoder encoder(image, settings, rows_per_strip);
        for (std::size_t s = next++; s < strips; s = next++) {
          Strip strip;
          encoder.encode(s, zlib_header, strip);
          joiner.done(s, std::move(strip));
        }
      } catch (const std::bad_alloc&) {
        out_of_memory = true;
        next = strips;
      }
    }
  });
  if (out_of_memory || !joiner.ok()) return std::unexpected(Error("failed to compress the PNG image data"));

  put_chunk(out, "IEND", nullptr, 0);
  return out;
}

Encoded encode_png(const Image& image) { return encode_png(image, PngSettings{}); }

}  // namespace platform_v618::imaging::detail
