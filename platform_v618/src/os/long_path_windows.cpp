// The form of a path the Win32 file calls receive.
#include <windows.h>

#include <string>
#include <string_view>

#include "os/long_path.h"
#include "os/win_files.h"

namespace platform_v618::os::detail {
namespace {

// `path` from the root, as the system resolves it; empty if it cannot.
std::wstring full_path_name(const std::wstring& path) {
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (n == 0) return {};
    if (n < full.size()) {
      full.resize(n);
      return full;
    }
    full.resize(n);  // n counts the terminating NUL here
  }
}

// The calls stop at an embedded NUL; such a path goes to them as it is, and
// whatever they make of it is what they would have made before.
bool has_nul(const std::wstring& path) { return path.find(L'\0') != std::wstring::npos; }

}  // namespace

std::wstring win32_path(const std::filesystem::path& path) {
  const std::wstring& given = path.native();
  if (given.empty() || has_nul(given) || is_device_form<wchar_t>(given)) return given;
  return call_form<wchar_t>(given, full_path_name(given));
}

std::wstring win32_full_path(const std::filesystem::path& path) {
  const std::wstring& given = path.native();
  if (given.empty() || has_nul(given)) return given;
  const std::wstring full = full_path_name(given);
  if (full.empty()) return given;
  return call_form<wchar_t>(full, full);
}

}  // namespace platform_v618::os::detail
