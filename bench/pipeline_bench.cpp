// Times each stage of processing one photograph and the share of everything
// but inference: JPEG in, JPEG out with the default colour, then the same
// photograph as a PNG cut-out (-b transparent), and the ratio of the two.
// usage: pipeline_bench PHOTO.jpg [REPEATS]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "imaging/imaging.h"
#include "morvil_core/jpeg_metadata.h"
#include "morvil_core/matte.h"
#include "morvil_core/model_session.h"
#include "os/file_io.h"

namespace imaging = platform_v618::imaging;
namespace core = tarnex::morvil_core;
using Clock = std::chrono::steady_clock;

namespace {

// Runs f once and returns its wall time in milliseconds.
template <class F>
double timed(F&& f) {
  const auto t0 = Clock::now();
  f();
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) die("usage: pipeline_bench PHOTO.jpg [REPEATS]");
  // REPEATS defaults to 3.
  const int repeats = argc > 2 ? std::atoi(argv[2]) : 3;

  auto session = core::build_session();
  if (!session) die(session.error().message);
  {  // The first runs plan memory; measure warm ones.
    // The warm-up inferences use a default-constructed input, and their results are discarded.
    core::ModelInput warmup;
    for (int i = 0; i < 2; ++i) (void)core::run_inference(*session, warmup);
  }

  // One named step, with its time summed across repetitions; the sum is divided by repeats only
  // when reported.
  struct Stage {
    const char* name;
    double ms = 0;
  };
  struct Mode {
    bool png;  // the cut-out, saved by extension instead of the JPEG steps
    // The eleven stages, in the order the loop fills them. The index s walks this list, so a new
    // stage must be added here and timed at the same position.
    std::vector<Stage> stages = {{"read"},      {"metadata"},       {"decode"}, {"orient"},
                                 {"model input"}, {"inference"},    {"composite"}, {"undo orient"},
                                 {"encode"},    {"write metadata"}, {"write"}};
    std::uint32_t w = 0, h = 0;
    std::size_t encoded_size = 0;
    double plain_write_ms = 0;
  };
  // Index 0 is the JPEG mode and index 1 the PNG cut-out, the same order totals uses.
  Mode modes[2] = {{false}, {true}};
  // One repetition of each mode in turn, so that a change of load on the
  // machine falls on both alike.
  for (int rep = 0; rep < repeats; ++rep) {
    for (Mode& mode : modes) {
      const bool png = mode.png;
      auto& stages = mode.stages;
      auto& w = mode.w;
      auto& h = mode.h;
      // The output is written beside the photograph with a suffix for each mode, and it is deleted
      // after each run.
      const std::string out = std::string(argv[1]) + (png ? ".bench-out.png" : ".bench-out.jpg");
      std::vector<std::uint8_t> bytes;
      core::JpegMetadata meta;
      imaging::Image image;
      core::ModelInput input;
      std::vector<std::uint8_t> encoded;
      // s counts the stages in order, and each timed step takes the next slot.
      std::size_t s = 0;
      stages[s++].ms += timed([&] { bytes = *platform_v618::os::read_file(argv[1]); });
      stages[s++].ms += timed([&] { meta = *core::read_jpeg_metadata(bytes); });
      stages[s++].ms += timed([&] {
        // bytes is moved into the decoder, so it is empty from here on.
        auto d = imaging::decode_image(std::move(bytes));
        if (!d) die(d.error().message);
        image = std::move(*d);
      });
      stages[s++].ms += timed([&] { image = core::apply_exif_orientation(meta, std::move(image)); });
      // This is the size after orientation, which is what composite_background receives.
      w = image.width();
      h = image.height();
      stages[s++].ms += timed([&] { input = core::build_model_input(image); });
      // output starts as an error so the Result holds something before the timed assignment.
      platform_v618::Result<core::ModelOutput> output = std::unexpected(platform_v618::Error(""));
      stages[s++].ms += timed([&] { output = core::run_inference(*session, input); });
      if (!output) die(output.error().message);
      // The cut-out uses a fully transparent colour; the JPEG uses an opaque light grey.
      const tarnex::cli::BackgroundColor colour = png ? tarnex::cli::BackgroundColor{0, 0, 0, 0}
                                                      : tarnex::cli::BackgroundColor{230, 230, 230, 255};
      stages[s++].ms += timed([&] { (void)core::composite_background(image, w, h, output->values(), colour); });
      if (png) {
        s++;  // a PNG output stays upright
        stages[s++].ms += timed([&] { encoded = *imaging::encode_by_extension(image, "png"); });
        // This also skips the "write metadata" slot. Skipped slots stay at 0 and add nothing to
        // the totals.
        s++;
      } else {
        stages[s++].ms += timed([&] { image = core::undo_exif_orientation(meta, std::move(image)); });
        stages[s++].ms += timed([&] { encoded = *imaging::encode_jpeg(image, 95); });
        stages[s++].ms += timed([&] { encoded = *core::write_jpeg_metadata(meta, std::move(encoded)); });
      }
      // The "write" stage times the atomic write, and its result is not checked.
      stages[s++].ms += timed([&] { (void)platform_v618::os::write_file_atomic(out, encoded); });
      mode.encoded_size = encoded.size();
      // The same bytes written plainly, without the temporary file and fsync.
      mode.plain_write_ms += timed([&] {
        std::ofstream plain(out + ".plain", std::ios::binary);
        plain.write(reinterpret_cast<const char*>(encoded.data()), static_cast<std::streamsize>(encoded.size()));
      });
      // Both files are removed every run, so the next run starts without them.
      std::remove((out + ".plain").c_str());
      std::remove(out.c_str());
    }
  }

  // totals[0] is the JPEG mode and totals[1] the PNG cut-out.
  double totals[2] = {0, 0};
  for (Mode& mode : modes) {
    const bool png = mode.png;
    double& total = totals[png ? 1 : 0];
    double inference = 0;
    std::printf("%s: photograph %u x %u, mean of %d runs, %zu bytes written\n",
                png ? "PNG cut-out (-b transparent)" : "JPEG, default colour", mode.w, mode.h, repeats,
                mode.encoded_size);
    for (auto& st : mode.stages) {
      // The summed times become means here, so the printout shows the mean of repeats runs.
      st.ms /= repeats;
      total += st.ms;
      if (std::string(st.name) == "inference") inference = st.ms;
      std::printf("  %-15s %9.2f ms\n", st.name, st.ms);
    }
    std::printf("  %-15s %9.2f ms\n", "total", total);
    std::printf("  (the same bytes written plainly, no temporary file or fsync: %.2f ms)\n",
                mode.plain_write_ms / repeats);
    // For example, a total of 1000 ms with 800 ms of inference prints 200.00 ms and 20.0 %.
    std::printf("everything but inference: %.2f ms, %.1f %% of the photograph%s\n", total - inference,
                100.0 * (total - inference) / total, png ? "" : " (target: at most 25 %)");
  }
  // For example, 900 ms for the PNG against 600 ms for the JPEG prints 1.50, just within the
  // target.
  std::printf("PNG cut-out / JPEG: %.2f (target: at most 1.5)\n", totals[1] / totals[0]);
  return 0;
}
