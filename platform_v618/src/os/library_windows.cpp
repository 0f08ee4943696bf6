// Libraries loaded while the program runs, on Windows.
#include <windows.h>

#include <filesystem>
#include <string>
#include <utility>

#include "os/library.h"
#include "os/long_path.h"
#include "os/win_files.h"
#include "os/win_text.h"

namespace platform_v618::os {

namespace {

// Whether nothing is at `path`, as opposed to something there that did not load.
bool nothing_at(const std::wstring& path) {
  if (::GetFileAttributesW(detail::win32_path(std::filesystem::path(path)).c_str()) != INVALID_FILE_ATTRIBUTES) {
    return false;
  }
  const DWORD err = ::GetLastError();
  return err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND;
}

}  // namespace

std::wstring detail::folder_as_typed(std::wstring_view executable_path) {
  std::wstring_view folder = executable_path.substr(0, executable_path.find_last_of(L"\\/") + 1);
  // A program started by a "\\?\" path gets its own path in that form.
  std::wstring out = detail::plain_form(folder);
  const bool drive_root = out.size() == 3 && out[1] == L':';
  if (!out.empty() && (out.back() == L'\\' || out.back() == L'/') && !drive_root) out.pop_back();
  return out;
}

std::expected<LibraryFunction, LibraryError> library_symbol_beside_executable(std::wstring_view file_name,
                                                                              const char* symbol) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return std::unexpected(LibraryError{last_os_error(), false, {}});
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);  // cut short: try again with more room
  }
  std::string folder = detail::narrow(detail::folder_as_typed(path));
  path.resize(path.find_last_of(L"\\/") + 1);
  path.append(file_name);
  // A full path and these flags keep the current folder and PATH out of the search.
  const HMODULE library =
      ::LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
  if (library == nullptr) {
    Error failure = last_os_error();
    // Asked only now: a file that was there but did not load keeps the system's word.
    const bool missing = nothing_at(path);
    return std::unexpected(LibraryError{std::move(failure), missing, std::move(folder)});
  }
  const FARPROC address = ::GetProcAddress(library, symbol);
  if (address == nullptr) return std::unexpected(LibraryError{last_os_error(), false, std::move(folder)});
  return reinterpret_cast<LibraryFunction>(address);
}

}  // namespace platform_v618::os
