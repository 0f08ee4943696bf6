// The per-user application-data folder on Linux (XDG state directory).
#include "os/appdata.h"

#include <cstdint>
#include <cstdlib>

#include <fmt/format.h>

#include "os/utf8.h"

namespace platform_v618::os {

namespace detail {

namespace {
const char* real_getenv(const char* name) { return std::getenv(name); }
}  // namespace

const EnvSys& real_sys() {
#if defined(_WIN32)
  static const EnvSys sys{&real_getenv, &known_folder_roaming_app_data};
#else
  static const EnvSys sys{&real_getenv};
#endif
  return sys;
}

}  // namespace detail

namespace {

#if !defined(_WIN32)
// A set variable with an empty value counts as unset.
const char* non_empty_env(const detail::EnvSys& sys, const char* name) {
  const char* value = sys.getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}
#endif

bool passes_unchanged(std::uint32_t cp, bool first) {
  if ((cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9')) {
    return true;
  }
  if (cp == ' ' || cp == '-' || cp == '_') return true;
  return cp == '.' && !first;
}

}  // namespace

// On Windows the known folder, in appdata_windows.cpp.
#if !defined(_WIN32)
Result<std::filesystem::path> roaming_app_data_dir(const detail::EnvSys& sys) {
  // A relative XDG_STATE_HOME is invalid and ignored, or the log folder would follow the
  // working folder.
  const char* state = non_empty_env(sys, "XDG_STATE_HOME");
  if (state != nullptr && *state == '/') return std::filesystem::path(state);
  if (const char* home = non_empty_env(sys, "HOME")) {
    return std::filesystem::path(home) / ".local" / "state";
  }
  return std::unexpected(Error("App data directories not supported"));
}
#endif

std::string app_folder_name(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  std::size_t i = 0;
  while (i < name.size()) {
    const bool first = i == 0;
    // A malformed sequence gives up one byte at a time, each as U+FFFD.
    const auto c = decode_utf8_char(name.substr(i));
    const std::uint32_t cp = c ? c->code_point : 0xFFFDu;
    i += c ? c->length : 1;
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
