// libFuzzer target: decode arbitrary bytes, then encode what decodes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "imaging/imaging.h"

namespace {

// A smaller budget than the program's keeps each input fast; the checks
// are the same code either way.
constexpr std::uint64_t kFuzzMemoryLimit = 64ull << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace platform_v618::imaging;
  auto image = decode_image(std::vector<std::uint8_t>(data, data + size), kFuzzMemoryLimit);
  if (!image) return 0;
  if (image->byte_size() > (1u << 20)) return 0;
  for (const char* extension : {"png", "bmp", "tiff", "webp"}) {
    auto encoded = encode_by_extension(*image, extension);
    if (!encoded) continue;
    auto again = decode_image(std::move(*encoded), kFuzzMemoryLimit);
    // Lossless formats must give the pixels back, or the writer and reader disagree.
    if (again && again->format() == image->format() && !(*again == *image)) __builtin_trap();
  }
  (void)encode_jpeg(*image, 90);
  return 0;
}
