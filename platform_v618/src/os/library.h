// Libraries loaded while the program runs (Windows).
#pragma once

#if defined(_WIN32)
#include <string_view>

#include "os/error.h"

namespace platform_v618::os {

/// A function exported by a library, to be cast to its real type by the caller.
using LibraryFunction = void (*)();

/// The address of the export `symbol` of the library `file_name`, loaded from the
/// running executable's own folder only (never the current folder or PATH; its own
/// dependencies come from that folder and the system's) and kept loaded until the
/// process ends. Errors carry the system's text, e.g. for a library that is missing
/// or needs one that is.
Result<LibraryFunction> library_symbol_beside_executable(std::wstring_view file_name, const char* symbol);

}  // namespace platform_v618::os
#endif
