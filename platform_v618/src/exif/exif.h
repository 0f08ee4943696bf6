// EXIF reader: the tagged entries of IFD0 and the Exif and GPS directories
// of a JPEG file's first APP1 segment.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "os/error.h"

namespace platform_v618::exif {

/// TIFF field types by their stored code; any code outside 1..12 reads as Unknown.
enum class TiffType : std::uint8_t {
  Unknown = 0, U8, Ascii, U16, U32, URational, I8, Undefined, I16, I32, IRational, F32, F64
};

/// "Unknown", "U8", "Ascii", "U16", ...
std::string_view tiff_type_name(TiffType type);

inline constexpr std::uint16_t kTagOrientation = 274;
inline constexpr std::uint16_t kTagExifPointer = 34665;
inline constexpr std::uint16_t kTagGpsPointer = 34853;

struct URational {
  std::uint32_t numerator = 0;
  std::uint32_t denominator = 0;
  friend bool operator==(const URational&, const URational&) = default;
};
struct IRational {
  std::int32_t numerator = 0;
  std::int32_t denominator = 0;
  friend bool operator==(const IRational&, const IRational&) = default;
};

/// The values of an entry by type: U8 and Undefined as bytes, Ascii as the
/// stored bytes (NULs included), Unknown as nothing.
using ExifValues =
    std::variant<std::monostate, std::vector<std::uint8_t>, std::string, std::vector<std::uint16_t>,
                 std::vector<std::uint32_t>, std::vector<URational>, std::vector<std::int8_t>,
                 std::vector<std::int16_t>, std::vector<std::int32_t>, std::vector<IRational>,
                 std::vector<float>, std::vector<double>>;

struct ExifEntry {
  std::uint16_t tag = 0;
  TiffType type = TiffType::Unknown;
  std::uint32_t count = 0;
  ExifValues values;

  /// The 16-bit values of a U16 entry; empty for any other type.
  std::span<const std::uint16_t> u16_values() const;
  /// The first value of a U16 or U32 entry.
  std::optional<std::uint32_t> first_unsigned() const;
};

/// A tag the reader checks: its names, the one type the standards give it
/// and, when they fix it, the range of its count.
struct KnownTag {
  std::uint16_t tag;
  std::string_view description;
  std::string_view identifier;
  TiffType type;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> count_range;
};

/// The known tag `tag`, or nullptr.
const KnownTag* find_known_tag(std::uint16_t tag);

/// Receives each warning line, without its line end.
using WarningSink = std::function<void(std::string_view line)>;

/// Writes `line` and a line end to standard error in one write.
void write_warning_to_stderr(std::string_view line);

/// Parses the EXIF data of a whole JPEG file: IFD0's entries in stored order,
/// then those of the Exif and GPS directories that IFD0 points to. Entries
/// whose value data lies outside the TIFF data are left out. Fails when the
/// file is not a JFIF/Exif JPEG, its first APP1 is missing or not EXIF, or
/// the TIFF header or a directory is damaged. A known tag with an unexpected
/// type or count draws a warning; the warnings go to `sink` once parsing has
/// finished, successful or not, in the order recorded.
Result<std::vector<ExifEntry>> parse_exif_entries(std::span<const std::uint8_t> data,
                                                  const WarningSink& sink = write_warning_to_stderr);

}  // namespace platform_v618::exif
