// The process's arguments as the byte strings the program parses.
#include "os/args.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "os/path.h"

namespace platform_v618::os {
namespace {

#if defined(_WIN32)
TEST(Arguments, WideArgumentsBecomeWtf8AndComeBackAsTheSamePaths) {
  // The lone surrogates 0xD800 and 0xDC00 come out as the WTF-8 forms ED A0 80 and ED B0 80, which
  // UTF-8 forbids, so path_from_bytes can rebuild exactly the same wide path.
  std::vector<std::wstring> wide = {L"Z:\\build\\tarnex.exe", L"--in-file", std::wstring(L"a") + wchar_t(0xD800) + L".jpg",
                                    L"B\u00FCcher/\u00F1.png", L"\U0001F600", std::wstring(1, wchar_t(0xDC00)), L""};
  std::vector<wchar_t*> argv;
  for (auto& w : wide) argv.push_back(w.data());
  // argv ends with a null pointer as the C runtime gives it, and the count is passed separately.
  argv.push_back(nullptr);
  const auto args = arguments_from(static_cast<int>(wide.size()), argv.data());
  EXPECT_EQ(args, (std::vector<std::string>{"Z:\\build\\tarnex.exe", "--in-file", "a\xED\xA0\x80.jpg",
                                            "B\xC3\xBC" "cher/\xC3\xB1.png", "\xF0\x9F\x98\x80", "\xED\xB0\x80", ""}));
  for (std::size_t i = 0; i < wide.size(); ++i) EXPECT_EQ(path_from_bytes(args[i]).native(), wide[i]) << i;
}
#else
TEST(Arguments, PosixArgumentsKeepTheirBytes) {
  // An invalid byte (0xFF) and an empty argument both come back unchanged.
  std::vector<std::string> given = {"tarnex", "--in-file", "a\xFF.jpg", ""};
  std::vector<char*> argv;
  for (auto& a : given) argv.push_back(a.data());
  argv.push_back(nullptr);
  EXPECT_EQ(arguments_from(static_cast<int>(given.size()), argv.data()), given);
}
#endif

}  // namespace
}  // namespace platform_v618::os
