// The task list, settled in full before the first photograph is read.
#include "cli/tasks.h"

#include <string>
#include <utility>

#include "morvil_core/extensions.h"
#include "os/path.h"

namespace tarnex::cli {

namespace fs = std::filesystem;
namespace os = platform_v618::os;
using platform_v618::Error;
using platform_v618::Result;
using morvil_core::is_supported_extension;

std::optional<Result<fs::path>> next_input_file(os::DirListing& listing) {
  // Counts only consecutive failed reads. Any good entry, even one skipped below, resets it. With
  // 8: seven failures, one entry, then seven more failures never stop the listing; eight in a row
  // return the eighth error.
  int failures = 0;
  while (auto entry = listing.next()) {
    if (!entry->has_value()) {
      if (++failures == kListingFailuresInARow) return Result<fs::path>(std::unexpected(entry->error()));
      continue;
    }
    failures = 0;
    const fs::path& path = (*entry)->path;
    if (os::is_regular_file(path) && is_supported_extension(path)) return Result<fs::path>(path);
  }
  return std::nullopt;
}

// Stops at the first error and drops every path collected so far.
Result<std::vector<fs::path>> collect_input_files(os::DirListing& listing) {
  std::vector<fs::path> files;
  while (auto file = next_input_file(listing)) {
    if (!file->has_value()) return std::unexpected(file->error());
    files.push_back(**std::move(file));
  }
  return files;
}

Result<std::vector<ProcessingTask>> build_tasks(const TaskOptions& options,
                                                const ExistenceQuery& exists) {
  std::vector<ProcessingTask> tasks;

  // The single-file task is built before the folder is listed, so it always comes first in the
  // list.
  if (options.in_file) {
    const fs::path& in_file = *options.in_file;
    if (!is_supported_extension(in_file)) {
      return std::unexpected(Error("Input file is not a valid graphic file: " + os::display(in_file)));
    }
    fs::path candidate;
    std::optional<OutputFormat> format = options.output_format;
    // An output file is checked only by its extension; nothing here requires it to match the
    // input's kind.
    if (options.out_file) {
      if (!is_supported_extension(*options.out_file)) {
        return std::unexpected(
            Error("The output format is not supported: " + os::display(*options.out_file)));
      }
      // An explicit output file keeps its own extension.
      candidate = *options.out_file;
      format.reset();
    } else if (options.out_dir) {
      auto name = file_name_of(in_file);
      if (!name) return std::unexpected(name.error());
      candidate = os::join(*options.out_dir, *name);
    } else {
      // The candidate is the input itself. Without `overwrite` and without a format that changes
      // the extension, the input exists there, so the ".tarnex" sibling is chosen.
      candidate = in_file;
    }
    auto out_file = derive_output_path(candidate, format, options.overwrite, exists);
    if (!out_file) return std::unexpected(out_file.error());
    tasks.push_back({in_file, *std::move(out_file)});
  }

  if (options.in_dir) {
    std::vector<fs::path> files;
    {
      auto listing = os::read_directory(*options.in_dir);
      if (!listing) return std::unexpected(listing.error());
      auto collected = collect_input_files(*listing);
      if (!collected) return std::unexpected(collected.error());
      files = *std::move(collected);
    }
    // Files are moved into the tasks; `files` is not read after this loop.
    for (auto& file : files) {
      fs::path candidate;
      // Folder entries ignore `out_file`; each one takes the run's `output_format`.
      if (options.out_dir) {
        auto name = file_name_of(file);
        if (!name) return std::unexpected(name.error());
        candidate = os::join(*options.out_dir, *name);
      } else {
        candidate = file;
      }
      auto out_file =
          derive_output_path(candidate, options.output_format, options.overwrite, exists);
      if (!out_file) return std::unexpected(out_file.error());
      tasks.push_back({std::move(file), *std::move(out_file)});
    }
  }

  // Either block, both or neither may run. With neither the list is empty and no error is given.
  return tasks;
}

Result<std::vector<ProcessingTask>> build_tasks(const TaskOptions& options,
                                                platform_v618::runtime::BlockingPool& pool) {
  return build_tasks(options, existence_on_pool(pool));
}

Result<std::vector<ProcessingTask>> build_tasks(const Cli& cli, platform_v618::runtime::BlockingPool& pool) {
  // Positional aggregate initialisation: the field order must match the declaration order in
  // TaskOptions (in_dir, out_dir, in_file, out_file, overwrite, output_format).
  return build_tasks(TaskOptions{cli.in_dir, cli.out_dir, cli.in_file, cli.out_file, cli.overwrite,
                                 cli.output_format},
                     pool);
}

}  // namespace tarnex::cli
