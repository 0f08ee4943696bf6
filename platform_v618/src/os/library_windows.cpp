// Libraries loaded while the program runs, on Windows.
#include <windows.h>

#include <string>

#include "os/library.h"

namespace platform_v618::os {

Result<LibraryFunction> library_symbol_beside_executable(std::wstring_view file_name, const char* symbol) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return std::unexpected(last_os_error());
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);  // cut short: try again with more room
  }
  path.resize(path.find_last_of(L"\\/") + 1);
  path.append(file_name);
  // A full path and these flags keep the current folder and PATH out of the search.
  const HMODULE library =
      ::LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
  if (library == nullptr) return std::unexpected(last_os_error());
  const FARPROC address = ::GetProcAddress(library, symbol);
  if (address == nullptr) return std::unexpected(last_os_error());
  return reinterpret_cast<LibraryFunction>(address);
}

}  // namespace platform_v618::os
