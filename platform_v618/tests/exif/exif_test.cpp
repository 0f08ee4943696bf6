// EXIF reader: finding the data, directories, typed entries and warnings.
#include "exif/exif.h"

#include <gtest/gtest.h>

#include <string>

#include "../jpeg_fixtures/jpeg_fixtures.h"

namespace platform_v618::exif {
namespace {

using namespace jpeg_fixtures;
using Dir = TiffBuilder::Directory;

// TIFF field type codes for SHORT, LONG, RATIONAL and ASCII, numbered as in the tiff_type_name
// check below; other type codes appear as bare numbers in the tables.
constexpr std::uint16_t kShort = 3, kLong = 4, kRational = 5, kAscii = 2;

// Holds the reader's result together with every line passed to its warning sink, in the order they
// arrived.
struct Parsed {
  Result<std::vector<ExifEntry>> entries;
  std::vector<std::string> warnings;
};

// entries starts as an empty success only so that Parsed can be built, then the real result
// replaces it. The lambda captures p by reference, so warnings are kept even when the parse fails.
Parsed parse(const Bytes& file) {
  Parsed p{std::vector<ExifEntry>{}, {}};
  p.entries = parse_exif_entries(file, [&](std::string_view line) { p.warnings.emplace_back(line); });
  return p;
}

// Places the Exif APP1 first and a quantisation table segment after it, matching the position the
// reader requires for the Exif segment.
Bytes exif_jpeg(const Bytes& tiff) { return jpeg({exif_app1(tiff), dqt()}); }

// Gives the tags in reader order, which shows the order in which directories were visited.
std::vector<std::uint16_t> tags_of(const std::vector<ExifEntry>& entries) {
  std::vector<std::uint16_t> tags;
  for (const auto& e : entries) tags.push_back(e.tag);
  return tags;
}

// Runs every test once per TIFF byte order; the parameter true builds little-endian data, as the
// instantiation names show.
class ByteOrder : public testing::TestWithParam<bool> {
 protected:
  TiffBuilder t{GetParam()};
};

TEST_P(ByteOrder, OrientationAsShort) {
  const auto p = parse(exif_jpeg(t.build({{{274, kShort, 1, t.u16({6})}}})));
  ASSERT_TRUE(p.entries);
  ASSERT_EQ(p.entries->size(), 1u);
  const ExifEntry& e = p.entries->front();
  EXPECT_EQ(e.tag, 274);
  EXPECT_EQ(e.type, TiffType::U16);
  EXPECT_EQ(e.count, 1u);
  EXPECT_EQ(std::vector<std::uint16_t>(e.u16_values().begin(), e.u16_values().end()), std::vector<std::uint16_t>{6});
  EXPECT_TRUE(p.warnings.empty());
}

// Type and count mismatches against the known-tag table only warn, and the entry is still
// returned. When both mismatch, the type line comes before the count line. The unknown type code
// 13 is reported as format 0 (Unknown). Orientation values 0 and 9 draw no warning, so values are
// not range-checked. The tag appears in hex and then in decimal, for example 112 and 274.
TEST_P(ByteOrder, WarningsForTypeAndCount) {
  struct Case {
    TiffBuilder::Entry entry;
    std::vector<std::string> warnings;
  };
  const Case cases[] = {
      {{274, kLong, 1, t.u32({6})}, {"EXIF tag 112 274 (Orientation), expected format 3 (U16), found 4 (U32)"}},
      {{274, kShort, 2, t.u16({6, 1})}, {"EXIF tag 112 274 (Orientation), format 3, expected count 1..1 found 2"}},
      {{274, kLong, 2, t.u32({6, 1})},
       {"EXIF tag 112 274 (Orientation), expected format 3 (U16), found 4 (U32)",
        "EXIF tag 112 274 (Orientation), format 3, expected count 1..1 found 2"}},
      {{274, kShort, 0, {}}, {"EXIF tag 112 274 (Orientation), format 3, expected count 1..1 found 0"}},
      {{274, 13, 1, t.u32({6})}, {"EXIF tag 112 274 (Orientation), expected format 3 (U16), found 0 (Unknown)"}},
      {{274, kShort, 1, t.u16({0})}, {}},
      {{274, kShort, 1, t.u16({9})}, {}},
      {{282, kShort, 1, t.u16({72})},
       {"EXIF tag 11a 282 (Image resolution in width direction), expected format 5 (URational), found 3 (U16)"}},
      // SHORT or LONG both valid for the image width: never a warning.
      {{256, kShort, 1, t.u16({640})}, {}},
      {{256, kLong, 1, t.u32({640})}, {}},
      // A tag the reader does not know.
      {{50000, kLong, 7, Bytes(28, 0)}, {}},
  };
  for (const Case& c : cases) {
    const auto p = parse(exif_jpeg(t.build({{c.entry}})));
    ASSERT_TRUE(p.entries) << c.entry.tag;
    EXPECT_EQ(p.entries->size(), 1u) << c.entry.tag;  // the entry stays either way
    EXPECT_EQ(p.warnings, c.warnings) << c.entry.tag << " type " << c.entry.type;
  }
}

// IFD0 entries come first in their own order, pointer entries included. The sub-directories follow
// in the order their pointers appear in IFD0: GPS (34853) is listed before Exif (34665), so GPS
// tags 0 and 2 precede the Exif tags. The final 1 and 2 on pointer entries refer by position to
// the directories passed to build. ASCII values keep their trailing NUL.
TEST_P(ByteOrder, IfdZeroThenExifThenGpsInPointerOrder) {
  const Dir ifd0 = {{271, kAscii, 6, bytes(std::string_view("Maker\0", 6))},
                    {34853, kLong, 1, {}, 2},
                    {274, kShort, 1, t.u16({3})},
                    {34665, kLong, 1, {}, 1}};
  const Dir exif_dir = {{33434, kRational, 1, t.u32({1, 250})}, {36864, 7, 4, bytes("0230")}};
  const Dir gps_dir = {{0, 1, 4, {2, 3, 0, 0}}, {2, kRational, 3, t.u32({10, 1, 20, 1, 30, 1})}};
  const auto p = parse(exif_jpeg(t.build({ifd0, exif_dir, gps_dir})));
  ASSERT_TRUE(p.entries);
  EXPECT_EQ(tags_of(*p.entries), (std::vector<std::uint16_t>{271, 34853, 274, 34665, 0, 2, 33434, 36864}));
  EXPECT_TRUE(p.warnings.empty());
  const auto& entries = *p.entries;
  EXPECT_EQ(std::get<std::string>(entries[0].values), std::string("Maker\0", 6));
  EXPECT_EQ(std::get<std::vector<std::uint8_t>>(entries[4].values), (Bytes{2, 3, 0, 0}));
  EXPECT_EQ(std::get<std::vector<URational>>(entries[5].values),
            (std::vector<URational>{{10, 1}, {20, 1}, {30, 1}}));
  EXPECT_EQ(std::get<std::vector<URational>>(entries[6].values), (std::vector<URational>{{1, 250}}));
}

// Type codes 8, 10, 11 and 6 decode as signed 16-bit, signed rational, 32-bit float and signed
// byte in the file's byte order, so 0xFFFE reads as -2 and 0xFFFFFFFF as a numerator of -1.
TEST_P(ByteOrder, SignedAndFloatValues) {
  const Dir ifd0 = {{60000, 8, 2, t.u16({0xFFFE, 5})},
                    {60001, 10, 1, t.u32({0xFFFFFFFF, 3})},
                    {60002, 11, 1, t.u32({0x3FC00000})},  // 1.5f
                    {60003, 6, 2, {0x80, 0x7F}}};
  const auto p = parse(exif_jpeg(t.build({ifd0})));
  ASSERT_TRUE(p.entries);
  ASSERT_EQ(p.entries->size(), 4u);
  EXPECT_EQ(std::get<std::vector<std::int16_t>>((*p.entries)[0].values), (std::vector<std::int16_t>{-2, 5}));
  EXPECT_EQ(std::get<std::vector<IRational>>((*p.entries)[1].values), (std::vector<IRational>{{-1, 3}}));
  EXPECT_EQ(std::get<std::vector<float>>((*p.entries)[2].values), (std::vector<float>{1.5f}));
  EXPECT_EQ(std::get<std::vector<std::int8_t>>((*p.entries)[3].values), (std::vector<std::int8_t>{-128, 127}));
}

// Pointers are followed only out of IFD0. A GPS pointer, or any other pointer held in the Exif
// directory, stays an ordinary entry whose target is not read.
TEST_P(ByteOrder, OnlyIfdZeroPointersAreFollowed) {
  // IFD1 (next-directory offset) and a GPS pointer inside the Exif directory stay unread.
  const Dir ifd0 = {{34665, kLong, 1, {}, 1}};
  const Dir exif_dir = {{34853, kLong, 1, {}, 2}, {40965, kLong, 1, {}, 2}};
  const Dir other = {{274, kShort, 1, t.u16({8})}};
  const Bytes tiff = t.build({ifd0, exif_dir, other});
  // Offset of the third directory: 8 header bytes, then IFD0 (a 2-byte count, one 12-byte entry
  // and a 4-byte next offset), then the Exif directory with two entries.
  const std::uint32_t other_offset = 8 + (2 + 12 + 4) + (2 + 24 + 4);
  const Bytes with_ifd1 = t.build({ifd0, exif_dir, other}, other_offset);
  for (const Bytes& data : {tiff, with_ifd1}) {
    const auto p = parse(exif_jpeg(data));
    ASSERT_TRUE(p.entries);
    EXPECT_EQ(tags_of(*p.entries), (std::vector<std::uint16_t>{34665, 34853, 40965}));
  }
}

// Each rational's 8 bytes of data lie outside its 12-byte entry. An entry whose data falls outside
// the TIFF block is dropped on its own; neither the parse nor the inline Orientation entry is
// affected.
TEST_P(ByteOrder, ValueDataOutsideTheTiffDataIsLeftOut) {
  const Dir ifd0 = {{282, kRational, 1, t.u32({72, 1})},
                    {274, kShort, 1, t.u16({6})},
                    {283, kRational, 1, t.u32({72, 1})}};
  Bytes tiff = t.build({ifd0});
  // Point the first rational past the end, and the last one to an offset
  // whose 64-bit sum with the size would wrap in 32 bits.
  const std::size_t first_value = 8 + 2 + 8, last_value = 8 + 2 + 24 + 8;
  const Bytes far = t.u32({static_cast<std::uint32_t>(tiff.size() - 7)});
  const Bytes wrap = t.u32({0xFFFFFFFC});
  std::copy(far.begin(), far.end(), tiff.begin() + first_value);
  std::copy(wrap.begin(), wrap.end(), tiff.begin() + last_value);
  const auto p = parse(exif_jpeg(tiff));
  ASSERT_TRUE(p.entries);
  EXPECT_EQ(tags_of(*p.entries), (std::vector<std::uint16_t>{274}));

  // A huge count with an offset inside the data is left out too.
  const auto huge = parse(exif_jpeg(t.build({{{270, kAscii, 0xFFFFFFFF, Bytes(8, 'x')}}})));
  ASSERT_TRUE(huge.entries);
  EXPECT_TRUE(huge.entries->empty());
}

// A directory that does not fit fails the whole parse, unlike value data that does not fit. Here
// the Exif pointer 100000 lies past the data.
TEST_P(ByteOrder, DamagedDirectoriesFail) {
  const Dir ifd0 = {{274, kLong, 1, t.u32({6})}, {34665, kLong, 1, t.u32({100000})}};
  const auto past = parse(exif_jpeg(t.build({ifd0})));
  EXPECT_FALSE(past.entries);
  // The warnings recorded before the failure are still delivered.
  EXPECT_EQ(past.warnings,
            std::vector<std::string>{"EXIF tag 112 274 (Orientation), expected format 3 (U16), found 4 (U32)"});

  Bytes tiff = t.build({{{274, kShort, 1, t.u16({6})}}});
  EXPECT_TRUE(parse(exif_jpeg(tiff)).entries);
  // Cuts the last byte of IFD0's 4-byte next-directory offset, which must be present even though
  // it is never followed.
  const Bytes no_next_offset(tiff.begin(), tiff.end() - 1);
  EXPECT_FALSE(parse(exif_jpeg(no_next_offset)).entries);
  // Ends the data 11 bytes into the 12-byte entry.
  const Bytes cut_entry(tiff.begin(), tiff.begin() + 8 + 2 + 11);
  EXPECT_FALSE(parse(exif_jpeg(cut_entry)).entries);

  // Rewrites IFD0's offset in the header (bytes 4 to 7) to one byte before the end, where not even
  // the 2-byte entry count fits.
  Bytes bad_ifd0 = tiff;
  const Bytes far = t.u32({static_cast<std::uint32_t>(tiff.size() - 1)});
  std::copy(far.begin(), far.end(), bad_ifd0.begin() + 4);
  EXPECT_FALSE(parse(exif_jpeg(bad_ifd0)).entries);

  // An Exif directory with no room for its entries.
  Dir pointing = {{34665, kLong, 1, {}, 1}};
  Bytes sub = t.build({pointing, {{274, kShort, 1, t.u16({6})}}});
  // Removes the trailing 4-byte next offset and 3 more bytes, which cuts into the Exif directory's
  // single entry.
  sub.resize(sub.size() - 4 - 3);
  EXPECT_FALSE(parse(exif_jpeg(sub)).entries);
}

// Names each run in the test output by its byte order.
INSTANTIATE_TEST_SUITE_P(Exif, ByteOrder, testing::Values(true, false),
                         [](const auto& param_info) { return param_info.param ? "LittleEndian" : "BigEndian"; });

// The first APP1 must be Exif and may follow only APP0 and comment segments. An XMP APP1, an ICC
// segment, a DQT or a start-of-scan before it makes the search fail. Truncated segments, lengths
// below 2, stray non-marker bytes, non-JPEG input and a malformed or cut TIFF header fail as well.
TEST(ParseExifEntries, FindingTheData) {
  const TiffBuilder t(false);
  const Bytes tiff = t.build({{{274, kShort, 1, t.u16({6})}}});
  struct Case {
    const char* name;
    Bytes file;
    bool ok;
  };
  const Case cases[] = {
      {"exif first", jpeg({exif_app1(tiff)}), true},
      {"jfif then exif", jpeg({jfif_app0(), segment(0xFE, bytes("c")), exif_app1(tiff)}), true},
      {"xmp first app1", jpeg({jfif_app0(), xmp_app1(), exif_app1(tiff)}), false},
      {"icc first", jpeg({icc_chunk(1, 1, Bytes(20, 0)), exif_app1(tiff)}), false},
      {"dqt first", jpeg({dqt(), exif_app1(tiff)}), false},
      {"no app1", jpeg({jfif_app0(), dqt()}), false},
      {"app1 too short", jpeg({jfif_app0(), segment(0xE1, bytes("Exif"))}), false},
      {"runs off the end", concat({{0xFF, 0xD8}, jfif_app0()}), false},
      {"segment past the end", concat({{0xFF, 0xD8}, jfif_app0(), {0xFF, 0xE1, 0x10, 0x00, 'E'}}), false},
      {"length below 2", concat({{0xFF, 0xD8}, jfif_app0(), {0xFF, 0xE1, 0x00, 0x01, 0, 0}}), false},
      {"not a marker", concat({{0xFF, 0xD8}, jfif_app0(), {0x00}, exif_app1(tiff)}), false},
      {"short file", {0xFF, 0xD8, 0xFF, 0xE1, 0, 8, 'E', 'x', 'i', 'f'}, false},
      {"png", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13}, false},
      {"empty", {}, false},
      {"bad tiff header", jpeg({exif_app1(bytes("II*\1\x08\0\0\0"))}), false},
      {"tiff header cut", jpeg({exif_app1(bytes("MM\0*\0\0"))}), false},
  };
  for (const Case& c : cases) EXPECT_EQ(bool(parse(c.file).entries), c.ok) << c.name;

  const Bytes sos_first = concat({{0xFF, 0xD8}, jfif_app0(), sos_header(), exif_app1(tiff)});
  EXPECT_FALSE(parse(sos_first).entries);
}

// A second Exif APP1 is never read, so Orientation comes out as 6 and not 8.
TEST(ParseExifEntries, OnlyTheFirstApp1Decides) {
  const TiffBuilder t(true);
  const auto p = parse(jpeg({exif_app1(t.build({{{274, kShort, 1, t.u16({6})}}})),
                             exif_app1(t.build({{{274, kShort, 1, t.u16({8})}}}))}));
  ASSERT_TRUE(p.entries);
  ASSERT_EQ(p.entries->size(), 1u);
  EXPECT_EQ(p.entries->front().first_unsigned(), 6u);
}

// Without a sink, each warning goes to standard error as its own newline-terminated line, and the
// parse still succeeds.
TEST(ParseExifEntries, DefaultSinkWritesWholeLinesToStderr) {
  const TiffBuilder t(true);
  const Bytes file = exif_jpeg(t.build({{{274, kLong, 2, t.u32({6, 1})}}}));
  testing::internal::CaptureStderr();
  const auto entries = parse_exif_entries(file);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(entries);
  EXPECT_EQ(err,
            "EXIF tag 112 274 (Orientation), expected format 3 (U16), found 4 (U32)\n"
            "EXIF tag 112 274 (Orientation), format 3, expected count 1..1 found 2\n");
}

// A realistic block with ASCII, SHORT, RATIONAL, UNDEFINED and signed rational entries across all
// three directories must pass every known-tag check. This keeps the table in line with common
// camera encodings.
TEST(ParseExifEntries, ATypicalCameraBlockDrawsNoWarning) {
  const TiffBuilder t(false);
  const Dir ifd0 = {{271, kAscii, 6, bytes(std::string_view("Canon\0", 6))},
                    {272, kAscii, 4, bytes(std::string_view("X10\0", 4))},
                    {274, kShort, 1, t.u16({1})},
                    {282, kRational, 1, t.u32({72, 1})},
                    {283, kRational, 1, t.u32({72, 1})},
                    {296, kShort, 1, t.u16({2})},
                    {306, kAscii, 20, bytes(std::string_view("2024:01:02 03:04:05\0", 20))},
                    {531, kShort, 1, t.u16({1})},
                    {34665, kLong, 1, {}, 1},
                    {34853, kLong, 1, {}, 2}};
  const Dir exif_dir = {{33434, kRational, 1, t.u32({1, 60})},  {33437, kRational, 1, t.u32({28, 10})},
                        {34850, kShort, 1, t.u16({2})},         {34855, kShort, 1, t.u16({200})},
                        {36864, 7, 4, bytes("0231")},           {37121, 7, 4, {1, 2, 3, 0}},
                        {37377, 10, 1, t.u32({5, 1})},          {37380, 10, 1, t.u32({0, 1})},
                        {37385, kShort, 1, t.u16({16})},        {37386, kRational, 1, t.u32({50, 1})},
                        {37396, kShort, 4, t.u16({1, 2, 3, 4})}, {40960, 7, 4, bytes("0100")},
                        {40961, kShort, 1, t.u16({1})},         {40962, kLong, 1, t.u32({4000})},
                        {40963, kShort, 1, t.u16({3000})},      {41729, 7, 1, {1}},
                        {42034, kRational, 4, t.u32({24, 1, 70, 1, 28, 10, 28, 10})}};
  const Dir gps = {{0, 1, 4, {2, 3, 0, 0}}, {1, kAscii, 2, bytes(std::string_view("N\0", 2))},
                   {2, kRational, 3, t.u32({1, 1, 2, 1, 3, 1})}, {5, 1, 1, {0}},
                   {29, kAscii, 11, bytes(std::string_view("2024:01:02\0", 11))}};
  const auto p = parse(exif_jpeg(t.build({ifd0, exif_dir, gps})));
  ASSERT_TRUE(p.entries);
  EXPECT_EQ(p.entries->size(), ifd0.size() + exif_dir.size() + gps.size());
  EXPECT_EQ(p.warnings, std::vector<std::string>{});
}

// Tags that allow more than one type, such as the image width (SHORT or LONG), have no table
// entry, which is why such tags are never checked. Type codes 0 to 12 map to names in TIFF order.
TEST(KnownTags, OrientationAndTypeNames) {
  const KnownTag* orientation = find_known_tag(274);
  ASSERT_NE(orientation, nullptr);
  EXPECT_EQ(orientation->description, "Orientation");
  EXPECT_EQ(orientation->identifier, "Orientation");
  EXPECT_EQ(orientation->type, TiffType::U16);
  EXPECT_EQ(orientation->count_range, (std::pair<std::uint32_t, std::uint32_t>{1, 1}));
  for (const std::uint16_t ambiguous : std::initializer_list<std::uint16_t>{256, 257, 273, 278, 279, 322, 323, 325, 40962, 40963}) {
    EXPECT_EQ(find_known_tag(ambiguous), nullptr) << ambiguous;
  }
  const char* names[] = {"Unknown", "U8",  "Ascii", "U16",       "U32", "URational", "I8",
                         "Undefined", "I16", "I32", "IRational", "F32", "F64"};
  for (int code = 0; code <= 12; ++code) {
    EXPECT_EQ(tiff_type_name(static_cast<TiffType>(code)), names[code]);
  }
}

}  // namespace
}  // namespace platform_v618::exif
