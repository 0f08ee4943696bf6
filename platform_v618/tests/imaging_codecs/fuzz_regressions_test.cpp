// Replays every input under tests/fuzz_regressions/decode/: each once broke
// a decoder. They must now decode or fail with a message, and what decodes
// must be a whole image.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "codec_fixtures.h"
#include "imaging/imaging.h"

namespace {

TEST(DecodeFuzzRegressions, EveryStoredInputDecodesOrFailsCleanly) {
  const std::filesystem::path dir = std::filesystem::path(TARNEX_SOURCE_DIR) / "platform_v618/tests/fuzz_regressions/decode";
  ASSERT_TRUE(std::filesystem::is_directory(dir));
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (!entry.is_regular_file() || entry.path().filename().string().starts_with(".")) continue;
    SCOPED_TRACE(entry.path().filename().string());
    auto decoded = platform_v618::imaging::decode_image(codec_test::read_file(entry.path().string()));
    if (decoded) {
      EXPECT_GT(decoded->width(), 0u);
      EXPECT_GT(decoded->height(), 0u);
      EXPECT_EQ(decoded->bytes().size(), decoded->byte_size());
    } else {
      EXPECT_FALSE(decoded.error().message.empty());
    }
  }
}

}  // namespace
