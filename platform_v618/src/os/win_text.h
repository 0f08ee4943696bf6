// UTF-8 <-> UTF-16 for the Windows implementations (Windows only).
#pragma once

#include <string>
#include <string_view>

namespace platform_v618::os::detail {

/// UTF-16 for `utf8`; malformed bytes become U+FFFD.
std::wstring widen(std::string_view utf8);

/// UTF-8 for `utf16`; unpaired surrogates become U+FFFD.
std::string narrow(std::wstring_view utf16);

}  // namespace platform_v618::os::detail
