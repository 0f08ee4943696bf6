// Lossless WebP encoding with libwebp; grey is expanded to RGB first.
#include <webp/encode.h>

#include <string>
#include <vector>

#include "imaging/detail/codec_common.h"

namespace platform_v618::imaging::detail {

namespace {

// Measured on real photographs and cut-outs against libwebp's defaults (method
// 4, quality 75; bench/README.md): method 1 at quality 30 is 1.3 to 3 times as
// fast for files within 1 % of theirs. Quality 25 and below is faster still on
// textured photographs but turns off libwebp's colour cache, which costs 10 to
// 25 % on smooth images and their cut-outs.
constexpr int kLosslessMethod = 1;
constexpr float kLosslessQuality = 30.0f;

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

std::vector<std::uint8_t> expand_grey(const Image& image) {
  const bool alpha = image.format() == PixelFormat::La8;
  const std::size_t out_channels = alpha ? 4 : 3;
  const auto in = image.samples<std::uint8_t>();
  std::vector<std::uint8_t> out(image.pixel_count() * out_channels);
  for (std::size_t i = 0, j = 0; j < out.size(); j += out_channels) {
    const std::uint8_t v = in[i++];
    out[j] = out[j + 1] = out[j + 2] = v;
    if (alpha) out[j + 3] = in[i++];
  }
  return out;
}

}  // namespace

Encoded encode_webp(const Image& image) {
  const PixelFormat format = image.format();
  if (format != PixelFormat::L8 && format != PixelFormat::La8 && format != PixelFormat::Rgb8 &&
      format != PixelFormat::Rgba8) {
    return std::unexpected(unsupported_color_type("WebP", format));
  }
  if (image.width() > 0x3FFF || image.height() > 0x3FFF || image.width() == 0 || image.height() == 0) {
    return std::unexpected(Error(encoder_error_text(VP8_ENC_ERROR_BAD_DIMENSION)));
  }

  std::vector<std::uint8_t> expanded;
  const std::uint8_t* pixels = image.bytes().data();
  const bool alpha = has_alpha(format);
  if (format == PixelFormat::L8 || format == PixelFormat::La8) {
    expanded = expand_grey(image);
    pixels = expanded.data();
  }

  WebPConfig config;
  WebPPicture picture;
  if (!WebPConfigInit(&config) || !WebPPictureInit(&picture)) return std::unexpected(Error("WebP encoding failed"));
  config.lossless = 1;
  config.method = kLosslessMethod;
  config.quality = kLosslessQuality;
  // Without `exact` libwebp rewrites the colour of fully transparent pixels,
  // and a cut-out's invisible colour would not survive.
  config.exact = 1;
  picture.use_argb = 1;
  picture.width = static_cast<int>(image.width());
  picture.height = static_cast<int>(image.height());
  WebPMemoryWriter writer;
  WebPMemoryWriterInit(&writer);
  picture.writer = WebPMemoryWrite;
  picture.custom_ptr = &writer;

  const int stride = picture.width * (alpha ? 4 : 3);
  const int imported = alpha ? WebPPictureImportRGBA(&picture, pixels, stride)
                             : WebPPictureImportRGB(&picture, pixels, stride);
  const bool ok = imported && WebPEncode(&config, &picture);
  const WebPEncodingError code = imported ? picture.error_code : VP8_ENC_ERROR_OUT_OF_MEMORY;
  WebPPictureFree(&picture);
  if (!ok) {
    WebPMemoryWriterClear(&writer);
    return std::unexpected(Error(encoder_error_text(code)));
  }
  std::vector<std::uint8_t> bytes(writer.mem, writer.mem + writer.size);
  WebPMemoryWriterClear(&writer);
  return bytes;
}

}  // namespace platform_v618::imaging::detail
