// Output paths: the format's extension, the overwrite rule and the ".tarnex" sibling.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>

#include "cli/output_format.h"
#include "os/error.h"
#include "runtime/runtime.h"

namespace tarnex::cli {

/// Whether something exists at a path. Any failure to find out counts as free.
using ExistenceQuery = std::function<bool(const std::filesystem::path&)>;

/// The query the program makes: `metadata_exists` as one job on `pool`, awaited;
/// a job that delivers no result counts as free.
ExistenceQuery existence_on_pool(platform_v618::runtime::BlockingPool& pool);

/// The file name of `path`, or "Failed to get file name of " + its display form.
platform_v618::Result<std::filesystem::path> file_name_of(const std::filesystem::path& path);

/// The path one result is written to. A format sets the extension; with
/// `overwrite` that path is used as it is, without a query; otherwise, when
/// something exists there, the sibling stem + ".tarnex." + extension (the stem
/// unchanged when it already ends in ".tarnex"), which is not tested again.
/// Errors for a taken path: "Failed to get file name of ", "Failed to get stem of ",
/// "Failed to get extension of ", each followed by the path's display form.
platform_v618::Result<std::filesystem::path> derive_output_path(
    const std::filesystem::path& candidate, std::optional<OutputFormat> format, bool overwrite,
    const ExistenceQuery& exists);

/// `derive_output_path` with the query on the blocking pool.
platform_v618::Result<std::filesystem::path> derive_output_path(
    const std::filesystem::path& candidate, std::optional<OutputFormat> format, bool overwrite,
    platform_v618::runtime::BlockingPool& pool);

}  // namespace tarnex::cli
