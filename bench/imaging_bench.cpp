// Imaging stages at photograph size: the 512x512 model input from a 12 MP
// photograph, and the stretch of the 512x512 layer and matte back to 12 MP,
// each on the fast path and on the reference.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "imaging/detail/fast_paths.h"
#include "imaging/detail/resize.h"
#include "imaging/imaging.h"

namespace {

using platform_v618::imaging::Image;
using platform_v618::imaging::PixelFormat;
namespace imaging = platform_v618::imaging;

Image photograph(std::uint32_t w, std::uint32_t h, PixelFormat format) {
  Image image(w, h, format);
  std::uint32_t state = 12345;
  for (auto& b : image.bytes()) {
    state = state * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>(state >> 24);
  }
  return image;
}

// state.range(0): 1 fast path, 0 reference.
void set_path(const benchmark::State& state) { imaging::detail::set_fast_paths(state.range(0) != 0); }

void BM_ModelInputFrom12MP(benchmark::State& state) {
  set_path(state);
  const Image image = photograph(4000, 3000, PixelFormat::Rgb8);
  for (auto _ : state) {
    Image rgb = imaging::convert_to_rgb8(imaging::resample_lanczos3(image, 512, 512));
    benchmark::DoNotOptimize(rgb.bytes().data());
  }
}
BENCHMARK(BM_ModelInputFrom12MP)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StretchTo12MP(benchmark::State& state) {
  set_path(state);
  const auto format = state.range(1) == 4 ? PixelFormat::Rgba8 : PixelFormat::L8;
  const Image layer = photograph(512, 512, format);
  for (auto _ : state) {
    Image stretched = imaging::resample_lanczos3(layer, 4000, 3000);
    benchmark::DoNotOptimize(stretched.bytes().data());
  }
}
BENCHMARK(BM_StretchTo12MP)
    ->ArgNames({"fast", "channels"})
    ->Args({1, 4})
    ->Args({1, 1})
    ->Args({0, 4})
    ->Args({0, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
