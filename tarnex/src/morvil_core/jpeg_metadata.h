// JPEG metadata kept from input to output: EXIF block, ICC profile, orientation.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "imaging/image.h"
#include "os/error.h"

namespace tarnex::morvil_core {

struct JpegMetadata {
  std::optional<std::vector<std::uint8_t>> icc_profile;
  /// The first EXIF APP1 segment's contents after "Exif" NUL NUL.
  std::optional<std::vector<std::uint8_t>> exif;
  /// The EXIF orientation (tag 274); 1 when there is none.
  std::uint16_t orientation = 1;
};

/// Reads the ICC profile, EXIF block and orientation of a whole JPEG file.
/// Fails only when the stream's segments cannot be parsed ("the file signature
/// didn't match the expected signature", "a truncated chunk was read"); a
/// missing or damaged EXIF block gives defaults. The EXIF reader's warning
/// lines go to standard error.
platform_v618::Result<JpegMetadata> read_jpeg_metadata(std::span<const std::uint8_t> bytes);

/// Turns a decoded image upright by `metadata.orientation`; 1, 0 and 9 and up leave it.
platform_v618::imaging::Image apply_exif_orientation(const JpegMetadata& metadata,
                                                     platform_v618::imaging::Image image);

/// Turns an upright image back to `metadata.orientation`.
platform_v618::imaging::Image undo_exif_orientation(const JpegMetadata& metadata,
                                                    platform_v618::imaging::Image image);

/// Puts the EXIF block and ICC profile into an encoded JPEG stream: ICC chunks
/// N .. 1, then the EXIF segment, after the stream's first three segments.
/// Errors: the parse errors of `read_jpeg_metadata`, or a profile too large
/// for 255 chunks.
platform_v618::Result<std::vector<std::uint8_t>> write_jpeg_metadata(const JpegMetadata& metadata,
                                                                     std::vector<std::uint8_t> encoded);

}  // namespace tarnex::morvil_core
