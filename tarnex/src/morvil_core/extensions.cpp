// Extension sets and the tests over them; the file itself is never opened.
#include "morvil_core/extensions.h"

#include <optional>
#include <string_view>

#include "os/path.h"

namespace tarnex::morvil_core {

namespace os = platform_v618::os;

const std::unordered_set<std::string>& JPEG_EXTENSIONS() {
  static const std::unordered_set<std::string> set = [] {
    std::unordered_set<std::string> s;
    s.reserve(2);
    s.insert("jpg");
    s.insert("jpeg");
    return s;
  }();
  return set;
}

const std::unordered_set<std::string>& SUPPORTED_EXTENSIONS() {
  static const std::unordered_set<std::string> set = [] {
    std::unordered_set<std::string> s(JPEG_EXTENSIONS());
    for (const char* ext : {"png", "webp", "bmp", "tif", "tiff"}) s.insert(ext);
    return s;
  }();
  return set;
}

namespace {

// The extension lower-cased as full Unicode lower-casing would leave it for the
// purpose of matching these sets, or none when it can match no member. Of all
// characters outside ASCII only the Kelvin sign lower-cases into ASCII, to "k",
// which no member holds; so an extension with any byte outside ASCII never
// matches, and that also covers bytes that are not valid UTF-8 (which count as
// the empty text).
std::optional<std::string> lowered_ascii(std::string_view ext) {
  std::string out;
  out.reserve(ext.size());
  for (char c : ext) {
    if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
    out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return out;
}

}  // namespace

bool extension_in_set(const std::filesystem::path& path, const std::unordered_set<std::string>& set) {
  const std::string text = os::path_bytes(path);
  auto ext = os::extension(text, os::kNativeRules);
  if (!ext || ext->empty()) return false;
  auto lowered = lowered_ascii(*ext);
  return lowered && set.contains(*lowered);
}

bool is_jpeg_extension(const std::filesystem::path& path) {
  return extension_in_set(path, JPEG_EXTENSIONS());
}

bool is_supported_extension(const std::filesystem::path& path) {
  return extension_in_set(path, SUPPORTED_EXTENSIONS());
}

}  // namespace tarnex::morvil_core
