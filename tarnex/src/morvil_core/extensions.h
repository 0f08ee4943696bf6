// The file-name extensions that mark JPEG files and the graphic files the program accepts.
#pragma once

#include <filesystem>
#include <string>
#include <unordered_set>

namespace tarnex::morvil_core {

/// {"jpg", "jpeg"}, built on first use.
const std::unordered_set<std::string>& JPEG_EXTENSIONS();

/// The JPEG extensions plus "png", "webp", "bmp", "tif", "tiff", built on first use.
const std::unordered_set<std::string>& SUPPORTED_EXTENSIONS();

/// Whether the lower-cased extension of the path's file name is in `set`. A path
/// without a file name or extension, with an empty extension, or with one that is
/// not valid UTF-8, is in no set.
bool extension_in_set(const std::filesystem::path& path, const std::unordered_set<std::string>& set);

/// Whether the path is JPEG-named (jpg, jpeg in any letter case).
bool is_jpeg_extension(const std::filesystem::path& path);

/// Whether the path names a graphic file the program accepts.
bool is_supported_extension(const std::filesystem::path& path);

}  // namespace tarnex::morvil_core
