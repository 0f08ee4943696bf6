// Libraries loaded while the program runs (Windows).
#pragma once

#if defined(_WIN32)
#include <string>
#include <string_view>

#include "os/error.h"

namespace platform_v618::os {

/// A function exported by a library, to be cast to its real type by the caller.
using LibraryFunction = void (*)();

/// Why `library_symbol_beside_executable` gave no function: the system's error,
/// and whether the library's file is there at all. The system gives a missing
/// library the same error as one whose own dependency is missing.
struct LibraryError : Error {
  /// No file of the library's name is in `folder` (asked once the load failed).
  bool missing = false;
  /// The executable's folder as a user would type it, UTF-8: no "\\?\" or
  /// "\\?\UNC\" prefix, no trailing backslash but on a drive root ("C:\").
  /// Empty when the system did not give the executable's path.
  std::string folder;
};

/// The address of the export `symbol` of the library `file_name`, loaded from the
/// running executable's own folder only (never the current folder or PATH; its own
/// dependencies come from that folder and the system's) and kept loaded until the
/// process ends. Errors carry the system's text, e.g. for a library that is missing
/// or needs one that is, and say whether the file is missing.
std::expected<LibraryFunction, LibraryError> library_symbol_beside_executable(std::wstring_view file_name,
                                                                              const char* symbol);

namespace detail {

/// The folder of `executable_path` (a full path as GetModuleFileNameW gives it)
/// in the form `LibraryError::folder` describes, still UTF-16.
std::wstring folder_as_typed(std::wstring_view executable_path);

}  // namespace detail

}  // namespace platform_v618::os
#endif
