// The model step: building the session, the model input of a 12-megapixel
// photograph, and one inference, cold (first run of a session) and warm.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "imaging/image.h"
#include "morvil_core/model_session.h"
#include "os/system.h"

namespace {

using platform_v618::imaging::Image;
using platform_v618::imaging::PixelFormat;
using tarnex::morvil_core::build_model_input;
using tarnex::morvil_core::build_session;
using tarnex::morvil_core::ModelInput;
using tarnex::morvil_core::ModelSession;
using tarnex::morvil_core::run_inference;

double peak_rss_mib() {
  return static_cast<double>(platform_v618::os::peak_resident_bytes()) / (1024.0 * 1024.0);
}

// Ends the process with status 1 and the error message if the session cannot be built.
ModelSession session_or_exit() {
  auto session = build_session();
  if (!session) {
    std::fprintf(stderr, "%s\n", session.error().message.c_str());
    std::exit(1);
  }
  return std::move(*session);
}

/// A 4000 x 3000 Rgb8 photograph with detail at every scale (no two rows alike).
const Image& photo_12mp() {
  // The photograph is built once, on the first call, and shared by every benchmark. Each caller
  // makes that call before its timed loop.
  static const Image photo = [] {
    Image image = Image::uninitialized(4000, 3000, PixelFormat::Rgb8);
    auto samples = image.samples<std::uint8_t>();
    for (std::uint32_t y = 0; y < image.height(); ++y) {
      for (std::uint32_t x = 0; x < image.width(); ++x) {
        // The index assumes rows of exactly 3 x width bytes.
        std::uint8_t* p = &samples[3 * (std::size_t{y} * image.width() + x)];
        const double r = std::hypot(static_cast<double>(x) - 2000.0, static_cast<double>(y) - 1500.0);
        // Red ramps from 0 to 255 across the width (x = 3999 gives 255), and green does the same
        // down the height.
        p[0] = static_cast<std::uint8_t>(x * 255 / 3999);
        p[1] = static_cast<std::uint8_t>(y * 255 / 2999);
        // Blue makes rings around the centre (2000, 1500), one every 14π (about 44) pixels of
        // radius, crossed with a wave along x. 127.5 ± 127.5 keeps it within 0 to 255.
        p[2] = static_cast<std::uint8_t>(127.5 + 127.5 * std::sin(r / 7.0) * std::cos(x / 13.0));
      }
    }
    return image;
  }();
  return photo;
}

void BM_build_session(benchmark::State& state) {
  for (auto _ : state) {
    ModelSession session = session_or_exit();
    benchmark::DoNotOptimize(session.session());
  }
  state.counters["peak_rss_MiB"] = peak_rss_mib();
}
// Three iterations, each building a whole session.
BENCHMARK(BM_build_session)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_build_model_input_12mp(benchmark::State& state) {
  const Image& photo = photo_12mp();
  for (auto _ : state) {
    ModelInput input = build_model_input(photo);
    benchmark::DoNotOptimize(input.values().data());
  }
  state.counters["megapixels"] = static_cast<double>(photo.pixel_count()) / 1e6;
  state.counters["peak_rss_MiB"] = peak_rss_mib();
}
BENCHMARK(BM_build_model_input_12mp)->Unit(benchmark::kMillisecond);

void BM_run_inference_cold(benchmark::State& state) {
  // The input is built once, outside the loop, so only inference is timed.
  const ModelInput input = build_model_input(photo_12mp());
  for (auto _ : state) {
    state.PauseTiming();
    // Each iteration gets a fresh session built while timing is paused, so the timed inference is
    // always the first run of its session.
    std::optional<ModelSession> session(session_or_exit());
    state.ResumeTiming();
    {
      // The output goes before its session does.
      auto output = run_inference(*session, input);
      benchmark::DoNotOptimize(output);
    }
    state.PauseTiming();
    // Destroying the session is also kept out of the timing.
    session.reset();
    state.ResumeTiming();
  }
  state.counters["peak_rss_MiB"] = peak_rss_mib();
}
BENCHMARK(BM_run_inference_cold)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_run_inference_warm(benchmark::State& state) {
  const ModelInput input = build_model_input(photo_12mp());
  ModelSession session = session_or_exit();
  // The first runs of a session plan its memory; they are the cold case.
  for (int i = 0; i < 2; ++i) {
    benchmark::DoNotOptimize(run_inference(session, input));
  }
  for (auto _ : state) {
    auto output = run_inference(session, input);
    // A failed inference marks the benchmark as errored and stops it, rather than timing failures.
    if (!output) {
      state.SkipWithError(output.error().message.c_str());
      break;
    }
    benchmark::DoNotOptimize(output->values().data());
  }
  state.counters["peak_rss_MiB"] = peak_rss_mib();
}
// Runs for at least 3 seconds.
BENCHMARK(BM_run_inference_warm)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
