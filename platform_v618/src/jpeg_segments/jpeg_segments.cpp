// JPEG segment editor.
#include "jpeg_segments/jpeg_segments.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <utility>

#include <fmt/format.h>

namespace platform_v618::jpeg_segments {
namespace {

constexpr std::array<std::uint8_t, 12> kIccSignature = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0};
constexpr std::array<std::uint8_t, 6> kExifHeader = {'E', 'x', 'i', 'f', 0, 0};
// Signature, sequence number, chunk count.
constexpr std::size_t kIccHeaderSize = kIccSignature.size() + 2;

Error truncated() { return Error("a truncated chunk was read"); }

template <std::size_t N>
bool starts_with(const std::vector<std::uint8_t>& bytes, const std::array<std::uint8_t, N>& prefix) {
  // The size test comes first, so std::equal never reads past the end of a vector shorter than the
  // prefix.
  return bytes.size() >= N && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

bool is_icc_segment(const JpegSegment& s) { return s.marker == kMarkerApp2 && starts_with(s.contents, kIccSignature); }
bool is_exif_segment(const JpegSegment& s) { return s.marker == kMarkerApp1 && starts_with(s.contents, kExifHeader); }

// Position 3 in the encoder's list (after APP0, SOF0 and the first DQT); a
// shorter list takes the segment at its end, but ahead of an SOS, whose
// trailing data must stay last.
std::size_t insert_position(const JpegSegments& segments) {
  // Example: for APP0, SOF0, DQT, DHT, SOS this gives 3; for APP0, SOS it starts at 2, steps back
  // over the SOS and gives 1.
  std::size_t pos = std::min<std::size_t>(3, segments.size());
  while (pos > 0 && segments[pos - 1].marker == kMarkerSos) --pos;
  return pos;
}

}  // namespace

Result<JpegSegments> parse_jpeg_segments(std::span<const std::uint8_t> data) {
  if (data.size() < 2) return std::unexpected(truncated());
  if (data[0] != 0xFF || data[1] != 0xD8) {
    return std::unexpected(Error("the file signature didn't match the expected signature"));
  }
  JpegSegments segments;
  std::size_t pos = 2;
  const std::size_t size = data.size();
  for (;;) {
    // Decoders skip stray bytes and fill bytes before a marker; so do we.
    while (pos < size && data[pos] != 0xFF) ++pos;
    while (pos < size && data[pos] == 0xFF) ++pos;
    // Running out of data while looking for a marker means neither an SOS nor an EOI was reached.
    if (pos >= size) return std::unexpected(truncated());
    const std::uint8_t marker = data[pos++];
    if (marker == 0x00) continue;  // FF 00 is a stuffed byte, not a marker
    if (marker == kMarkerEoi) break;
    if (size - pos < 2) return std::unexpected(truncated());
    // The big-endian length counts its own two bytes, so the contents run from pos + 2 to pos +
    // length; bytes 00 10 give 16, that is 14 bytes of contents.
    const std::size_t length = std::size_t{data[pos]} << 8 | data[pos + 1];
    // A length below 2 would make the contents range negative, and one above size - pos would
    // reach past the data; both are reported as truncation.
    if (length < 2 || length > size - pos) return std::unexpected(truncated());
    JpegSegment segment;
    segment.marker = marker;
    segment.contents.assign(data.begin() + static_cast<std::ptrdiff_t>(pos + 2),
                            data.begin() + static_cast<std::ptrdiff_t>(pos + length));
    pos += length;
    if (marker == kMarkerSos) {
      // Every byte after the SOS header, up to the end of the data, is kept verbatim and parsing
      // stops, so nothing after the first SOS becomes a segment of its own.
      segment.trailing.assign(data.begin() + static_cast<std::ptrdiff_t>(pos), data.end());
      segments.push_back(std::move(segment));
      break;
    }
    segments.push_back(std::move(segment));
  }
  return segments;
}

std::optional<std::vector<std::uint8_t>> get_jpeg_icc_profile(const JpegSegments& segments) {
  std::vector<const JpegSegment*> chunks;
  for (const auto& s : segments) {
    // A signature without its two number bytes is not a usable chunk.
    if (is_icc_segment(s) && s.contents.size() >= kIccHeaderSize) chunks.push_back(&s);
  }
  if (chunks.empty()) return std::nullopt;
  // Only the sequence byte at index 12 is compared; the count byte after it is never read.
  std::stable_sort(chunks.begin(), chunks.end(), [](const JpegSegment* a, const JpegSegment* b) {
    return a->contents[kIccSignature.size()] < b->contents[kIccSignature.size()];
  });
  std::vector<std::uint8_t> profile;
  for (const JpegSegment* c : chunks) {
    // Each chunk's 14 header bytes are dropped, so the profile is the chunks' remaining bytes
    // joined in sequence order.
    profile.insert(profile.end(), c->contents.begin() + kIccHeaderSize, c->contents.end());
  }
  return profile;
}

std::optional<std::vector<std::uint8_t>> get_jpeg_exif(const JpegSegments& segments) {
  for (const auto& s : segments) {
    // is_exif_segment guarantees at least 6 bytes, so skipping the header stays in range; any
    // later EXIF segment is ignored.
    if (is_exif_segment(s)) return std::vector<std::uint8_t>(s.contents.begin() + kExifHeader.size(), s.contents.end());
  }
  return std::nullopt;
}

Result<void> set_jpeg_exif(JpegSegments& segments, std::optional<std::vector<std::uint8_t>> exif) {
  // The limit is checked before anything is removed, so an error leaves the list as it was; at
  // most 65,533 - 6 = 65,527 bytes fit.
  if (exif && exif->size() > kMaxSegmentContents - kExifHeader.size()) {
    return std::unexpected(Error(fmt::format("EXIF data too large to embed in JPEG: {} bytes", exif->size())));
  }
  std::erase_if(segments, is_exif_segment);
  if (!exif) return {};
  JpegSegment segment;
  segment.marker = kMarkerApp1;
  segment.contents.reserve(kExifHeader.size() + exif->size());
  segment.contents.assign(kExifHeader.begin(), kExifHeader.end());
  segment.contents.insert(segment.contents.end(), exif->begin(), exif->end());
  segments.insert(segments.begin() + static_cast<std::ptrdiff_t>(insert_position(segments)), std::move(segment));
  return {};
}

Result<void> set_jpeg_icc_profile(JpegSegments& segments, std::optional<std::vector<std::uint8_t>> profile) {
  // Capping the size at 255 * 65,519 - 1 keeps count at 255 or less, so count and every sequence
  // number fit in one byte.
  if (profile && profile->size() > kMaxIccProfileSize) {
    return std::unexpected(Error(fmt::format("ICC profile too large to embed in JPEG: {} bytes", profile->size())));
  }
  std::erase_if(segments, is_icc_segment);
  if (!profile) return {};
  const std::size_t length = profile->size();
  // A length that is a multiple of the chunk size (zero included) gets a
  // last chunk without profile bytes.
  const std::size_t count = length / kMaxIccChunkData + 1;
  // Sequence numbers run from 1 to count; 100,000 bytes give count 2, with chunk 1 holding bytes 0
  // to 65,518 and chunk 2 bytes 65,519 to 99,999.
  for (std::size_t k = 1; k <= count; ++k) {
    const std::size_t begin = (k - 1) * kMaxIccChunkData;
    // std::min clips the last chunk at the profile's end; for an exact multiple, that chunk's
    // begin equals its end.
    const std::size_t end = std::min(length, k * kMaxIccChunkData);
    JpegSegment chunk;
    chunk.marker = kMarkerApp2;
    chunk.contents.reserve(kIccHeaderSize + (end - begin));
    chunk.contents.assign(kIccSignature.begin(), kIccSignature.end());
    chunk.contents.push_back(static_cast<std::uint8_t>(k));
    chunk.contents.push_back(static_cast<std::uint8_t>(count));
    chunk.contents.insert(chunk.contents.end(), profile->begin() + static_cast<std::ptrdiff_t>(begin),
                          profile->begin() + static_cast<std::ptrdiff_t>(end));
    // The reversed storage order does no harm on reading, because get_jpeg_icc_profile sorts the
    // chunks by sequence number.
    segments.insert(segments.begin() + static_cast<std::ptrdiff_t>(insert_position(segments)), std::move(chunk));
  }
  return {};
}

void serialize_jpeg_segments(const JpegSegments& segments, std::vector<std::uint8_t>& out) {
  // SOI plus, for each segment, marker, length field, contents and trailing bytes, so out grows at
  // most once.
  std::size_t total = 2;
  for (const auto& s : segments) total += 4 + s.contents.size() + s.trailing.size();
  out.reserve(out.size() + total);
  out.push_back(0xFF);
  out.push_back(0xD8);
  for (const auto& s : segments) {
    // The length field counts itself but not the trailing bytes, matching how the parser reads it.
    const std::size_t length = s.contents.size() + 2;
    out.push_back(0xFF);
    out.push_back(s.marker);
    out.push_back(static_cast<std::uint8_t>(length >> 8));
    out.push_back(static_cast<std::uint8_t>(length & 0xFF));
    out.insert(out.end(), s.contents.begin(), s.contents.end());
    out.insert(out.end(), s.trailing.begin(), s.trailing.end());
  }
}

}  // namespace platform_v618::jpeg_segments
