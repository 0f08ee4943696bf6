// Decoding from memory: the format is chosen by the leading signature alone.
#include <cstring>

#include "imaging/detail/codec_common.h"
#include "imaging/imaging.h"

namespace platform_v618::imaging {

namespace {

enum class Signature { Unknown, Jpeg, Png, WebP, Bmp, Tiff };

bool starts_with(detail::Bytes data, std::string_view prefix) {
  return data.size() >= prefix.size() && std::memcmp(data.data(), prefix.data(), prefix.size()) == 0;
}

Signature sniff(detail::Bytes data) {
  using namespace std::string_view_literals;
  if (starts_with(data, "\xFF\xD8\xFF"sv)) return Signature::Jpeg;
  if (starts_with(data, "\x89PNG\r\n\x1A\n"sv)) return Signature::Png;
  if (starts_with(data, "RIFF"sv) && data.size() >= 12 && std::memcmp(data.data() + 8, "WEBP", 4) == 0) {
    return Signature::WebP;
  }
  // Classic TIFF and BigTIFF, both byte orders.
  if (starts_with(data, "II*\0"sv) || starts_with(data, "MM\0*"sv) || starts_with(data, "II+\0"sv) ||
      starts_with(data, "MM\0+"sv)) {
    return Signature::Tiff;
  }
  if (starts_with(data, "BM"sv)) return Signature::Bmp;
  return Signature::Unknown;
}

}  // namespace

Result<Image> decode_image(std::vector<std::uint8_t> bytes, std::uint64_t memory_limit) {
  // `bytes` is owned here, so the file's content is released as decoding ends.
  const detail::Bytes data(bytes);
  switch (sniff(data)) {
    case Signature::Jpeg: return detail::decode_jpeg(data, memory_limit);
    case Signature::Png: return detail::decode_png(data, memory_limit);
    case Signature::WebP: return detail::decode_webp(data, memory_limit);
    case Signature::Bmp: return detail::decode_bmp(data, memory_limit);
    case Signature::Tiff: return detail::decode_tiff(data, memory_limit);
    case Signature::Unknown: break;
  }
  return std::unexpected(Error(std::string(detail::kFormatUnknown)));
}

}  // namespace platform_v618::imaging
