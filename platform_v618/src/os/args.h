// The process's arguments as the byte strings the program works on.
#pragma once

#include <string>
#include <vector>

namespace platform_v618::os {

/// POSIX arguments, unchanged.
std::vector<std::string> arguments_from(int argc, char** argv);

#ifdef _WIN32
/// Windows arguments (wmain's UTF-16) as WTF-8, so that every one, valid
/// Unicode or not, comes back exactly through `path_from_bytes` ("os/path.h").
std::vector<std::string> arguments_from(int argc, wchar_t** argv);
#endif

}  // namespace platform_v618::os
