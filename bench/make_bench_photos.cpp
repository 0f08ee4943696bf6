// Makes large benchmark photographs: a sample upscaled with Lanczos3, written as JPEG.
// usage: make_bench_photos SAMPLE OUT_DIR COUNT WIDTH HEIGHT
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "imaging/imaging.h"
#include "os/file_io.h"

namespace imaging = platform_v618::imaging;
namespace os = platform_v618::os;

// The arguments are SAMPLE, OUT_DIR, COUNT, WIDTH and HEIGHT, in that order; any other count exits
// with status 2.
int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: %s SAMPLE OUT_DIR COUNT WIDTH HEIGHT\n", argv[0]);
    return 2;
  }
  const std::filesystem::path out_dir = argv[2];
  // atoi gives 0 for text that is not a number, so a COUNT that does not parse writes no files.
  const int count = std::atoi(argv[3]);
  const auto width = static_cast<std::uint32_t>(std::atoi(argv[4]));
  const auto height = static_cast<std::uint32_t>(std::atoi(argv[5]));
  auto bytes = os::read_file(argv[1]);
  if (!bytes) return std::fprintf(stderr, "%s\n", bytes.error().message.c_str()), 1;
  auto image = imaging::decode_image(std::move(*bytes));
  if (!image) return std::fprintf(stderr, "%s\n", image.error().message.c_str()), 1;
  // The sample is converted to Rgb8 before the upscale, so the JPEG carries no alpha.
  const imaging::Image large = imaging::resample_lanczos3(imaging::convert_to_rgb8(*image), width, height);
  // The image is encoded once at quality 92, and each of the COUNT files gets these same bytes.
  auto jpeg = imaging::encode_jpeg(large, 92);
  if (!jpeg) return std::fprintf(stderr, "%s\n", jpeg.error().message.c_str()), 1;
  // If the directory cannot be made, the program returns 1 without printing a message.
  if (auto made = os::create_dir_all(out_dir); !made) return 1;
  for (int i = 0; i < count; ++i) {
    const auto path = out_dir / ("photo_" + std::to_string(i) + ".jpg");
    if (auto w = os::write_file_atomic(path, *jpeg); !w) {
      std::fprintf(stderr, "%s\n", w.error().message.c_str());
      return 1;
    }
  }
  return 0;
}
