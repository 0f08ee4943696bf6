// WebP decoding with libwebp: Rgb8, or Rgba8 when the stream has alpha.
#include <webp/decode.h>

#include <string>

#include "imaging/detail/codec_common.h"
#include "imaging/detail/codec_webp.h"

namespace platform_v618::imaging::detail {

// The header is inspected before any allocation. Animated streams are refused, and non-positive
// sizes count as a bitstream error.
Result<Image> decode_webp(Bytes data, std::uint64_t limit) {
  WebPBitstreamFeatures features{};
  const VP8StatusCode status = WebPGetFeatures(data.data(), data.size(), &features);
  if (status != VP8_STATUS_OK) return std::unexpected(Error(webp_status_text(status)));
  if (features.has_animation) return std::unexpected(Error(webp_status_text(VP8_STATUS_UNSUPPORTED_FEATURE)));
  if (features.width <= 0 || features.height <= 0) return std::unexpected(Error(webp_status_text(VP8_STATUS_BITSTREAM_ERROR)));

  const PixelFormat format = features.has_alpha ? PixelFormat::Rgba8 : PixelFormat::Rgb8;
  const auto width = static_cast<std::uint32_t>(features.width);
  const auto height = static_cast<std::uint32_t>(features.height);
  // The check uses the output format, so an alpha stream is counted at 4 bytes per pixel.
  if (!fits_memory_limit(width, height, bytes_per_pixel(format), limit)) {
    return std::unexpected(Error(std::string(kMemoryLimitExceeded)));
  }

  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) return std::unexpected(Error(webp_status_text(VP8_STATUS_INVALID_PARAM)));
  Image image = Image::uninitialized(width, height, format);
  config.output.colorspace = features.has_alpha ? MODE_RGBA : MODE_RGB;
  // libwebp decodes straight into the image's buffer, using its row stride and total size, so no
  // copy follows.
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = image.bytes().data();
  config.output.u.RGBA.stride = static_cast<int>(image.row_bytes());
  config.output.u.RGBA.size = image.byte_size();
  const VP8StatusCode decoded = WebPDecode(data.data(), data.size(), &config);
  // Runs on success and failure alike; the buffer it was handed stays owned by the image.
  WebPFreeDecBuffer(&config.output);
  if (decoded != VP8_STATUS_OK) return std::unexpected(Error(webp_status_text(decoded)));
  return image;
}

}  // namespace platform_v618::imaging::detail
