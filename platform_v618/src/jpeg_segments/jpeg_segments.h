// JPEG segment editor: split a stream into marker segments, edit the EXIF
// and ICC segments, write the list back.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "os/error.h"

namespace platform_v618::jpeg_segments {

inline constexpr std::uint8_t kMarkerApp1 = 0xE1;
inline constexpr std::uint8_t kMarkerApp2 = 0xE2;
inline constexpr std::uint8_t kMarkerSos = 0xDA;
inline constexpr std::uint8_t kMarkerEoi = 0xD9;

/// Profile bytes in one ICC APP2 chunk: 65,535 - 2 (length) - 14 (signature, numbers).
inline constexpr std::size_t kMaxIccChunkData = 65'519;
/// The largest profile that 255 chunks hold.
inline constexpr std::size_t kMaxIccProfileSize = 255 * kMaxIccChunkData - 1;
/// The largest contents one segment's 16-bit length field can describe.
inline constexpr std::size_t kMaxSegmentContents = 65'533;

/// One marker segment: the marker byte, its contents (without the length
/// field) and, for SOS only, everything after its header, verbatim.
struct JpegSegment {
  std::uint8_t marker = 0;
  std::vector<std::uint8_t> contents;
  std::vector<std::uint8_t> trailing;

  friend bool operator==(const JpegSegment&, const JpegSegment&) = default;
};

using JpegSegments = std::vector<JpegSegment>;

/// Splits `data` into its segments up to and including the first SOS; stops
/// at an EOI met before any SOS (the EOI is not kept). Fill bytes and stray
/// bytes between segments are skipped, as decoders skip them.
/// Errors: "the file signature didn't match the expected signature" when the
/// data does not begin with FF D8; "a truncated chunk was read" when it is
/// shorter than 2 bytes, ends before an SOS or EOI, or holds a segment whose
/// length is below 2 or reaches past the end.
Result<JpegSegments> parse_jpeg_segments(std::span<const std::uint8_t> data);

/// The ICC profile reassembled from every APP2 chunk that begins with
/// "ICC_PROFILE" NUL and holds its sequence and count bytes, in ascending
/// order of sequence number (equal numbers in list order); absent when no
/// such chunk exists.
std::optional<std::vector<std::uint8_t>> get_jpeg_icc_profile(const JpegSegments& segments);

/// The contents after "Exif" NUL NUL of the first APP1 segment that begins
/// with them; absent when there is none.
std::optional<std::vector<std::uint8_t>> get_jpeg_exif(const JpegSegments& segments);

/// Removes every EXIF APP1 segment, then inserts `exif` (when present) as one
/// at list position 3 (earlier when the list is shorter, never after its SOS).
/// Error when the block does not fit one segment.
Result<void> set_jpeg_exif(JpegSegments& segments, std::optional<std::vector<std::uint8_t>> exif);

/// Removes every APP2 segment that begins with "ICC_PROFILE" NUL, then inserts
/// the chunks of `profile` (when present), each at list position 3, so they
/// are stored from the last chunk to the first. A profile whose length is a
/// multiple of 65,519 ends with a chunk that holds no profile bytes.
/// Error when the profile needs more than 255 chunks; the list is then unchanged.
Result<void> set_jpeg_icc_profile(JpegSegments& segments, std::optional<std::vector<std::uint8_t>> profile);

/// Appends SOI and the segments to `out`. Every segment's contents must be at
/// most kMaxSegmentContents bytes, as parsed and set segments are.
void serialize_jpeg_segments(const JpegSegments& segments, std::vector<std::uint8_t>& out);

}  // namespace platform_v618::jpeg_segments
