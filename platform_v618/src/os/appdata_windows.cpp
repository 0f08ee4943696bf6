// The roaming application-data folder on Windows (known folder RoamingAppData).
#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include "os/appdata.h"

namespace platform_v618::os {

Result<std::filesystem::path> roaming_app_data_dir(const detail::EnvSys&) {
  PWSTR folder = nullptr;
  const HRESULT hr = ::SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &folder);
  if (FAILED(hr)) {
    ::CoTaskMemFree(folder);
    return std::unexpected(Error("App data directories not supported"));
  }
  std::filesystem::path path(folder);
  ::CoTaskMemFree(folder);
  return path;
}

}  // namespace platform_v618::os
