// Lossless WebP encoding with libwebp, at one of two efforts chosen by the
// image's content (imaging/detail/webp_encode.h).
#include <webp/encode.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "imaging/detail/codec_common.h"
#include "imaging/detail/parallel.h"
#include "imaging/detail/webp_encode.h"
#include "os/memory.h"

namespace platform_v618::imaging::detail {

namespace {

struct Settings {
  int method;
  float quality;
};

// Measured on real photographs and cut-outs against libwebp's defaults (method
// 4, quality 75; bench/README.md). Method 1 at quality 30 is 1.3 to 3 times as
// fast for files within 1 % of theirs; quality 25 and below turns off the
// colour cache, which costs 10 to 25 % on smooth images and their cut-outs.
// Method 0 (a fixed predictor, no colour cache) is 4 to 7 times as fast and
// within 5 % on textured photographs, but 20 to 40 % larger on smooth or flat
// ones: which of the two an image needs only its content tells.
constexpr Settings kQuick{0, 0.0f};
constexpr Settings kThorough{1, 30.0f};

// An opaque image is encoded both ways in a sample of strips (6 % of a 4000-row
// photograph), and quick is taken when it is at most this much larger there.
// The sample foresaw the whole image's difference within 0.2 points on a
// textured photograph, within 2 to 9 on the others (all 20 % and more); with
// the thorough effort's 1 % the files stay within 10 % of libwebp's.
constexpr std::size_t kQuickAllowancePercent = 6;

// Cut-outs take the thorough effort unsampled: on every one measured the quick
// effort was 12 % to 140 times larger, and strips of rows foresaw a fraction
// of that.

Settings settings_of(WebpEffort effort) { return effort == WebpEffort::quick ? kQuick : kThorough; }

std::string encoder_error_text(WebPEncodingError code) {
  switch (code) {
    case VP8_ENC_ERROR_OUT_OF_MEMORY:
    case VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY: return "WebP encoding failed: out of memory";
    case VP8_ENC_ERROR_BAD_DIMENSION: return "WebP encoding failed: image dimensions must be 1 to 16383 pixels";
    case VP8_ENC_ERROR_PARTITION0_OVERFLOW:
    case VP8_ENC_ERROR_PARTITION_OVERFLOW: return "WebP encoding failed: partition overflow";
    case VP8_ENC_ERROR_FILE_TOO_BIG: return "WebP encoding failed: file too big";
    default: return "WebP encoding failed";
  }
}

/// The image as libwebp's ARGB words, row after row.
struct Argb {
  std::unique_ptr<std::uint32_t[]> words;
  int width = 0;
  int height = 0;
  bool translucent = false;  // some alpha below 255
};

/// Packs any of the four formats straight into ARGB (grey into equal red,
/// green and blue), on all threads: the first touch of a photograph-sized
/// buffer costs more than the packing itself.
bool pack_argb(const Image& image, Argb& argb) {
  const std::size_t count = image.pixel_count();
  argb.words.reset(new (std::nothrow) std::uint32_t[count]);
  if (!argb.words) return false;
  os::prefer_large_pages(argb.words.get(), count * sizeof(std::uint32_t));
  argb.width = static_cast<int>(image.width());
  argb.height = static_cast<int>(image.height());
  const std::size_t channels = image.channels();
  const std::uint8_t* in = image.bytes().data();
  std::uint32_t* out = argb.words.get();
  std::atomic<bool> translucent{false};
  parallel_for(image.height(), 64, [&](std::size_t begin, std::size_t end) {
    const std::size_t first = begin * image.width(), last = end * image.width();
    const std::uint8_t* p = in + first * channels;
    std::uint32_t all = 0xFF000000u;
    switch (channels) {
      case 1:
        for (std::size_t i = first; i < last; ++i, p += 1) out[i] = 0xFF000000u | p[0] * 0x010101u;
        break;
      case 2:
        for (std::size_t i = first; i < last; ++i, p += 2) {
          out[i] = std::uint32_t{p[1]} << 24 | p[0] * 0x010101u;
          all &= out[i];
        }
        break;
      case 3:
        for (std::size_t i = first; i < last; ++i, p += 3)
          out[i] = 0xFF000000u | std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
        break;
      default:
        for (std::size_t i = first; i < last; ++i, p += 4) {
          out[i] = std::uint32_t{p[3]} << 24 | std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
          all &= out[i];
        }
        break;
    }
    if (all < 0xFF000000u) translucent = true;
  });
  argb.translucent = translucent;
  return true;
}

struct Outcome {
  std::vector<std::uint8_t> bytes;
  WebPEncodingError error = VP8_ENC_OK;
};

/// Rows [top, top + rows) of `argb` as a WebP file of their own.
Outcome encode_rows(const Argb& argb, int top, int rows, Settings settings) {
  WebPConfig config;
  WebPPicture picture;
  if (!WebPConfigInit(&config) || !WebPPictureInit(&picture)) return {{}, VP8_ENC_ERROR_INVALID_CONFIGURATION};
  config.lossless = 1;
  config.method = settings.method;
  config.quality = settings.quality;
  // Without `exact` libwebp rewrites the colour of fully transparent pixels,
  // and a cut-out's invisible colour would not survive.
  config.exact = 1;
  picture.use_argb = 1;
  picture.width = argb.width;
  picture.height = rows;
  // Borrowed: with `exact` a lossless encode only reads the picture.
  picture.argb = argb.words.get() + static_cast<std::size_t>(top) * static_cast<std::size_t>(argb.width);
  picture.argb_stride = argb.width;
  WebPMemoryWriter writer;
  WebPMemoryWriterInit(&writer);
  picture.writer = WebPMemoryWrite;
  picture.custom_ptr = &writer;

  Outcome outcome;
  if (!WebPEncode(&config, &picture)) {
    outcome.error = picture.error_code;
  } else {
    try {
      outcome.bytes.assign(writer.mem, writer.mem + writer.size);
    } catch (const std::bad_alloc&) {
      outcome.error = VP8_ENC_ERROR_OUT_OF_MEMORY;
    }
  }
  WebPMemoryWriterClear(&writer);
  WebPPictureFree(&picture);
  return outcome;
}

struct Band {
  int top;
  int rows;
};

std::vector<Band> sample_bands(int height, const WebpSampling& sampling) {
  const std::uint64_t strips = sampling.strips, rows = sampling.rows;
  if (strips == 0 || rows == 0 || static_cast<std::uint64_t>(height) <= strips * rows) return {{0, height}};
  std::vector<Band> bands;
  for (std::uint64_t i = 0; i < strips; ++i) {
    const std::uint64_t centre = (2 * i + 1) * static_cast<std::uint64_t>(height) / (2 * strips);
    const std::uint64_t top = std::min(centre - std::min(centre, rows / 2), height - rows);
    bands.push_back({static_cast<int>(top), static_cast<int>(rows)});
  }
  return bands;
}

/// The sample's encodes: [0, n) thorough, [n, 2n) quick, band by band. Run
/// at the same time, the slow ones first; each is a file of its own, so the
/// choice never depends on the number of threads.
std::vector<Outcome> encode_sample(const Argb& argb, const std::vector<Band>& bands) {
  const std::size_t n = bands.size();
  std::vector<Outcome> outcomes(2 * n);
  std::atomic<std::size_t> next{0};
  parallel_for(std::min<std::size_t>(2 * n, thread_count()), 1, [&](std::size_t begin, std::size_t end) {
    for (std::size_t worker = begin; worker < end; ++worker) {
      for (std::size_t job = next++; job < 2 * n; job = next++) {
        const Band& band = bands[job % n];
        outcomes[job] = encode_rows(argb, band.top, band.rows, job < n ? kThorough : kQuick);
      }
    }
  });
  return outcomes;
}

WebpSampleSizes sizes_of(const std::vector<Outcome>& outcomes) {
  const std::size_t n = outcomes.size() / 2;
  WebpSampleSizes sizes;
  for (std::size_t i = 0; i < n; ++i) {
    if (outcomes[i].error != VP8_ENC_OK || outcomes[n + i].error != VP8_ENC_OK) return {};
    sizes.thorough += outcomes[i].bytes.size();
    sizes.quick += outcomes[n + i].bytes.size();
  }
  return sizes;
}

WebpEffort judge(const WebpSampleSizes& sizes) {
  if (sizes.thorough == 0) return WebpEffort::thorough;
  return sizes.quick * 100 <= sizes.thorough * (100 + kQuickAllowancePercent) ? WebpEffort::quick
                                                                              : WebpEffort::thorough;
}

/// The effort `argb` calls for; when the sample was the whole image, also the
/// encode it chose, so that it is not made twice.
struct Judgement {
  WebpEffort effort = WebpEffort::thorough;
  std::optional<Outcome> whole;
};

Judgement judge_image(const Argb& argb, const WebpSampling& sampling) {
  if (argb.translucent) return {};
  const std::vector<Band> bands = sample_bands(argb.height, sampling);
  std::vector<Outcome> outcomes = encode_sample(argb, bands);
  Judgement judged{judge(sizes_of(outcomes)), std::nullopt};
  if (bands.size() == 1 && bands[0].rows == argb.height) {
    judged.whole = std::move(outcomes[judged.effort == WebpEffort::thorough ? 0 : 1]);
  }
  return judged;
}

Result<Argb> checked_argb(const Image& image) {
  const PixelFormat format = image.format();
  if (format != PixelFormat::L8 && format != PixelFormat::La8 && format != PixelFormat::Rgb8 &&
      format != PixelFormat::Rgba8) {
    return std::unexpected(unsupported_color_type("WebP", format));
  }
  if (image.width() > 0x3FFF || image.height() > 0x3FFF || image.width() == 0 || image.height() == 0) {
    return std::unexpected(Error(encoder_error_text(VP8_ENC_ERROR_BAD_DIMENSION)));
  }
  Argb argb;
  if (!pack_argb(image, argb)) return std::unexpected(Error(encoder_error_text(VP8_ENC_ERROR_OUT_OF_MEMORY)));
  return argb;
}

Encoded finish(Outcome outcome) {
  if (outcome.error != VP8_ENC_OK) return std::unexpected(Error(encoder_error_text(outcome.error)));
  return std::move(outcome.bytes);
}

}  // namespace

WebpSampleSizes measure_webp_sample(const Image& image, const WebpSampling& sampling) {
  const auto argb = checked_argb(image);
  if (!argb) return {};
  return sizes_of(encode_sample(*argb, sample_bands(argb->height, sampling)));
}

WebpEffort choose_webp_effort(const Image& image, const WebpSampling& sampling) {
  const auto argb = checked_argb(image);
  if (!argb) return WebpEffort::thorough;
  return judge_image(*argb, sampling).effort;
}

Encoded encode_webp(const Image& image, WebpEffort effort) {
  const auto argb = checked_argb(image);
  if (!argb) return std::unexpected(argb.error());
  return finish(encode_rows(*argb, 0, argb->height, settings_of(effort)));
}

Encoded encode_webp(const Image& image) {
  const auto argb = checked_argb(image);
  if (!argb) return std::unexpected(argb.error());
  Judgement judged = judge_image(*argb, WebpSampling{});
  if (judged.whole) return finish(std::move(*judged.whole));
  return finish(encode_rows(*argb, 0, argb->height, settings_of(judged.effort)));
}

}  // namespace platform_v618::imaging::detail
