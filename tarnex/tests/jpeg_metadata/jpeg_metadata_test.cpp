// JPEG metadata: reading the orientation, EXIF block and profile of an input,
// writing them into encoder output, and turning images by the orientation.
#include "morvil_core/jpeg_metadata.h"

#include <gtest/gtest.h>

#include <string>

#include "../../../platform_v618/tests/jpeg_fixtures/jpeg_fixtures.h"
#include "imaging/image.h"

namespace tarnex::morvil_core {
namespace {

using namespace jpeg_fixtures;
using platform_v618::imaging::Image;
using platform_v618::imaging::PixelFormat;
using Dir = TiffBuilder::Directory;

// TIFF field types: 3 is SHORT (16-bit) and 4 is LONG (32-bit).
constexpr std::uint16_t kShort = 3, kLong = 4;

// Holds a read's metadata together with whatever the reader wrote to standard error during the
// call.
struct Read {
  JpegMetadata metadata;
  std::string stderr_text;
};

Read read_ok(const Bytes& file) {
  // Warnings about ill-formed tags go to standard error, so the capture surrounds just this one
  // call.
  testing::internal::CaptureStderr();
  auto read = read_jpeg_metadata(file);
  Read r{{}, testing::internal::GetCapturedStderr()};
  EXPECT_TRUE(read) << read.error().message;
  // On a failed read, the test is failed and default metadata is returned.
  if (read) r.metadata = *read;
  return r;
}

Bytes numbered(std::size_t n) {
  Bytes out(n);
  // The i / 256 term shifts each 256-byte run: i = 0 gives 0, while i = 256 gives 13 * 256 + 1,
  // low byte 1. A chunk joined at the wrong offset therefore shows up in comparisons.
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(i * 13 + i / 256);
  return out;
}

TEST(ReadJpegMetadata, Orientation) {
  struct Case {
    const char* name;
    bool little_endian;
    std::vector<Dir> dirs;
    std::uint16_t orientation;
    std::string stderr_text;
  };
  // Orientation counts only as a SHORT with a count of exactly one. A wrong type or count gives 1
  // and one warning line, and a bad first entry is not rescued by a good second one. Values
  // outside 1..8, such as 0 and 9, are kept as read.
  const TiffBuilder le(true), be(false);
  // An IFD0 value wins over one in the EXIF directory. An EXIF pointer past the end of the block
  // is ignored without a warning.
  const Case cases[] = {
      {"short 6", true, {{{274, kShort, 1, le.u16({6})}}}, 6, ""},
      {"short 6 big-endian", false, {{{274, kShort, 1, be.u16({6})}}}, 6, ""},
      {"long 6", true, {{{274, kLong, 1, le.u32({6})}}}, 1,
       "EXIF tag 112 274 (Orientation), expected format 3 (U16), found 4 (U32)\n"},
      {"two shorts", false, {{{274, kShort, 2, be.u16({6, 1})}}}, 6,
       "EXIF tag 112 274 (Orientation), format 3, expected count 1..1 found 2\n"},
      {"zero", true, {{{274, kShort, 1, le.u16({0})}}}, 0, ""},
      {"nine", true, {{{274, kShort, 1, le.u16({9})}}}, 9, ""},
      {"short with no value", true, {{{274, kShort, 0, {}}}}, 1,
       "EXIF tag 112 274 (Orientation), format 3, expected count 1..1 found 0\n"},
      {"first of two is long", true, {{{274, kLong, 1, le.u32({6})}, {274, kShort, 1, le.u16({8})}}}, 1,
       "EXIF tag 112 274 (Orientation), expected format 3 (U16), found 4 (U32)\n"},
      {"only in the exif directory", false,
       {{{282, 5, 1, be.u32({72, 1})}, {34665, kLong, 1, {}, 1}}, {{274, kShort, 1, be.u16({5})}}}, 5, ""},
      {"ifd0 before the exif directory", true,
       {{{34665, kLong, 1, {}, 1}, {274, kShort, 1, le.u16({3})}}, {{274, kShort, 1, le.u16({5})}}}, 3, ""},
      {"exif pointer past the end", true, {{{274, kShort, 1, le.u16({6})}, {34665, kLong, 1, le.u32({70000})}}}, 1,
       ""},
      {"none", true, {{{282, 5, 1, le.u32({72, 1})}}}, 1, ""},
  };
  for (const Case& c : cases) {
    const TiffBuilder& t = c.little_endian ? le : be;
    const Bytes tiff = t.build(c.dirs);
    // Each block sits in the first segment, before a DQT, so orientation is read in every case.
    const Read r = read_ok(jpeg({exif_app1(tiff), dqt()}));
    EXPECT_EQ(r.metadata.orientation, c.orientation) << c.name;
    EXPECT_EQ(r.stderr_text, c.stderr_text) << c.name;
    EXPECT_EQ(r.metadata.exif, tiff) << c.name;  // the block itself is kept in every case
    EXPECT_EQ(r.metadata.icc_profile, std::nullopt) << c.name;
  }
}

// Orientation is read only when the first segment is JFIF or EXIF and the first APP1 is the EXIF
// block. ICC, Adobe or DQT first, or XMP before EXIF, leave it at 1. The EXIF block and the
// profile are kept either way, with no warning.
TEST(ReadJpegMetadata, TheFirstSegmentDecidesWhetherOrientationIsRead) {
  const TiffBuilder t(true);
  const Bytes tiff = t.build({{{274, kShort, 1, t.u16({6})}}});
  const Bytes profile = numbered(500);
  struct Case {
    const char* name;
    Bytes file;
    std::uint16_t orientation;
  };
  const Case cases[] = {
      {"jfif first", jpeg({jfif_app0(), icc_chunk(1, 1, profile), exif_app1(tiff)}), 6},
      {"exif first", jpeg({exif_app1(tiff), icc_chunk(1, 1, profile)}), 6},
      {"icc first", jpeg({icc_chunk(1, 1, profile), exif_app1(tiff)}), 1},
      {"adobe first", jpeg({segment(0xEE, bytes("Adobe\0\x64\0\0\0\0\1")), exif_app1(tiff), icc_chunk(1, 1, profile)}),
       1},
      {"dqt first", jpeg({dqt(), exif_app1(tiff), icc_chunk(1, 1, profile)}), 1},
      {"xmp before exif", jpeg({jfif_app0(), xmp_app1(), exif_app1(tiff), icc_chunk(1, 1, profile)}), 1},
  };
  for (const Case& c : cases) {
    const Read r = read_ok(c.file);
    EXPECT_EQ(r.metadata.orientation, c.orientation) << c.name;
    EXPECT_EQ(r.metadata.exif, tiff) << c.name;
    EXPECT_EQ(r.metadata.icc_profile, profile) << c.name;
    EXPECT_EQ(r.stderr_text, "") << c.name;
  }
}

TEST(ReadJpegMetadata, ProfileFromChunksInAnyStoredOrder) {
  // 65519 is the most one APP2 chunk holds: 65535 in the length field, less 2 for the field
  // itself, 12 for ICC_PROFILE with its NUL, and 2 for the sequence bytes.
  const Bytes a = numbered(65'519), b = Bytes(65'519, 0xBB), c = Bytes(100, 0xCC);
  // Chunks stored in the order 2, 1, 3 are joined by sequence number, not by position.
  const Read r = read_ok(jpeg({jfif_app0(), icc_chunk(2, 3, b), icc_chunk(1, 3, a), icc_chunk(3, 3, c)}));
  EXPECT_EQ(r.metadata.icc_profile, concat({a, b, c}));
  EXPECT_EQ(r.metadata.exif, std::nullopt);
  EXPECT_EQ(r.metadata.orientation, 1);
  // A single chunk whatever its sequence byte says.
  EXPECT_EQ(read_ok(jpeg({jfif_app0(), icc_chunk(4, 2, c)})).metadata.icc_profile, c);
}

TEST(ReadJpegMetadata, ParseErrors) {
  struct Case {
    Bytes file;
    std::string error;
  };
  // The cases are a PNG signature, a single byte, an APP1 claiming 0x4000 bytes with only two
  // present, and an APP0 length of 1, below the two bytes the field itself takes.
  const Case cases[] = {
      {{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, "the file signature didn't match the expected signature"},
      {{0xFF}, "a truncated chunk was read"},
      {{0xFF, 0xD8, 0xFF, 0xE1, 0x40, 0x00, 'E', 'x'}, "a truncated chunk was read"},
      {{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x01}, "a truncated chunk was read"},
  };
  for (const Case& c : cases) {
    auto read = read_jpeg_metadata(c.file);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().message, c.error);
    // The writer parses its input the same way and fails with the same messages.
    auto written = write_jpeg_metadata(JpegMetadata{}, c.file);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().message, c.error);
  }
}

// The stream's segments as (marker, contents) up to the first SOS.
std::vector<std::pair<std::uint8_t, Bytes>> segments_of(const Bytes& stream) {
  // Contents exclude the marker and the two length bytes. SOS is included with its header and ends
  // the walk.
  std::vector<std::pair<std::uint8_t, Bytes>> out;
  std::size_t pos = 2;
  while (pos + 4 <= stream.size()) {
    const std::uint8_t m = stream[pos + 1];
    const std::size_t length = std::size_t{stream[pos + 2]} << 8 | stream[pos + 3];
    out.emplace_back(m, Bytes(stream.begin() + static_cast<std::ptrdiff_t>(pos + 4),
                              stream.begin() + static_cast<std::ptrdiff_t>(pos + 2 + length)));
    if (m == 0xDA) break;
    pos += 2 + length;
  }
  return out;
}

TEST(WriteJpegMetadata, ColourStreamGetsChunksThenExifAfterTheFirstThreeSegments) {
  // A 24 x 16 colour stream from libjpeg has nine segments before the image data, SOS included.
  const Bytes encoded = encode_with_libjpeg(24, 16, 3);
  const auto before = segments_of(encoded);
  ASSERT_EQ(before.size(), 9u);
  JpegMetadata metadata;
  metadata.exif = TiffBuilder(true).build({{{274, kShort, 1, TiffBuilder(true).u16({6})}}});
  // 150000 = 2 * 65519 + 18962, which makes two full chunks and one of 18962 bytes.
  metadata.icc_profile = numbered(150'000);
  metadata.orientation = 6;
  auto written = write_jpeg_metadata(metadata, encoded);
  ASSERT_TRUE(written) << written.error().message;
  const auto after = segments_of(*written);
  ASSERT_EQ(after.size(), 13u);
  // The first three encoder segments stay in front, and the chunks follow them.
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(after[i], before[i]);
  const std::size_t sizes[] = {18'962, 65'519, 65'519};
  for (std::size_t i = 0; i < 3; ++i) {
    // Chunks are stored last first: the three positions hold sequence numbers 3, 2 and 1, so the
    // 18962-byte tail comes first.
    const std::uint8_t k = static_cast<std::uint8_t>(3 - i);
    const Bytes& contents = after[3 + i].second;
    EXPECT_EQ(after[3 + i].first, 0xE2);
    // There are 14 header bytes: ICC_PROFILE with its NUL, then the sequence number and the chunk
    // total.
    ASSERT_EQ(contents.size(), 14 + sizes[i]);
    EXPECT_EQ(Bytes(contents.begin(), contents.begin() + 12), bytes(std::string_view("ICC_PROFILE\0", 12)));
    EXPECT_EQ(contents[12], k);
    EXPECT_EQ(contents[13], 3);
    // Chunk k carries the profile from byte (k - 1) * 65519, so chunk 3 starts at 131038.
    const auto begin = metadata.icc_profile->begin() + (k - 1) * 65'519;
    EXPECT_EQ(Bytes(contents.begin() + 14, contents.end()),
              Bytes(begin, begin + static_cast<std::ptrdiff_t>(sizes[i])));
  }
  EXPECT_EQ(after[6].first, 0xE1);
  EXPECT_EQ(after[6].second, concat({{'E', 'x', 'i', 'f', 0, 0}, *metadata.exif}));
  // The encoder's other six segments follow the EXIF segment unchanged, shifted by the four
  // inserted segments.
  for (std::size_t i = 3; i < 9; ++i) EXPECT_EQ(after[i + 4], before[i]);
  // Everything after the SOS header is the encoder's, unchanged.
  const std::size_t tail = encoded.size() - 200;
  EXPECT_TRUE(std::equal(encoded.end() - static_cast<std::ptrdiff_t>(tail), encoded.end(),
                         written->end() - static_cast<std::ptrdiff_t>(tail)));

  const Read back = read_ok(*written);
  EXPECT_EQ(back.metadata.exif, metadata.exif);
  EXPECT_EQ(back.metadata.icc_profile, metadata.icc_profile);
  EXPECT_EQ(back.metadata.orientation, 6);  // JFIF first, and the first APP1 is the EXIF segment
}

TEST(WriteJpegMetadata, GreyStreamAndSmallProfiles) {
  struct Case {
    std::size_t profile_size;
    std::vector<std::size_t> length_fields;  // stored order
  };
  // Length fields are payload + 16 (2 for length, 12 for the identifier, 2 for the sequence
  // bytes), so 3144 gives 3160. A profile of exactly 65519 bytes is stored as an empty chunk 2
  // followed by a full chunk 1. An empty profile still gets one empty chunk.
  const Case cases[] = {{3'144, {3'160}}, {65'519, {16, 65'535}}, {0, {16}}};
  const Bytes encoded = encode_with_libjpeg(8, 8, 1);
  for (const Case& c : cases) {
    JpegMetadata metadata;
    metadata.icc_profile = numbered(c.profile_size);
    auto written = write_jpeg_metadata(metadata, encoded);
    ASSERT_TRUE(written);
    // The chunks go after the first three encoder segments, here APP0, DQT and SOF0.
    std::vector<std::uint8_t> expected_markers = {0xE0, 0xDB, 0xC0};
    expected_markers.insert(expected_markers.end(), c.length_fields.size(), 0xE2);
    expected_markers.insert(expected_markers.end(), {0xC4, 0xC4, 0xDA});
    EXPECT_EQ(markers_of(*written), expected_markers) << c.profile_size;
    const auto after = segments_of(*written);
    for (std::size_t i = 0; i < c.length_fields.size(); ++i) {
      EXPECT_EQ(after[3 + i].second.size() + 2, c.length_fields[i]) << c.profile_size;
      // Sequence numbers count down in stored order and end with 1.
      EXPECT_EQ(after[3 + i].second[12], c.length_fields.size() - i) << c.profile_size;
      EXPECT_EQ(after[3 + i].second[13], c.length_fields.size()) << c.profile_size;
    }
    EXPECT_EQ(read_ok(*written).metadata.icc_profile, metadata.icc_profile) << c.profile_size;
  }
}

TEST(WriteJpegMetadata, NothingToWriteGivesTheEncoderBytes) {
  for (int channels : {1, 3}) {
    const Bytes encoded = encode_with_libjpeg(9, 7, channels);
    // With no EXIF and no profile, orientation alone writes nothing, and the encoder's bytes come
    // back unchanged.
    auto written = write_jpeg_metadata(JpegMetadata{{}, {}, 6}, encoded);
    ASSERT_TRUE(written);
    EXPECT_EQ(*written, encoded);
  }
}

TEST(WriteJpegMetadata, OnlyTheFirstExifBlockAndNoOtherSegmentReachesTheOutput) {
  const TiffBuilder t(false);
  const Bytes first = t.build({{{274, kShort, 1, t.u16({3})}}});
  const Bytes second = t.build({{{274, kShort, 1, t.u16({8})}}});
  // The input holds two EXIF blocks, XMP, a comment, a Photoshop segment and a two-byte profile.
  const Bytes input = jpeg({exif_app1(first), xmp_app1(), exif_app1(second), segment(0xFE, bytes("comment")),
                            segment(0xED, bytes("Photoshop 3.0\0")), icc_chunk(1, 1, {1, 2})});
  const Read r = read_ok(input);
  // The first EXIF block gives the orientation, 3, not the second block's 8.
  EXPECT_EQ(r.metadata.orientation, 3);
  const Bytes encoded = encode_with_libjpeg(16, 8, 3);
  auto written = write_jpeg_metadata(r.metadata, encoded);
  ASSERT_TRUE(written);
  // Only the encoder's segments, the profile chunk and the first EXIF block remain. XMP, the
  // comment, the Photoshop segment and the second EXIF block are gone.
  EXPECT_EQ(markers_of(*written),
            (std::vector<std::uint8_t>{0xE0, 0xDB, 0xDB, 0xE2, 0xE1, 0xC0, 0xC4, 0xC4, 0xC4, 0xC4, 0xDA}));
  EXPECT_EQ(read_ok(*written).metadata.exif, first);
}

TEST(WriteJpegMetadata, ExifBlockWithThumbnailIsCopiedByteForByte) {
  // IFD0 with orientation, IFD1 pointing at an embedded JPEG thumbnail, and
  // bytes after the TIFF structure: none of it is rewritten.
  const TiffBuilder t(true);
  const Bytes thumbnail = encode_with_libjpeg(8, 8, 3, 50);
  const Dir ifd0 = {{274, kShort, 1, t.u16({6})}};
  // IFD1 starts after the 8-byte header, the 2-byte count, one 12-byte entry and the 4-byte next
  // pointer, at 26. The thumbnail follows IFD1's count, two entries and pointer, at 26 + 2 + 24 +
  // 4 = 56.
  const std::uint32_t ifd1_at = 8 + 2 + 12 + 4;
  const std::uint32_t thumb_at = ifd1_at + 2 + 24 + 4;
  // Tags 513 and 514 give the thumbnail's offset within the block and its length.
  const Dir ifd1 = {{513, kLong, 1, t.u32({thumb_at})},
                    {514, kLong, 1, t.u32({static_cast<std::uint32_t>(thumbnail.size())})}};
  const Bytes block = concat({t.build({ifd0, ifd1}, ifd1_at), thumbnail, bytes("trailing")});
  const Bytes input = jpeg({exif_app1(block), dqt()});
  const Read r = read_ok(input);
  EXPECT_EQ(r.metadata.orientation, 6);
  ASSERT_EQ(r.metadata.exif, block);
  auto written = write_jpeg_metadata(r.metadata, encode_with_libjpeg(16, 16, 3));
  ASSERT_TRUE(written);
  const auto after = segments_of(*written);
  // With no profile, the EXIF segment comes straight after the first three encoder segments.
  EXPECT_EQ(after[3].first, 0xE1);
  EXPECT_EQ(after[3].second, concat({{'E', 'x', 'i', 'f', 0, 0}, block}));
}

TEST(WriteJpegMetadata, ProfileTooLargeForTwoHundredFiftyFiveChunks) {
  JpegMetadata metadata;
  // 255 chunks of 65519 bytes hold 16707345 bytes, yet a profile of that size is refused. An exact
  // multiple needs one more, empty chunk, as with 65519 above, and 256 chunks do not fit a
  // one-byte count.
  metadata.icc_profile = Bytes(16'707'345, 1);
  auto written = write_jpeg_metadata(metadata, encode_with_libjpeg(8, 8, 1));
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().message, "ICC profile too large to embed in JPEG: 16707345 bytes");
}

// Pixel (x, y) of a w x h image holds x, y and a tag byte.
Image index_coded(std::uint32_t w, std::uint32_t h) {
  // The tag byte x + 10y wraps past 255; the 4 x 3 image tested here stays well below that.
  Image image(w, h, PixelFormat::Rgb8);
  auto s = image.samples<std::uint8_t>();
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      const std::size_t i = (std::size_t{y} * w + x) * 3;
      s[i] = static_cast<std::uint8_t>(x);
      s[i + 1] = static_cast<std::uint8_t>(y);
      s[i + 2] = static_cast<std::uint8_t>(x + 10 * y);
    }
  }
  return image;
}

// For each orientation, the stored pixel shown at upright position (X, Y) of
// a stored w x h image, as the EXIF orientation values define them.
std::pair<std::uint32_t, std::uint32_t> stored_pixel(std::uint16_t o, std::uint32_t X, std::uint32_t Y,
                                                     std::uint32_t w, std::uint32_t h) {
  switch (o) {
    case 2: return {w - 1 - X, Y};
    case 3: return {w - 1 - X, h - 1 - Y};
    case 4: return {X, h - 1 - Y};
    case 5: return {Y, X};
    case 6: return {Y, h - 1 - X};
    case 7: return {w - 1 - Y, h - 1 - X};
    case 8: return {w - 1 - Y, X};
    default: return {X, Y};
  }
}

TEST(ExifOrientation, ApplyTurnsUprightAndUndoTurnsBack) {
  const std::uint32_t w = 4, h = 3;
  for (std::uint16_t o = 0; o <= 10; ++o) {
    const Image stored = index_coded(w, h);
    const JpegMetadata metadata{{}, {}, o};
    const Image upright = apply_exif_orientation(metadata, stored);
    // Only orientations 5 to 8 swap width and height.
    const bool swapped = o >= 5 && o <= 8;
    ASSERT_EQ(upright.width(), swapped ? h : w) << o;
    ASSERT_EQ(upright.height(), swapped ? w : h) << o;
    EXPECT_EQ(upright.format(), PixelFormat::Rgb8);
    const auto s = upright.samples<std::uint8_t>();
    for (std::uint32_t Y = 0; Y < upright.height(); ++Y) {
      for (std::uint32_t X = 0; X < upright.width(); ++X) {
        const auto [x, y] = stored_pixel(o, X, Y, w, h);
        const std::size_t i = (std::size_t{Y} * upright.width() + X) * 3;
        EXPECT_EQ(s[i], x) << "orientation " << o << " at " << X << "," << Y;
        EXPECT_EQ(s[i + 1], y) << "orientation " << o << " at " << X << "," << Y;
      }
    }
    // For every value tried, undo is the exact inverse of apply.
    EXPECT_EQ(undo_exif_orientation(metadata, upright), stored) << o;
  }
  // Values outside 1..8 leave the image unchanged in both directions.
  for (std::uint16_t o : std::initializer_list<std::uint16_t>{0, 9, 255, 65'535}) {
    EXPECT_EQ(apply_exif_orientation({{}, {}, o}, index_coded(w, h)), index_coded(w, h));
    EXPECT_EQ(undo_exif_orientation({{}, {}, o}, index_coded(w, h)), index_coded(w, h));
  }
}

}  // namespace
}  // namespace tarnex::morvil_core
