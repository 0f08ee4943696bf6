// Encoding chosen by a file extension: PNG, lossless WebP, BMP or TIFF.
#include <string>

#include "imaging/detail/codec_common.h"
#include "imaging/imaging.h"

namespace platform_v618::imaging {

Result<std::vector<std::uint8_t>> encode_by_extension(const Image& image, std::string_view extension) {
  std::string lower(extension);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (lower == "png") return detail::encode_png(image);
  if (lower == "webp") return detail::encode_webp(image);
  if (lower == "bmp") return detail::encode_bmp(image);
  if (lower == "tif" || lower == "tiff") return detail::encode_tiff(image);
  return std::unexpected(Error(std::string(detail::kFormatUnknown)));
}

}  // namespace platform_v618::imaging
