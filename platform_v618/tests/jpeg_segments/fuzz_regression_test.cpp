// Replays every input that once crashed the metadata fuzzer through the
// segment editor and the EXIF reader.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "exif/exif.h"
#include "jpeg_segments/jpeg_segments.h"

namespace {

namespace fs = std::filesystem;
namespace segs = platform_v618::jpeg_segments;

// Feeds every stored file to both the EXIF reader and the segment parser, whichever module's
// directory it came from. A module without a directory is skipped, and the `.keep` placeholder is
// not read. Apart from the one EXIF write-back check, an input passes just by returning.
TEST(FuzzRegressions, EveryStoredInputParsesWithoutFault) {
  const fs::path root = fs::path(TARNEX_SOURCE_DIR) / "platform_v618" / "tests" / "fuzz_regressions";
  std::size_t replayed = 0;
  for (const char* module : {"jpeg_segments", "exif"}) {
    const fs::path dir = root / module;
    if (!fs::is_directory(dir)) continue;
    for (const auto& file : fs::directory_iterator(dir)) {
      if (!file.is_regular_file() || file.path().filename() == ".keep") continue;
      std::ifstream in(file.path(), std::ios::binary);
      const std::vector<std::uint8_t> data{std::istreambuf_iterator<char>(in), {}};
      SCOPED_TRACE(file.path().string());
      (void)platform_v618::exif::parse_exif_entries(data, [](std::string_view) {});
      // Only inputs that parse go on to the ICC, EXIF, serialize and set calls; a parse error is
      // not a failure here.
      if (auto parsed = segs::parse_jpeg_segments(data)) {
        (void)segs::get_jpeg_icc_profile(*parsed);
        auto block = segs::get_jpeg_exif(*parsed);
        std::vector<std::uint8_t> out;
        segs::serialize_jpeg_segments(*parsed, out);
        // The block read back (or nullopt, which removes the EXIF segments) must be accepted
        // again. A segment's contents are at most 65,535 - 2 = 65,533 bytes, and minus the 6-byte
        // header that leaves 65,527, exactly the largest block `set_jpeg_exif` takes.
        EXPECT_TRUE(segs::set_jpeg_exif(*parsed, block));
      }
      ++replayed;
    }
  }
  // The count goes into the test report; the test still passes when it is 0.
  RecordProperty("replayed", static_cast<int>(replayed));
}

}  // namespace
