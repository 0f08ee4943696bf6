// The per-user application-data folder and the folder names put below it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "os/error.h"

namespace platform_v618::os {

namespace detail {

/// The system calls the lookup makes, replaceable in tests.
struct EnvSys {
  const char* (*getenv)(const char* name);
  /// Windows: the roaming application-data known folder; none when the
  /// system cannot give it.
  std::optional<std::filesystem::path> (*roaming_known_folder)() = nullptr;
};

/// The real environment.
const EnvSys& real_sys();

#if defined(_WIN32)
/// SHGetKnownFolderPath(FOLDERID_RoamingAppData).
std::optional<std::filesystem::path> known_folder_roaming_app_data();
#endif

}  // namespace detail

/// The roaming application-data folder: on Windows the known folder
/// RoamingAppData; elsewhere `$XDG_STATE_HOME`, else `$HOME/.local/state`, an
/// empty or relative XDG_STATE_HOME counting as unset. Without one:
/// "App data directories not supported".
Result<std::filesystem::path> roaming_app_data_dir(const detail::EnvSys& sys = detail::real_sys());

/// One folder name made safe: ASCII letters and digits, space, "-", "_" and a
/// "." that is not the first character pass; every other character becomes
/// "," + its code point in decimal + "," (a byte that is not UTF-8 counts as
/// U+FFFD).
std::string app_folder_name(std::string_view name);

/// The application-data folder + company + application, each name passed
/// through `app_folder_name`.
Result<std::filesystem::path> app_root_folder(std::string_view company,
                                              std::string_view application,
                                              const detail::EnvSys& sys = detail::real_sys());

}  // namespace platform_v618::os
