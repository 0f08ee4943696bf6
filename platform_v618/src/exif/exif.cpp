// EXIF reader: JPEG segment scan, TIFF header, IFD0 and the Exif and GPS
// directories. Every read is bounds-checked against the data it reads from,
// whatever the stored offsets claim.
#include "exif/exif.h"

#include <array>
#include <cstring>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "os/fd.h"

namespace platform_v618::exif {
namespace {

// Each directory entry is a 16-bit tag, a 16-bit type, a 32-bit count and 4 bytes of value or
// offset, as read_entry reads it.
constexpr std::size_t kEntrySize = 12;

Error failure(const char* what) { return Error(what); }

// Bytes per value of each type code; 0 for Unknown.
constexpr std::array<std::uint8_t, 13> kTypeSizes = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};

// True when [offset, offset + size) lies inside a buffer of `limit` bytes.
bool in_bounds(std::uint64_t offset, std::uint64_t size, std::uint64_t limit) {
  // Written as a subtraction so that offset + size cannot overflow; for example offset 10, size 5
  // and limit 12 fail because 5 > 2.
  return offset <= limit && size <= limit - offset;
}

// A non-owning view over the TIFF bytes, so the span must outlive the reader. All offsets count
// from the TIFF header, and the byte order is fixed by that header.
class TiffReader {
 public:
  TiffReader(std::span<const std::uint8_t> data, bool little_endian) : data_(data), little_(little_endian) {}

  std::size_t size() const { return data_.size(); }

  // Callers check bounds first.
  std::uint16_t u16(std::size_t at) const {
    const auto a = data_[at], b = data_[at + 1];
    return static_cast<std::uint16_t>(little_ ? (b << 8 | a) : (a << 8 | b));
  }
  std::uint32_t u32(std::size_t at) const {
    const std::uint32_t a = data_[at], b = data_[at + 1], c = data_[at + 2], d = data_[at + 3];
    return little_ ? (d << 24 | c << 16 | b << 8 | a) : (a << 24 | b << 16 | c << 8 | d);
  }
  std::uint64_t u64(std::size_t at) const {
    const std::uint64_t lo = u32(at), hi = u32(at + 4);
    // The first 32-bit word is the low half in little-endian order and the high half in big-endian
    // order.
    return little_ ? (hi << 32 | lo) : (lo << 32 | hi);
  }

  template <class T, class F>
  std::vector<T> read_array(std::size_t at, std::uint32_t count, std::size_t stride, F read_one) const {
    std::vector<T> values;
    values.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) values.push_back(read_one(at + i * stride));
    return values;
  }

  ExifValues read_values(TiffType type, std::size_t at, std::uint32_t count) const {
    const auto* p = data_.data() + at;
    switch (type) {
      case TiffType::Unknown: return std::monostate{};
      case TiffType::U8:
      case TiffType::Undefined: return std::vector<std::uint8_t>(p, p + count);
      // The string keeps all count bytes, including any terminating NUL the file stores.
      case TiffType::Ascii: return std::string(reinterpret_cast<const char*>(p), count);
      case TiffType::U16: return read_array<std::uint16_t>(at, count, 2, [this](std::size_t i) { return u16(i); });
      case TiffType::U32: return read_array<std::uint32_t>(at, count, 4, [this](std::size_t i) { return u32(i); });
      case TiffType::URational:
        return read_array<URational>(at, count, 8, [this](std::size_t i) { return URational{u32(i), u32(i + 4)}; });
      case TiffType::I8:
        // This lambda indexes the raw pointer, so it subtracts at to turn the absolute offset back
        // into a position after p.
        return read_array<std::int8_t>(at, count, 1, [p, at](std::size_t i) {
          return static_cast<std::int8_t>(p[i - at]);
        });
      case TiffType::I16:
        return read_array<std::int16_t>(at, count, 2, [this](std::size_t i) { return static_cast<std::int16_t>(u16(i)); });
      case TiffType::I32:
        return read_array<std::int32_t>(at, count, 4, [this](std::size_t i) { return static_cast<std::int32_t>(u32(i)); });
      case TiffType::IRational:
        return read_array<IRational>(at, count, 8, [this](std::size_t i) {
          return IRational{static_cast<std::int32_t>(u32(i)), static_cast<std::int32_t>(u32(i + 4))};
        });
      case TiffType::F32:
        return read_array<float>(at, count, 4, [this](std::size_t i) {
          const std::uint32_t bits = u32(i);
          float v;
          std::memcpy(&v, &bits, sizeof v);
          return v;
        });
      case TiffType::F64:
        return read_array<double>(at, count, 8, [this](std::size_t i) {
          const std::uint64_t bits = u64(i);
          double v;
          std::memcpy(&v, &bits, sizeof v);
          return v;
        });
    }
    return std::monostate{};
  }

 private:
  std::span<const std::uint8_t> data_;
  bool little_;
};

class Parser {
 public:
  // Warnings go into the caller's vector, which must outlive the parser.
  explicit Parser(std::vector<std::string>& warnings) : warnings_(warnings) {}

  Result<std::vector<ExifEntry>> parse(std::span<const std::uint8_t> data) {
    auto tiff = find_tiff_data(data);
    if (!tiff) return std::unexpected(std::move(tiff.error()));
    return parse_tiff(*tiff);
  }

 private:
  static Result<std::span<const std::uint8_t>> find_tiff_data(std::span<const std::uint8_t> data) {
    static constexpr std::uint8_t kExif[] = {'E', 'x', 'i', 'f', 0};
    static constexpr std::uint8_t kJfif[] = {'J', 'F', 'I', 'F', 0};
    // Needs at least 11 bytes: the JPEG start marker, the next marker byte, and the "Exif" or
    // "JFIF" identifier at bytes 6 to 10.
    if (data.size() < 11 || data[0] != 0xFF || data[1] != 0xD8 || data[2] != 0xFF ||
        (std::memcmp(data.data() + 6, kExif, 5) != 0 && std::memcmp(data.data() + 6, kJfif, 5) != 0)) {
      return std::unexpected(failure("not a JFIF or Exif JPEG file"));
    }
    std::size_t pos = 2;
    for (;;) {
      // pos never passes the end, because each step was checked by in_bounds, so this subtraction
      // cannot wrap.
      if (data.size() - pos < 4) return std::unexpected(failure("no EXIF segment"));
      if (data[pos] != 0xFF) return std::unexpected(failure("marker expected"));
      const std::uint8_t marker = data[pos + 1];
      const std::size_t length = std::size_t{data[pos + 2]} << 8 | data[pos + 3];
      // The big-endian length counts its own two bytes, so anything below 2 is damaged, and the
      // segment must fit inside the data.
      if (length < 2 || !in_bounds(pos + 2, length, data.size())) {
        return std::unexpected(failure("damaged segment"));
      }
      if (marker == 0xDA) return std::unexpected(failure("no EXIF segment before the image data"));
      if (marker == 0xE1) {
        static constexpr std::uint8_t kHeader[] = {'E', 'x', 'i', 'f', 0, 0};
        if (length < 8 || std::memcmp(data.data() + pos + 4, kHeader, 6) != 0) {
          return std::unexpected(failure("first APP1 segment is not EXIF"));
        }
        // Skips the marker, the length and the 6-byte header, so a segment of length 100 at pos 20
        // gives 92 TIFF bytes starting at 30.
        return data.subspan(pos + 10, length - 8);
      }
      pos += 2 + length;
    }
  }

  Result<std::vector<ExifEntry>> parse_tiff(std::span<const std::uint8_t> tiff) {
    if (tiff.size() < 8) return std::unexpected(failure("TIFF header truncated"));
    bool little;
    if (tiff[0] == 'I' && tiff[1] == 'I' && tiff[2] == 0x2A && tiff[3] == 0) {
      little = true;
    } else if (tiff[0] == 'M' && tiff[1] == 'M' && tiff[2] == 0 && tiff[3] == 0x2A) {
      little = false;
    } else {
      return std::unexpected(failure("not a TIFF header"));
    }
    const TiffReader reader(tiff, little);
    std::vector<ExifEntry> entries;
    // The 32-bit word at offset 4 is IFD0's offset. Only IFD0 must also fit its 4-byte
    // next-directory slot.
    if (auto read = read_directory(reader, reader.u32(4), true, entries); !read) return std::unexpected(read.error());
    // This count is taken before any more entries are added, because reading the sub-directories
    // makes the vector grow.
    const std::size_t ifd0_count = entries.size();

    // Only pointers stored in IFD0 are followed; never IFD1 or interoperability.
    std::vector<std::uint32_t> pointers;
    // The pointers are copied out first because read_directory pushes into entries, which would
    // invalidate the reference e.
    for (std::size_t i = 0; i < ifd0_count; ++i) {
      const ExifEntry& e = entries[i];
      if (e.tag != kTagExifPointer && e.tag != kTagGpsPointer) continue;
      if (auto offset = e.first_unsigned()) pointers.push_back(*offset);
    }
    for (std::uint32_t offset : pointers) {
      if (offset > reader.size()) return std::unexpected(failure("directory pointer past the end"));
      if (auto read = read_directory(reader, offset, false, entries); !read) return std::unexpected(read.error());
    }
    return entries;
  }

  Result<void> read_directory(const TiffReader& reader, std::uint64_t offset, bool needs_next_offset,
                              std::vector<ExifEntry>& entries) {
    if (!in_bounds(offset, 2, reader.size())) return std::unexpected(failure("directory past the end"));
    const std::uint16_t count = reader.u16(static_cast<std::size_t>(offset));
    const std::uint64_t first = offset + 2;
    const std::uint64_t table = std::uint64_t{count} * kEntrySize;
    // The table size is computed in 64 bits, so even 65535 entries cannot overflow.
    if (!in_bounds(first, table + (needs_next_offset ? 4 : 0), reader.size())) {
      return std::unexpected(failure("directory entries past the end"));
    }
    for (std::uint16_t i = 0; i < count; ++i) {
      // This fits in size_t because the bounds check above passed.
      const auto at = static_cast<std::size_t>(first + std::uint64_t{i} * kEntrySize);
      // An entry whose value data lie outside the TIFF bytes is dropped quietly instead of failing
      // the directory.
      if (auto entry = read_entry(reader, at)) {
        check(*entry);
        entries.push_back(std::move(*entry));
      }
    }
    return {};
  }

  // Nothing when the entry's value data lies outside the TIFF data.
  static std::optional<ExifEntry> read_entry(const TiffReader& reader, std::size_t at) {
    // Type codes beyond the size table become Unknown and are kept with no values.
    ExifEntry entry;
    entry.tag = reader.u16(at);
    const std::uint16_t code = reader.u16(at + 2);
    entry.type = code < kTypeSizes.size() ? static_cast<TiffType>(code) : TiffType::Unknown;
    entry.count = reader.u32(at + 4);
    // The multiplication is done in 64 bits, so a count near 2^32 times 8 bytes cannot overflow.
    const std::uint64_t size = std::uint64_t{entry.count} * kTypeSizes[static_cast<std::size_t>(entry.type)];
    if (entry.type == TiffType::Unknown) return entry;  // its size is unknown: no values
    std::uint64_t value_at = at + 8;
    // Values of up to 4 bytes sit inline in the entry, which the directory check already covers;
    // for example a U16 count of 2 is inline, while a count of 3 (6 bytes) is reached through an
    // offset that must be checked.
    if (size > 4) {
      value_at = reader.u32(at + 8);
      if (!in_bounds(value_at, size, reader.size())) return std::nullopt;
    }
    entry.values = reader.read_values(entry.type, static_cast<std::size_t>(value_at), entry.count);
    return entry;
  }

  // Only warns. A wrong type or a count outside the inclusive range still leaves the entry in the
  // result. The tag is printed in hex and in decimal.
  void check(const ExifEntry& entry) {
    const KnownTag* known = find_known_tag(entry.tag);
    if (!known) return;
    const auto expected = static_cast<unsigned>(known->type);
    if (entry.type != known->type) {
      const auto found = static_cast<unsigned>(entry.type);
      warnings_.push_back(fmt::format("EXIF tag {:x} {} ({}), expected format {} ({}), found {} ({})", entry.tag,
                                      entry.tag, known->description, expected, tiff_type_name(known->type), found,
                                      tiff_type_name(entry.type)));
    }
    if (known->count_range && (entry.count < known->count_range->first || entry.count > known->count_range->second)) {
      warnings_.push_back(fmt::format("EXIF tag {:x} {} ({}), format {}, expected count {}..{} found {}", entry.tag,
                                      entry.tag, known->identifier, expected, known->count_range->first,
                                      known->count_range->second, entry.count));
    }
  }

  std::vector<std::string>& warnings_;
};

}  // namespace

std::string_view tiff_type_name(TiffType type) {
  switch (type) {
    case TiffType::Unknown: return "Unknown";
    case TiffType::U8: return "U8";
    case TiffType::Ascii: return "Ascii";
    case TiffType::U16: return "U16";
    case TiffType::U32: return "U32";
    case TiffType::URational: return "URational";
    case TiffType::I8: return "I8";
    case TiffType::Undefined: return "Undefined";
    case TiffType::I16: return "I16";
    case TiffType::I32: return "I32";
    case TiffType::IRational: return "IRational";
    case TiffType::F32: return "F32";
    case TiffType::F64: return "F64";
  }
  return "Unknown";
}

std::span<const std::uint16_t> ExifEntry::u16_values() const {
  // Gives an empty span for any other value type. The span views the entry's vector, so it is
  // valid only while the entry lives unchanged.
  if (const auto* v = std::get_if<std::vector<std::uint16_t>>(&values)) return *v;
  return {};
}

// Accepts only U16 and U32 values, which is how the directory pointers are read; an empty vector
// gives nothing.
std::optional<std::uint32_t> ExifEntry::first_unsigned() const {
  if (const auto* v = std::get_if<std::vector<std::uint16_t>>(&values); v && !v->empty()) return v->front();
  if (const auto* v = std::get_if<std::vector<std::uint32_t>>(&values); v && !v->empty()) return v->front();
  return std::nullopt;
}

void write_warning_to_stderr(std::string_view line) {
  // One write per line, so lines from other threads never split it.
  std::string whole;
  whole.reserve(line.size() + 1);
  whole.append(line);
  whole.push_back('\n');
  (void)os::write_fd(os::kStderrFd, whole);
}

Result<std::vector<ExifEntry>> parse_exif_entries(std::span<const std::uint8_t> data, const WarningSink& sink) {
  std::vector<std::string> warnings;
  // Warnings reach the sink only after parsing ends, failed or not; when sink tests false they are
  // dropped.
  auto entries = Parser(warnings).parse(data);
  if (sink) {
    for (const auto& line : warnings) sink(line);
  }
  return entries;
}

}  // namespace platform_v618::exif
