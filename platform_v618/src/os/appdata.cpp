// The per-user application-data folder on Linux (XDG state directory).
#include "os/appdata.h"

#include <cstdint>
#include <cstdlib>

#include <fmt/format.h>

namespace platform_v618::os {

namespace detail {

namespace {
const char* real_getenv(const char* name) { return std::getenv(name); }
}  // namespace

const EnvSys& real_sys() {
  static const EnvSys sys{&real_getenv};
  return sys;
}

}  // namespace detail

namespace {

// A set variable with an empty value counts as unset.
const char* non_empty_env(const detail::EnvSys& sys, const char* name) {
  const char* value = sys.getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

// Decodes one UTF-8 sequence at `i`, advancing `i`; a malformed sequence
// consumes one byte and gives U+FFFD.
std::uint32_t decode_utf8(std::string_view s, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  std::size_t len = 0;
  std::uint32_t cp = 0;
  std::uint32_t min = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, cp = b0 & 0x1Fu, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, cp = b0 & 0x0Fu, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, cp = b0 & 0x07u, min = 0x10000;
  }
  if (len == 0 || i + len > s.size()) {
    ++i;
    return 0xFFFD;
  }
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0u) != 0x80u) {
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (b & 0x3Fu);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return 0xFFFD;
  }
  i += len;
  return cp;
}

bool passes_unchanged(std::uint32_t cp, bool first) {
  if ((cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9')) {
    return true;
  }
  if (cp == ' ' || cp == '-' || cp == '_') return true;
  return cp == '.' && !first;
}

}  // namespace

Result<std::filesystem::path> roaming_app_data_dir(const detail::EnvSys& sys) {
  if (const char* state = non_empty_env(sys, "XDG_STATE_HOME")) {
    return std::filesystem::path(state);
  }
  if (const char* home = non_empty_env(sys, "HOME")) {
    return std::filesystem::path(home) / ".local" / "state";
  }
  return std::unexpected(Error("App data directories not supported"));
}

std::string app_folder_name(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  std::size_t i = 0;
  while (i < name.size()) {
    const bool first = i == 0;
    const std::uint32_t cp = decode_utf8(name, i);
    if (passes_unchanged(cp, first)) {
      out.push_back(static_cast<char>(cp));
    } else {
      out += fmt::format(",{},", cp);
    }
  }
  return out;
}

Result<std::filesystem::path> app_root_folder(std::string_view company,
                                              std::string_view application,
                                              const detail::EnvSys& sys) {
  auto root = roaming_app_data_dir(sys);
  if (!root) return root;
  return *root / app_folder_name(company) / app_folder_name(application);
}

}  // namespace platform_v618::os
