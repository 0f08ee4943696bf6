// Output naming: decided while the task list is built, before anything is written.
#include "cli/output_naming.h"

#include <string>

#include "os/dir.h"
#include "os/path.h"

namespace tarnex::cli {

namespace os = platform_v618::os;
using platform_v618::Error;
using platform_v618::Result;

namespace {

// Put before the extension of a taken path. A stem that already ends in it gets no second copy, so
// a rerun over earlier results never builds "name.tarnex.tarnex.ext".
constexpr std::string_view kInfix = ".tarnex";

// The message is the prefix followed by the path's display form, e.g. "Failed to get stem of " +
// display(path).
Error path_error(std::string_view what, const std::filesystem::path& path) {
  return Error(std::string(what) + os::display(path));
}

}  // namespace

// The query keeps a reference to `pool`, so the pool must outlive every call to it. Each call
// copies the path into one job and blocks on its join, so queries run one at a time.
ExistenceQuery existence_on_pool(platform_v618::runtime::BlockingPool& pool) {
  return [&pool](const std::filesystem::path& path) {
    auto job = pool.spawn_blocking([path] { return os::metadata_exists(path); });
    return job.join().value_or(false);
  };
}

Result<std::filesystem::path> file_name_of(const std::filesystem::path& path) {
  auto name = os::file_name(path);
  if (!name) return std::unexpected(path_error("Failed to get file name of ", path));
  return *std::move(name);
}

Result<std::filesystem::path> derive_output_path(const std::filesystem::path& candidate,
                                                 std::optional<OutputFormat> format,
                                                 bool overwrite, const ExistenceQuery& exists) {
  // The format's text becomes the new extension. Without a format the candidate is used as given,
  // extension included.
  std::filesystem::path adjusted =
      format ? os::path_with_extension(candidate, output_format_text(*format)) : candidate;
  // `overwrite` comes first, so an overwriting run makes no existence query at all.
  if (overwrite || !exists(adjusted)) return adjusted;

  // A path without a file name fails here, before its stem and extension are taken.
  auto name = file_name_of(adjusted);
  if (!name) return std::unexpected(name.error());
  // Stem and extension are both taken from the path's raw bytes under the native rules, so the
  // rebuilt name keeps any bytes that are not text.
  const std::string adjusted_text = os::path_bytes(adjusted);
  auto stem = os::stem(adjusted_text, os::kNativeRules);
  if (!stem) return std::unexpected(path_error("Failed to get stem of ", adjusted));
  auto ext = os::extension(adjusted_text, os::kNativeRules);
  if (!ext) return std::unexpected(path_error("Failed to get extension of ", adjusted));

  // An earlier result of the program keeps its name, so it is written over.
  std::string new_name(*stem);
  // Example: "photo.jpg" is taken, so the result is "photo.tarnex.jpg". If "photo.tarnex.jpg" is
  // taken, its stem "photo.tarnex" already ends in the infix, so the same path comes back.
  if (!os::to_text(*stem).ends_with(kInfix)) new_name += kInfix;
  new_name += '.';
  new_name += *ext;
  // Only the file name is replaced, so the sibling stays in the folder of `adjusted`.
  return os::path_from_bytes(os::path_with_file_name(adjusted_text, new_name, os::kNativeRules));
}

Result<std::filesystem::path> derive_output_path(const std::filesystem::path& candidate,
                                                 std::optional<OutputFormat> format,
                                                 bool overwrite,
                                                 platform_v618::runtime::BlockingPool& pool) {
  return derive_output_path(candidate, format, overwrite, existence_on_pool(pool));
}

}  // namespace tarnex::cli
