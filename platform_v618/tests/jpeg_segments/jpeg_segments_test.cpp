// Segment editor: parsing, write-back, EXIF and ICC segments.
#include "jpeg_segments/jpeg_segments.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>

#include "../jpeg_fixtures/jpeg_fixtures.h"

namespace platform_v618::jpeg_segments {
namespace {

using namespace jpeg_fixtures;

// Compared verbatim with `error().message` in the Errors test.
const std::string kSignatureError = "the file signature didn't match the expected signature";
const std::string kTruncatedError = "a truncated chunk was read";

Bytes serialize(const JpegSegments& segments) {
  Bytes out;
  serialize_jpeg_segments(segments, out);
  return out;
}

// Each byte depends on its position, so data taken from the wrong offset shows up. The `i / 251`
// term shifts the pattern every 251 bytes, so it does not simply repeat every 256 bytes.
Bytes numbered(std::size_t n) {
  Bytes out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(i * 31 + i / 251);
  return out;
}

// APP0, COM and DQT come before SOS, giving four segments. Only SOS keeps trailing data: the
// entropy bytes through EOI, including the stuffed FF 00 and the restart marker.
TEST(ParseJpegSegments, SplitsUpToTheFirstSosAndKeepsItsTrailingData) {
  const Bytes stream = jpeg({jfif_app0(), segment(0xFE, bytes("hi")), dqt()});
  auto parsed = parse_jpeg_segments(stream);
  ASSERT_TRUE(parsed) << parsed.error().message;
  ASSERT_EQ(parsed->size(), 4u);
  EXPECT_EQ((*parsed)[0].marker, 0xE0);
  EXPECT_EQ((*parsed)[1].marker, 0xFE);
  EXPECT_EQ((*parsed)[1].contents, bytes("hi"));
  EXPECT_EQ((*parsed)[2].contents, Bytes(65, 1));
  const JpegSegment& sos = (*parsed)[3];
  EXPECT_EQ(sos.marker, kMarkerSos);
  EXPECT_EQ(sos.contents, (Bytes{1, 1, 0, 0, 0x3F, 0}));
  EXPECT_EQ(sos.trailing, entropy_and_eoi());
  for (std::size_t i = 0; i < 3; ++i) EXPECT_TRUE((*parsed)[i].trailing.empty());
}

// Covers an empty COM segment, a stream with nothing between SOI and SOS, and real libjpeg output
// in colour and grey.
TEST(ParseJpegSegments, RoundTripsByteForByte) {
  const Bytes streams[] = {
      jpeg({jfif_app0(), exif_app1(bytes("MM\0*")), icc_chunk(1, 1, numbered(300)), dqt(), segment(0xFE, {})}),
      jpeg({}),
      encode_with_libjpeg(17, 9, 3),
      encode_with_libjpeg(8, 8, 1),
  };
  for (const Bytes& stream : streams) {
    auto parsed = parse_jpeg_segments(stream);
    ASSERT_TRUE(parsed) << parsed.error().message;
    EXPECT_EQ(serialize(*parsed), stream);
  }
}

// Both counts include the SOS segment; the grey stream has three fewer segments than the colour
// one.
TEST(ParseJpegSegments, EncoderStreamsHaveTheExpectedSegmentCounts) {
  auto colour = parse_jpeg_segments(encode_with_libjpeg(16, 16, 3));
  auto grey = parse_jpeg_segments(encode_with_libjpeg(16, 16, 1));
  ASSERT_TRUE(colour && grey);
  EXPECT_EQ(colour->size(), 9u);
  EXPECT_EQ(grey->size(), 6u);
}

// An EOI before any SOS ends the list, and neither EOI nor the three bytes after it become
// segments.
TEST(ParseJpegSegments, StopsAtAnEoiBeforeAnySos) {
  const Bytes stream = concat({{0xFF, 0xD8}, jfif_app0(), {0xFF, 0xD9}, {0x01, 0x02, 0x03}});
  auto parsed = parse_jpeg_segments(stream);
  ASSERT_TRUE(parsed) << parsed.error().message;
  ASSERT_EQ(parsed->size(), 1u);
  EXPECT_EQ((*parsed)[0].marker, 0xE0);
}

// The two FF bytes after SOI are fill in front of the APP0 marker, not a segment, so only APP0 and
// SOS are listed.
TEST(ParseJpegSegments, SkipsFillBytesBeforeAMarker) {
  const Bytes stream = concat({{0xFF, 0xD8, 0xFF, 0xFF}, jfif_app0(), sos_header(), entropy_and_eoi()});
  auto parsed = parse_jpeg_segments(stream);
  ASSERT_TRUE(parsed) << parsed.error().message;
  ASSERT_EQ(parsed->size(), 2u);
  EXPECT_EQ((*parsed)[0].marker, 0xE0);
}

// Every failure is reported as either a signature mismatch or a truncation, with no nested causes.
// Lengths 0 and 1 count as truncation, and so does a stream that ends with neither SOS nor EOI.
TEST(ParseJpegSegments, Errors) {
  struct Case {
    const char* name;
    Bytes data;
    std::string error;
  };
  const Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  const Case cases[] = {
      {"png", png, kSignatureError},
      {"jpeg signature reversed", {0xD8, 0xFF, 0xFF, 0xD9}, kSignatureError},
      {"empty", {}, kTruncatedError},
      {"one byte", {0xFF}, kTruncatedError},
      {"soi only", {0xFF, 0xD8}, kTruncatedError},
      {"marker without length", {0xFF, 0xD8, 0xFF, 0xE0}, kTruncatedError},
      {"half a length", {0xFF, 0xD8, 0xFF, 0xE0, 0x00}, kTruncatedError},
      {"segment past the end", {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F'}, kTruncatedError},
      {"length below 2", {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x01, 0xFF, 0xD9}, kTruncatedError},
      {"length zero", {0xFF, 0xD8, 0xFF, 0xFE, 0x00, 0x00, 0xFF, 0xD9}, kTruncatedError},
      {"ends after a segment", concat({{0xFF, 0xD8}, jfif_app0()}), kTruncatedError},
      {"sos header past the end", {0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x0C, 1}, kTruncatedError},
  };
  for (const Case& c : cases) {
    auto parsed = parse_jpeg_segments(c.data);
    ASSERT_FALSE(parsed) << c.name;
    EXPECT_EQ(parsed.error().message, c.error) << c.name;
    EXPECT_TRUE(parsed.error().causes.empty()) << c.name;
  }
}

// On failure it records the error and returns an empty list, so the caller never reads a missing
// value.
JpegSegments parse_ok(const Bytes& stream) {
  auto parsed = parse_jpeg_segments(stream);
  EXPECT_TRUE(parsed) << parsed.error().message;
  return parsed ? *parsed : JpegSegments{};
}

// The chunks are stored 2, 1, 3 with a DQT among them. They are joined by sequence number, not
// position, and the DQT is ignored.
TEST(GetJpegIccProfile, OrdersChunksBySequenceNumber) {
  const Bytes a = numbered(10), b = Bytes(7, 0xBB), c = Bytes(3, 0xCC);
  const auto segments = parse_ok(jpeg({jfif_app0(), icc_chunk(2, 3, b), icc_chunk(1, 3, a), dqt(), icc_chunk(3, 3, c)}));
  EXPECT_EQ(get_jpeg_icc_profile(segments), concat({a, b, c}));
}

// The chunks numbered 1 keep their list order ({1} then {2}), and so do the ones numbered 2 ({5}
// then {6}).
TEST(GetJpegIccProfile, EqualSequenceNumbersKeepListOrder) {
  const auto segments =
      parse_ok(jpeg({icc_chunk(2, 2, {5}), icc_chunk(1, 2, {1}), icc_chunk(2, 2, {6}), icc_chunk(1, 2, {2})}));
  EXPECT_EQ(get_jpeg_icc_profile(segments), (Bytes{1, 2, 5, 6}));
}

// A lone ICC chunk is returned whole, even when its sequence is 0 or 255, or its count of 9 says
// more chunks exist.
TEST(GetJpegIccProfile, SingleChunkWhateverItsNumbers) {
  for (const std::uint8_t seq : std::initializer_list<std::uint8_t>{0, 1, 7, 255}) {
    const auto segments = parse_ok(jpeg({jfif_app0(), icc_chunk(seq, 9, numbered(40))}));
    EXPECT_EQ(get_jpeg_icc_profile(segments), numbered(40)) << int{seq};
  }
}

TEST(GetJpegIccProfile, AbsentEmptyAndMalformed) {
  EXPECT_EQ(get_jpeg_icc_profile(parse_ok(jpeg({jfif_app0(), dqt()}))), std::nullopt);
  // An APP2 that is not ICC, and APP1 carrying the ICC signature, are ignored.
  EXPECT_EQ(get_jpeg_icc_profile(parse_ok(jpeg({segment(0xE2, bytes("FPXR")),
                                                segment(0xE1, bytes(std::string_view("ICC_PROFILE\0\1\1x", 15)))}))),
            std::nullopt);
  // An ICC chunk with no data gives an empty profile, not nullopt.
  EXPECT_EQ(get_jpeg_icc_profile(parse_ok(jpeg({icc_chunk(1, 1, {})}))), Bytes{});
  // The signature with fewer than its two number bytes: skipped, not read.
  const Bytes no_numbers = segment(0xE2, bytes(std::string_view("ICC_PROFILE\0", 12)));
  const Bytes one_number = segment(0xE2, bytes(std::string_view("ICC_PROFILE\0\1", 13)));
  // Neither short segment counts as a chunk, so no profile is found.
  EXPECT_EQ(get_jpeg_icc_profile(parse_ok(jpeg({no_numbers, one_number}))), std::nullopt);
  // The short segment is passed over and the valid chunk after it is read.
  EXPECT_EQ(get_jpeg_icc_profile(parse_ok(jpeg({one_number, icc_chunk(1, 1, {9})}))), Bytes{9});
}

// The XMP APP1 comes before the first EXIF APP1 and is skipped. The 6-byte "Exif\0\0" header is
// stripped, and a block that is empty after the header gives empty bytes, not nullopt.
TEST(GetJpegExif, FirstExifApp1AfterItsHeader) {
  const Bytes first = bytes("II*\0first"), second = bytes("MM\0*second");
  EXPECT_EQ(get_jpeg_exif(parse_ok(jpeg({jfif_app0(), xmp_app1(), exif_app1(first), exif_app1(second)}))), first);
  EXPECT_EQ(get_jpeg_exif(parse_ok(jpeg({exif_app1({})}))), Bytes{});
  EXPECT_EQ(get_jpeg_exif(parse_ok(jpeg({jfif_app0(), xmp_app1()}))), std::nullopt);
  // Too short for the header, a wrong header, or the header in another segment.
  EXPECT_EQ(get_jpeg_exif(parse_ok(jpeg({segment(0xE1, bytes("Exif")), segment(0xE1, bytes("Exif\0X")),
                                         segment(0xE0, bytes(std::string_view("Exif\0\0ab", 8)))}))),
            std::nullopt);
}

// After the two old EXIF segments are removed, the list is APP0, DQT, XMP, SOF, SOS, and the new
// segment goes in at index 3, right after XMP. Setting nullopt only removes.
TEST(SetJpegExif, ReplacesEveryExifSegmentWithOneAtPositionThree) {
  auto segments = parse_ok(jpeg({jfif_app0(), exif_app1(bytes("old1")), dqt(), xmp_app1(), exif_app1(bytes("old2")),
                                 segment(0xC0, bytes("sof"))}));
  ASSERT_TRUE(set_jpeg_exif(segments, bytes("new")));
  const Bytes expected =
      jpeg({jfif_app0(), dqt(), xmp_app1(), exif_app1(bytes("new")), segment(0xC0, bytes("sof"))});
  EXPECT_EQ(serialize(segments), expected);

  ASSERT_TRUE(set_jpeg_exif(segments, std::nullopt));
  EXPECT_EQ(serialize(segments), jpeg({jfif_app0(), dqt(), xmp_app1(), segment(0xC0, bytes("sof"))}));
}

// A list of only APP0 and SOS is too short for index 3, so the segment goes just ahead of SOS. An
// empty list gets it as its only segment, and serialization still writes SOI first.
TEST(SetJpegExif, ShortListsTakeTheSegmentAheadOfSos) {
  auto segments = parse_ok(jpeg({jfif_app0()}));
  ASSERT_TRUE(set_jpeg_exif(segments, bytes("e")));
  EXPECT_EQ(serialize(segments), jpeg({jfif_app0(), exif_app1(bytes("e"))}));

  JpegSegments empty;
  ASSERT_TRUE(set_jpeg_exif(empty, bytes("e")));
  ASSERT_EQ(empty.size(), 1u);
  EXPECT_EQ(serialize(empty), concat({{0xFF, 0xD8}, exif_app1(bytes("e"))}));
}

// 65,527 bytes plus the 6-byte header is 65,533 bytes of contents, and adding the 2 length bytes
// gives 65,535, the largest 16-bit length. The length field sits after 2 SOI bytes, the 18-byte
// APP0 and the 2 APP1 marker bytes.
TEST(SetJpegExif, LargestBlockFitsOneMoreDoesNot) {
  JpegSegments segments = parse_ok(jpeg({jfif_app0()}));
  ASSERT_TRUE(set_jpeg_exif(segments, Bytes(65'527, 7)));
  const Bytes out = serialize(segments);
  EXPECT_EQ(out[2 + 18 + 2], 0xFF);  // length field 65,535 right after APP0
  EXPECT_EQ(out[2 + 18 + 2 + 1], 0xFF);
  auto refused = set_jpeg_exif(segments, Bytes(65'528, 7));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "EXIF data too large to embed in JPEG: 65528 bytes");
}

struct ChunkView {
  std::size_t length_field;
  std::uint8_t sequence;
  std::uint8_t count;
  Bytes data;
};

// The ICC chunks of a serialized stream, in stored order, read independently of the parser.
std::vector<ChunkView> icc_chunks_of(const Bytes& stream) {
  std::vector<ChunkView> chunks;
  std::size_t pos = 2;
  // Follows the length fields from just after SOI up to the SOS marker, and treats every APP2 as
  // an ICC chunk.
  while (pos + 4 <= stream.size() && stream[pos + 1] != 0xDA) {
    const std::size_t length = std::size_t{stream[pos + 2]} << 8 | stream[pos + 3];
    if (stream[pos + 1] == 0xE2) {
      // The sequence number is at offset 16 (2 marker + 2 length + 12 signature bytes), the count
      // is at 17, and the data runs from 18 to the segment's end.
      chunks.push_back({length, stream[pos + 16], stream[pos + 17],
                        Bytes(stream.begin() + static_cast<std::ptrdiff_t>(pos + 18),
                              stream.begin() + static_cast<std::ptrdiff_t>(pos + 2 + length))});
    }
    pos += 2 + length;
  }
  return chunks;
}

// A chunk holds at most 65,519 profile bytes (65,535 - 2 - 12 - 2), and there are size / 65,519 +
// 1 chunks. Chunks are stored from the highest number down, and chunk N takes the remainder. For
// example, 150,000 = 2 × 65,519 + 18,962 gives chunks stored 3, 2, 1. An exact multiple still adds
// an empty chunk N, and size 0 gives one empty chunk.
TEST(SetJpegIccProfile, ChunkLayout) {
  struct Case {
    std::size_t size;
    std::vector<std::size_t> stored_sizes;  // chunk N first
  };
  const Case cases[] = {
      {3'144, {3'144}},
      {65'519, {0, 65'519}},
      {150'000, {18'962, 65'519, 65'519}},
      {0, {0}},
      {131'038, {0, 65'519, 65'519}},
  };
  for (const Case& c : cases) {
    const Bytes profile = numbered(c.size);
    auto segments = parse_ok(jpeg({jfif_app0(), dqt(), segment(0xC0, bytes("sof")), segment(0xC4, bytes("dht"))}));
    ASSERT_TRUE(set_jpeg_icc_profile(segments, profile));
    const Bytes out = serialize(segments);
    const auto chunks = icc_chunks_of(out);
    const std::size_t n = c.stored_sizes.size();
    ASSERT_EQ(chunks.size(), n) << c.size;
    for (std::size_t i = 0; i < n; ++i) {
      // For 150,000 bytes, i = 0 gives k = 3, so the chunk begins at byte 131,038 and holds 18,962
      // bytes.
      const std::size_t k = n - i;  // stored N, N - 1, ..., 1
      EXPECT_EQ(chunks[i].sequence, k) << c.size;
      EXPECT_EQ(chunks[i].count, n) << c.size;
      // The length field is the 2 length bytes + 12 signature bytes + 2 number bytes + the data,
      // i.e. 16 + data.
      EXPECT_EQ(chunks[i].length_field, 16 + c.stored_sizes[i]) << c.size;
      const std::size_t begin = (k - 1) * 65'519;
      EXPECT_EQ(chunks[i].data, Bytes(profile.begin() + static_cast<std::ptrdiff_t>(begin),
                                      profile.begin() + static_cast<std::ptrdiff_t>(begin + c.stored_sizes[i])))
          << c.size;
    }
    // The chunks stand after the first three segments, and read back whole.
    std::vector<std::uint8_t> expected_markers = {0xE0, 0xDB, 0xC0};
    // All n chunks sit at index 3, after SOF and before DHT.
    expected_markers.insert(expected_markers.end(), n, 0xE2);
    expected_markers.insert(expected_markers.end(), {0xC4, 0xDA});
    EXPECT_EQ(markers_of(out), expected_markers) << c.size;
    EXPECT_EQ(get_jpeg_icc_profile(parse_ok(out)), profile) << c.size;
  }
}

// The EXIF segment set first at index 3 ends up after the ICC chunks, which are inserted at the
// same index. 70,000 bytes make two chunks.
TEST(SetJpegIccProfile, ChunksGoAheadOfAnExifSegmentSetBefore) {
  auto segments = parse_ok(jpeg({jfif_app0(), dqt(), segment(0xC0, bytes("sof"))}));
  ASSERT_TRUE(set_jpeg_exif(segments, bytes("exif")));
  ASSERT_TRUE(set_jpeg_icc_profile(segments, numbered(70'000)));
  const Bytes out = serialize(segments);
  EXPECT_EQ(markers_of(out), (std::vector<std::uint8_t>{0xE0, 0xDB, 0xC0, 0xE2, 0xE2, 0xE1, 0xDA}));
}

// Every APP2 with the ICC signature is removed, including the one too short for its number bytes;
// the FPXR APP2 stays.
TEST(SetJpegIccProfile, RemovesEveryIccSegmentIncludingMalformedOnes) {
  const Bytes short_icc = segment(0xE2, bytes(std::string_view("ICC_PROFILE\0\1", 13)));
  auto segments = parse_ok(jpeg({jfif_app0(), icc_chunk(1, 2, {1}), short_icc, segment(0xE2, bytes("FPXR")),
                                 icc_chunk(2, 2, {2})}));
  ASSERT_TRUE(set_jpeg_icc_profile(segments, std::nullopt));
  EXPECT_EQ(serialize(segments), jpeg({jfif_app0(), segment(0xE2, bytes("FPXR"))}));
}

// 16,707,344 / 65,519 = 254, so this size makes 255 chunks, and one byte more would need 256. That
// larger profile is refused and the list is left as it was. The first stored chunk, number 255,
// holds 65,518 bytes, one short of full.
TEST(SetJpegIccProfile, At255ChunksTheLimit) {
  const std::size_t largest = 255 * 65'519 - 1;  // 16,707,344
  auto segments = parse_ok(jpeg({jfif_app0(), dqt(), dqt()}));
  const auto before = segments;
  auto refused = set_jpeg_icc_profile(segments, Bytes(largest + 1, 3));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "ICC profile too large to embed in JPEG: 16707345 bytes");
  EXPECT_EQ(segments, before);

  ASSERT_TRUE(set_jpeg_icc_profile(segments, Bytes(largest, 3)));
  const auto chunks = icc_chunks_of(serialize(segments));
  ASSERT_EQ(chunks.size(), 255u);
  EXPECT_EQ(chunks.front().sequence, 255);
  EXPECT_EQ(chunks.front().count, 255);
  EXPECT_EQ(chunks.front().data.size(), 65'518u);
  EXPECT_EQ(chunks.back().sequence, 1);
}

}  // namespace
}  // namespace platform_v618::jpeg_segments
