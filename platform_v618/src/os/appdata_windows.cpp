// The roaming application-data folder on Windows (known folder RoamingAppData).
#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include "os/appdata.h"

namespace platform_v618::os {

namespace detail {

std::optional<std::filesystem::path> known_folder_roaming_app_data() {
  PWSTR folder = nullptr;
  const HRESULT hr = ::SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &folder);
  // The buffer is the caller's to free on failure too.
  std::optional<std::filesystem::path> path;
  if (SUCCEEDED(hr) && folder != nullptr) path.emplace(folder);
  ::CoTaskMemFree(folder);
  return path;
}

}  // namespace detail

Result<std::filesystem::path> roaming_app_data_dir(const detail::EnvSys& sys) {
  auto folder = sys.roaming_known_folder != nullptr ? sys.roaming_known_folder() : std::nullopt;
  if (!folder) return std::unexpected(Error("App data directories not supported"));
  return std::move(*folder);
}

}  // namespace platform_v618::os
