// libFuzzer target: the JPEG segment editor and the EXIF reader on any bytes.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "exif/exif.h"
#include "jpeg_segments/jpeg_segments.h"

namespace segs = platform_v618::jpeg_segments;
namespace exif = platform_v618::exif;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);

  // Warnings are formatted but not printed: the fuzzer's output stays readable.
  std::size_t warning_bytes = 0;
  auto entries = exif::parse_exif_entries(bytes, [&](std::string_view line) { warning_bytes += line.size(); });
  if (entries) {
    for (const auto& e : *entries) (void)e.first_unsigned();
  }

  auto segments = segs::parse_jpeg_segments(bytes);
  if (!segments) return 0;
  auto icc = segs::get_jpeg_icc_profile(*segments);
  auto block = segs::get_jpeg_exif(*segments);
  // Only a stream that reached its SOS is written back whole (an early EOI is not kept).
  if (segments->empty() || segments->back().marker != segs::kMarkerSos) return 0;

  // A parsed list written back must parse to the same list.
  std::vector<std::uint8_t> written;
  segs::serialize_jpeg_segments(*segments, written);
  auto again = segs::parse_jpeg_segments(written);
  if (!again || *again != *segments) __builtin_trap();

  // Putting the metadata back and reading it again gives the same metadata.
  if (block && !segs::set_jpeg_exif(*segments, block)) __builtin_trap();
  if (icc && !segs::set_jpeg_icc_profile(*segments, icc)) __builtin_trap();
  written.clear();
  segs::serialize_jpeg_segments(*segments, written);
  auto edited = segs::parse_jpeg_segments(written);
  if (!edited) __builtin_trap();
  if (segs::get_jpeg_exif(*edited) != block) __builtin_trap();
  if (icc && segs::get_jpeg_icc_profile(*edited) != icc) __builtin_trap();
  return 0;
}
