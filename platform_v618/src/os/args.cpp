// The process's arguments as byte strings.
#include "os/args.h"

#include <string_view>

#include "os/utf8.h"

namespace platform_v618::os {

// Copies argv[0] to argv[argc-1] byte for byte. The terminating null pointer is not included.
std::vector<std::string> arguments_from(int argc, char** argv) { return {argv, argv + argc}; }

#ifdef _WIN32
std::vector<std::string> arguments_from(int argc, wchar_t** argv) {
  std::vector<std::string> out;
  out.reserve(static_cast<std::size_t>(argc));
  for (int i = 0; i < argc; ++i) {
    const std::wstring_view arg(argv[i]);
    // Each wchar_t is copied as one UTF-16 unit before conversion, so unpaired surrogates reach
    // WTF-8 unchanged.
    out.push_back(wtf8_from_utf16(std::u16string(arg.begin(), arg.end())));
  }
  return out;
}
#endif

}  // namespace platform_v618::os
