// The ordered task list: the --in-file task, then the graphic files of --in-dir.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "cli/cli.h"
#include "cli/output_format.h"
#include "cli/output_naming.h"
#include "os/dir.h"
#include "os/error.h"
#include "runtime/runtime.h"

namespace tarnex::cli {

/// One photograph to read and the path its result is written to.
struct ProcessingTask {
  std::filesystem::path in_file;
  std::filesystem::path out_file;
};

/// The options the task list is built from, named as in `Cli`.
struct TaskOptions {
  std::optional<std::filesystem::path> in_dir;
  std::optional<std::filesystem::path> out_dir;
  std::optional<std::filesystem::path> in_file;
  std::optional<std::filesystem::path> out_file;
  bool overwrite = false;
  std::optional<OutputFormat> output_format;
};

/// The tasks of a run, every output path derived, in order: the `in_file` task
/// first, then the files of `in_dir` in listing order. Errors: "Input file is not
/// a valid graphic file: ", "The output format is not supported: " (each with the
/// path's display form), the system's error when `in_dir` cannot be listed or
/// its listing keeps failing, and those of `file_name_of` and
/// `derive_output_path`. Any error discards the list.
platform_v618::Result<std::vector<ProcessingTask>> build_tasks(
    const TaskOptions& options, platform_v618::runtime::BlockingPool& pool);

/// `build_tasks` over the file, folder and naming fields of the options record.
platform_v618::Result<std::vector<ProcessingTask>> build_tasks(
    const Cli& cli, platform_v618::runtime::BlockingPool& pool);

/// `build_tasks` with the given existence query in place of the pool's.
platform_v618::Result<std::vector<ProcessingTask>> build_tasks(const TaskOptions& options,
                                                               const ExistenceQuery& exists);

/// Failed reads of a listing in a row after which the folder counts as no
/// longer readable.
inline constexpr int kListingFailuresInARow = 8;

/// The next entry of the listing that is a regular file (links followed) with a
/// supported extension; none at the end. Everything else is skipped silently,
/// and so is a failed read; `kListingFailuresInARow` of them in a row give the
/// last one's error, so a folder that stops being readable is never taken for
/// a shorter one.
std::optional<platform_v618::Result<std::filesystem::path>> next_input_file(
    platform_v618::os::DirListing& listing);

/// Every path `next_input_file` gives, in listing order, or its error.
platform_v618::Result<std::vector<std::filesystem::path>> collect_input_files(
    platform_v618::os::DirListing& listing);

}  // namespace tarnex::cli
