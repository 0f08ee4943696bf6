// composite_background on a 12-megapixel photograph: opaque colour over Rgb8,
// translucent colour over Rgba8, fast paths on and off, and the blend alone.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "imaging/detail/blend.h"
#include "imaging/detail/fast_paths.h"
#include "imaging/imaging.h"
#include "morvil_core/matte.h"
#include "os/system.h"

namespace {

namespace imaging = platform_v618::imaging;
using tarnex::morvil_core::MATTE_BYTES;
using tarnex::morvil_core::MODEL_INPUT_SIZE;

// Together 4000 x 3000 is 12,000,000 pixels per run, the amount per iteration that the Mpixel/s
// counter reports. An Rgb8 copy of the photograph is 36,000,000 bytes and an Rgba8 one is
// 48,000,000.
constexpr std::uint32_t kWidth = 4000;
constexpr std::uint32_t kHeight = 3000;

/// A portrait-like output: an ellipse of subject with an edge a few model
/// pixels soft, so most of the photograph is fully covered or fully clear.
std::vector<float> portrait_output() {
  // The loops below write MODEL_INPUT_SIZE squared entries, so they rely on MATTE_BYTES being at
  // least that many.
  std::vector<float> out(MATTE_BYTES);
  for (std::uint32_t y = 0; y < MODEL_INPUT_SIZE; ++y) {
    for (std::uint32_t x = 0; x < MODEL_INPUT_SIZE; ++x) {
      const double dx = (x - 256.0) / 150.0;
      const double dy = (y - 300.0) / 220.0;
      // d is the signed distance outside an ellipse centred at (256, 300) with semi-axes 150 and
      // 220, and the logistic below turns it into coverage. At x = 256, y = 300, d = -150 and the
      // value is all but 1; at x = 406 on that row d = 0 and the value is 0.5; at x = 407, d = 1
      // and the value is about 0.27.
      const double d = (std::sqrt(dx * dx + dy * dy) - 1.0) * 150.0;
      out[std::size_t{y} * MODEL_INPUT_SIZE + x] = static_cast<float>(1.0 / (1.0 + std::exp(d)));
    }
  }
  return out;
}

/// The worst case: every value partial and no two neighbours alike.
std::vector<float> noise_output() {
  std::vector<float> out(MATTE_BYTES);
  // With a fixed seed, every run and every benchmark sees the same noise.
  std::mt19937 rng(1);
  // Keeping values within 0.02 to 0.98 means no value is fully covered or fully clear.
  std::uniform_real_distribution<float> d(0.02f, 0.98f);
  for (auto& v : out) v = d(rng);
  return out;
}

imaging::Image photo(imaging::PixelFormat format) {
  imaging::Image image = imaging::Image::uninitialized(kWidth, kHeight, format);
  // Fixed-seed linear congruential bytes give the same photograph every run, with no flat areas
  // for a fast path to skip.
  std::uint32_t state = 12345;
  for (auto& b : image.bytes()) {
    state = state * 1664525u + 1013904223u;
    // The top byte is taken because the low bits of a power-of-two-modulus generator cycle with
    // short periods.
    b = static_cast<std::uint8_t>(state >> 24);
  }
  return image;
}

void add_counters(benchmark::State& state) {
  // This is set after the timed loop, so it holds what peak_resident_bytes reports once the loop
  // has run, in MiB.
  state.counters["peak_MiB"] =
      static_cast<double>(platform_v618::os::peak_resident_bytes()) / (1024.0 * 1024.0);
  // kIsIterationInvariantRate multiplies the 12 Mpixel of each iteration by the iteration count
  // and divides by time, so 40 ms per iteration shows as 300 Mpixel/s.
  state.counters["Mpixel/s"] = benchmark::Counter(static_cast<double>(kWidth) * kHeight / 1e6,
                                                  benchmark::Counter::kIsIterationInvariantRate);
}

// Args: fast paths (0/1), colour alpha (255 opaque, 128 translucent), matte (0 portrait, 1 noise).
void BM_CompositeBackground(benchmark::State& state) {
  const bool fast = state.range(0) != 0;
  const auto alpha = static_cast<std::uint8_t>(state.range(1));
  // range(2) picks the matte: 0 gives the soft-edged ellipse and 1 the all-partial noise.
  const auto output = state.range(2) == 0 ? portrait_output() : noise_output();
  // The alpha argument also picks the photograph's format: 255 gives Rgb8 and any other value
  // gives Rgba8.
  const auto format = alpha == 255 ? imaging::PixelFormat::Rgb8 : imaging::PixelFormat::Rgba8;
  const imaging::Image original = photo(format);
  // The switch is set once before the loop, so every timed iteration runs with the chosen setting.
  // The call after the loop turns fast paths back on, so later benchmarks in this process do not
  // inherit the reference path.
  imaging::detail::set_fast_paths(fast);
  for (auto _ : state) {
    // The copy is kept out of the timing. Each iteration composites onto a fresh copy of the
    // photograph, so no iteration starts from pixels an earlier one wrote.
    state.PauseTiming();
    imaging::Image image = original;
    state.ResumeTiming();
    auto result = tarnex::morvil_core::composite_background(image, kWidth, kHeight, output,
                                                            tarnex::cli::BackgroundColor{230, 230, 230, alpha});
    benchmark::DoNotOptimize(result);
    // Marking both the result and the pixels as used keeps the compiler from dropping the
    // composite as dead work.
    benchmark::DoNotOptimize(image.bytes().data());
  }
  imaging::detail::set_fast_paths(true);
  add_counters(state);
}
// ArgsProduct runs all 2 x 2 x 2 = 8 combinations, with fast paths on first.
BENCHMARK(BM_CompositeBackground)
    ->ArgNames({"fast", "alpha", "noise"})
    ->ArgsProduct({{1, 0}, {255, 128}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The blend alone, over a stretched layer as the opaque path makes it.
void BM_BlendOver(benchmark::State& state) {
  const bool fast = state.range(0) != 0;
  // range(1) holds a PixelFormat cast to int, as the registration below passes it.
  const auto format = static_cast<imaging::PixelFormat>(state.range(1));
  const auto output = state.range(2) == 0 ? portrait_output() : noise_output();
  const auto matte = tarnex::morvil_core::build_matte(output);
  // The layer is built at 512 x 512 and stretched to the photograph's size once, outside the loop,
  // so only blend_over is timed.
  const imaging::Image layer = imaging::resample_lanczos3(
      tarnex::morvil_core::build_background_layer(512, 512, tarnex::cli::BackgroundColor{230, 230, 230, 255}, *matte), kWidth, kHeight);
  const imaging::Image original = photo(format);
  imaging::detail::set_fast_paths(fast);
  for (auto _ : state) {
    state.PauseTiming();
    // blend_over writes into image, so each iteration blends onto an untouched copy made while
    // timing is paused.
    imaging::Image image = original;
    state.ResumeTiming();
    imaging::blend_over(image, layer);
    benchmark::DoNotOptimize(image.bytes().data());
  }
  imaging::detail::set_fast_paths(true);
  add_counters(state);
}
BENCHMARK(BM_BlendOver)
    ->ArgNames({"fast", "format", "noise"})
    ->ArgsProduct({{1, 0},
                   {static_cast<int>(imaging::PixelFormat::Rgb8), static_cast<int>(imaging::PixelFormat::Rgba8)},
                   {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The translucent path's fused pass alone (fast), against the unfused steps.
void BM_SubjectOverColour(benchmark::State& state) {
  const bool fast = state.range(0) != 0;
  const auto output = state.range(1) == 0 ? portrait_output() : noise_output();
  const auto matte = tarnex::morvil_core::build_matte(output);
  const imaging::Image mask = imaging::resample_lanczos3(
      tarnex::morvil_core::build_matte_image(512, 512, *matte), kWidth, kHeight);
  const imaging::Image original = photo(imaging::PixelFormat::Rgba8);
  const imaging::Rgba colour = {230, 230, 230, 128};
  // The thread count is set before either branch, so the fused and the unfused steps both run with
  // 0, 1 or 4.
  imaging::detail::set_thread_count(static_cast<unsigned>(state.range(2)));
  for (auto _ : state) {
    // The fast branch times only the fused call, and its copy of the photograph is untimed. The
    // other branch times every unfused step (the fill, the conversion, the matte and the blend),
    // since all of them are the work the fused pass replaces.
    if (fast) {
      state.PauseTiming();
      imaging::Image out = original;
      state.ResumeTiming();
      imaging::detail::composite_masked_over_colour_fast(out, mask, colour);
      benchmark::DoNotOptimize(out.bytes().data());
    } else {
      // The reference path applies only to the unfused steps and is set back on before the next
      // iteration.
      imaging::detail::set_fast_paths(false);
      imaging::Image out = imaging::fill_rgba8(kWidth, kHeight, colour);
      imaging::Image subject = imaging::convert_to_rgba8(original);
      tarnex::morvil_core::apply_matte_as_alpha(subject, mask);
      imaging::blend_over(out, subject);
      benchmark::DoNotOptimize(out.bytes().data());
      imaging::detail::set_fast_paths(true);
    }
  }
  // This leaves the count at 0, the value the threads=0 runs use.
  imaging::detail::set_thread_count(0);
  add_counters(state);
}
// This gives 2 x 2 x 3 = 12 runs.
BENCHMARK(BM_SubjectOverColour)
    ->ArgNames({"fast", "noise", "threads"})
    ->ArgsProduct({{1, 0}, {0, 1}, {0, 1, 4}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
