// JPEG metadata and orientation: read from the input, written into the output.
#include "morvil_core/jpeg_metadata.h"

#include <utility>

#include "exif/exif.h"
#include "imaging/imaging.h"
#include "jpeg_segments/jpeg_segments.h"

namespace tarnex::morvil_core {

namespace imaging = platform_v618::imaging;
namespace exif = platform_v618::exif;
namespace segs = platform_v618::jpeg_segments;
using platform_v618::Result;

Result<JpegMetadata> read_jpeg_metadata(std::span<const std::uint8_t> bytes) {
  auto segments = segs::parse_jpeg_segments(bytes);
  if (!segments) return std::unexpected(std::move(segments.error()));
  JpegMetadata metadata;
  metadata.icc_profile = segs::get_jpeg_icc_profile(*segments);
  metadata.exif = segs::get_jpeg_exif(*segments);
  // The EXIF reader finds its data by its own rules; its failure only means
  // there is no orientation to honour.
  if (auto entries = exif::parse_exif_entries(bytes)) {
    for (const auto& entry : *entries) {
      if (entry.tag != exif::kTagOrientation) continue;
      // Only the first tag-274 entry counts, even when a later one would qualify.
      if (entry.type == exif::TiffType::U16 && !entry.u16_values().empty()) {
        metadata.orientation = entry.u16_values().front();
      }
      break;
    }
  }
  return metadata;
}

imaging::Image apply_exif_orientation(const JpegMetadata& metadata, imaging::Image image) {
  switch (metadata.orientation) {
    case 2: return imaging::flip_left_right(image);
    case 3: return imaging::rotate_180(image);
    case 4: return imaging::rotate_180(imaging::flip_left_right(image));
    case 5: return imaging::rotate_cw_90(imaging::flip_top_bottom(image));
    case 6: return imaging::rotate_cw_90(image);
    case 7: return imaging::rotate_cw_270(imaging::flip_top_bottom(image));
    case 8: return imaging::rotate_cw_270(image);
    default: return image;
  }
}

imaging::Image undo_exif_orientation(const JpegMetadata& metadata, imaging::Image image) {
  switch (metadata.orientation) {
    case 2: return imaging::flip_left_right(image);
    case 3: return imaging::rotate_180(image);
    case 4: return imaging::rotate_180(imaging::flip_left_right(image));
    case 5: return imaging::flip_top_bottom(imaging::rotate_cw_270(image));
    case 6: return imaging::rotate_cw_270(image);
    case 7: return imaging::flip_top_bottom(imaging::rotate_cw_90(image));
    case 8: return imaging::rotate_cw_90(image);
    default: return image;
  }
}

Result<std::vector<std::uint8_t>> write_jpeg_metadata(const JpegMetadata& metadata,
                                                      std::vector<std::uint8_t> encoded) {
  auto segments = segs::parse_jpeg_segments(encoded);
  if (!segments) return std::unexpected(std::move(segments.error()));
  // EXIF first: the ICC chunks then land ahead of it.
  if (auto set = segs::set_jpeg_exif(*segments, metadata.exif); !set) return std::unexpected(std::move(set.error()));
  if (auto set = segs::set_jpeg_icc_profile(*segments, metadata.icc_profile); !set) {
    return std::unexpected(std::move(set.error()));
  }
  std::vector<std::uint8_t> out;
  segs::serialize_jpeg_segments(*segments, out);
  return out;
}

}  // namespace tarnex::morvil_core
