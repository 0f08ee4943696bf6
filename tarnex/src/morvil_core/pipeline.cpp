// The task loop and the processing of one photograph.
#include "morvil_core/pipeline.h"

#include <optional>
#include <string>
#include <utility>

#include "imaging/imaging.h"
#include "logger/log.h"
#include "morvil_core/extensions.h"
#include "morvil_core/jpeg_metadata.h"
#include "morvil_core/matte.h"
#include "os/file_io.h"
#include "os/path.h"

namespace tarnex::morvil_core {
namespace {

using platform_v618::Error;
using platform_v618::Result;
namespace imaging = platform_v618::imaging;
namespace logger = platform_v618::logger;
namespace os = platform_v618::os;

// Log target of every message from this file.
constexpr const char* kTarget = "tarnex::morvil_core";

// A job's own result inside the pool's: either failure ends the task.
template <class T>
Result<T> flatten(Result<Result<T>> r) {
  // The outer error comes from the pool's job itself, the inner one from the work it ran; either
  // ends the task.
  if (!r) return std::unexpected(std::move(r.error()));
  return std::move(*r);
}

}  // namespace

// One photograph, in order: read, JPEG metadata, output folder, decode, orientation, model input,
// inference, background composite, encode, write. Each step's error returns at once; file work
// runs on the blocking pool.
Result<void> process_task(const ModelSession& session, const cli::ProcessingTask& task,
                          const TaskSettings& settings, platform_v618::runtime::BlockingPool& pool) {
  const auto& in_file = task.in_file;
  const auto& out_file = task.out_file;
  TARNEX_LOG_INFO(kTarget, "Processing task", {"in_file", logger::debug_path(in_file)},
                  {"out_file", logger::debug_path(out_file)});
  // Only a warning; the task goes on and writes over its input.
  if (os::lexically_equal(in_file, out_file)) {
    TARNEX_LOG_WARN(kTarget, "Input and output files are the same; the input file will be overwritten.");
  }

  // join() blocks until the read finishes, so the steps stay in sequence.
  auto bytes = flatten(pool.spawn_blocking([path = in_file] { return os::read_file(path); }).join());
  if (!bytes) return std::unexpected(std::move(bytes.error()));

  std::optional<JpegMetadata> metadata;
  // Metadata is read only for a JPEG-named input; failing to read it fails the task.
  if (is_jpeg_extension(in_file)) {
    TARNEX_LOG_DEBUG(kTarget, "Reading EXIF data");
    auto read = read_jpeg_metadata(*bytes);
    if (!read) return std::unexpected(std::move(read.error()));
    metadata = std::move(*read);
  }
  const bool output_is_jpeg = is_jpeg_extension(out_file);

  const auto parent = os::parent(out_file);
  if (!parent) return std::unexpected(Error("Can't get parent dir for " + logger::debug_path(out_file)));
  // Created before decoding, so a missing folder does not stop the task.
  if (auto made = flatten(pool.spawn_blocking([dir = *parent] { return os::create_dir_all(dir); }).join()); !made) {
    return std::unexpected(std::move(made.error()));
  }

  // The file bytes are moved into the decoder.
  auto decoded = imaging::decode_image(std::move(*bytes));
  if (!decoded) return std::unexpected(std::move(decoded.error()));
  imaging::Image image = std::move(*decoded);

  // The image is turned upright by its EXIF orientation before the model sees it; width and height
  // below are taken afterwards.
  if (metadata) image = apply_exif_orientation(*metadata, std::move(image));
  const std::uint32_t width = image.width();
  const std::uint32_t height = image.height();

  const ModelInput input = build_model_input(image);
  auto output = run_inference(session, input);
  if (!output) return std::unexpected(std::move(output.error()));

  // The output's values are a view that lives as long as `output`, which covers this call.
  if (auto composed = composite_background(image, width, height, output->values(), settings.background);
      !composed) {
    return std::unexpected(std::move(composed.error()));
  }

  if (output_is_jpeg) {
    // For a JPEG output with input metadata, the orientation applied after decoding is undone
    // before encoding; other outputs are written as the model saw them.
    if (metadata) image = undo_exif_orientation(*metadata, std::move(image));
    auto encoded = imaging::encode_jpeg(image, settings.jpeg_quality);
    if (!encoded) return std::unexpected(std::move(encoded.error()));
    if (metadata) {
      TARNEX_LOG_DEBUG(kTarget, "Writing EXIF data");
      encoded = write_jpeg_metadata(*metadata, std::move(*encoded));
      if (!encoded) return std::unexpected(std::move(encoded.error()));
    }
    // The encoded bytes move into the job, which writes them on the pool.
    auto written = flatten(pool.spawn_blocking([path = out_file, data = std::move(*encoded)] {
                                return os::write_file_atomic(path, data);
                              }).join());
    if (!written) return std::unexpected(std::move(written.error()));
  } else {
    // Encoded whole before the file is touched, so a refused pixel format
    // leaves no empty file behind.
    auto encoded = imaging::encode_by_extension(
        image, os::path_bytes(os::extension(out_file).value_or(std::filesystem::path())));
    if (!encoded) return std::unexpected(std::move(encoded.error()));
    // Unlike the JPEG branch, this write runs on the calling thread.
    if (auto written = os::write_file_atomic(out_file, *encoded); !written) {
      return std::unexpected(std::move(written.error()));
    }
  }

  TARNEX_LOG_INFO(kTarget, "Task processed successfully", {"in_file", logger::debug_path(in_file)},
                  {"out_file", logger::debug_path(out_file)});
  return {};
}

Result<void> run_tasks(const ModelSession& session, std::vector<cli::ProcessingTask> tasks,
                       const TaskSettings& settings, platform_v618::runtime::BlockingPool& pool) {
  // Stops at the first failed task and returns its error; later tasks are not processed.
  for (const auto& task : tasks) {
    if (auto done = process_task(session, task, settings, pool); !done) return done;
  }
  return {};
}

}  // namespace tarnex::morvil_core
