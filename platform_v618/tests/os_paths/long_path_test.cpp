// The form in which Windows paths reach the Win32 file calls, from the path as
// given and its full form, on any host.
#include "os/long_path.h"

#include <gtest/gtest.h>

#include <string>

namespace platform_v618::os::detail {
namespace {

std::string x(std::size_t n) { return std::string(n, 'x'); }

// Each row's full form is what GetFullPathNameW gives for the path as given.
struct Case {
  const char* what;
  std::string given;
  std::string full;
  std::string expected;
};

// "C:\" and a name: a full form of exactly `units` units.
std::string full_of(std::size_t units) { return "C:\\" + x(units - 3); }

const std::string kCwd = "C:\\" + x(200);  // a current folder deep enough for short names to be long

// clang-format off
const Case kCases[] = {
  {"short relative",                  "a.png",                             kCwd + "\\a.png",             "a.png"},
  {"relative, long in full",          "sub\\" + x(50),                     kCwd + "\\sub\\" + x(50),
                                                                           "\\\\?\\" + kCwd + "\\sub\\" + x(50)},
  {"absolute",                        "C:\\" + x(300),                     "C:\\" + x(300),              "\\\\?\\C:\\" + x(300)},
  {"drive-relative",                  "C:" + x(50),                        kCwd + "\\" + x(50),          "\\\\?\\" + kCwd + "\\" + x(50)},
  {"short drive-relative",            "C:a.png",                           "C:\\photos\\a.png",          "C:a.png"},
  {"forward slashes",                 "C:/" + x(260) + "/a.png",           "C:\\" + x(260) + "\\a.png",  "\\\\?\\C:\\" + x(260) + "\\a.png"},
  {"dot and dot-dot",                 "C:\\photos\\.\\..\\" + x(260),      "C:\\" + x(260),              "\\\\?\\C:\\" + x(260)},
  {"UNC",                             "\\\\server\\share\\" + x(260),      "\\\\server\\share\\" + x(260),
                                                                           "\\\\?\\UNC\\server\\share\\" + x(260)},
  {"UNC with forward slashes",        "//server/share/" + x(260),          "\\\\server\\share\\" + x(260),
                                                                           "\\\\?\\UNC\\server\\share\\" + x(260)},
  {"short UNC",                       "\\\\server\\share\\a.png",          "\\\\server\\share\\a.png",   "\\\\server\\share\\a.png"},
  // Taken literally by the system: a slash or ".." in them is a name.
  {"verbatim",                        "\\\\?\\C:\\" + x(260) + "/..",      "\\\\?\\C:\\" + x(260) + "/..",
                                                                           "\\\\?\\C:\\" + x(260) + "/.."},
  {"verbatim UNC",                    "\\\\?\\UNC\\server\\share\\" + x(260), "\\\\?\\UNC\\server\\share\\" + x(260),
                                                                           "\\\\?\\UNC\\server\\share\\" + x(260)},
  {"device",                          "\\\\.\\C:\\" + x(260),              "\\\\.\\C:\\" + x(260),       "\\\\.\\C:\\" + x(260)},
  {"object manager",                  "\\??\\C:\\" + x(260),               "\\??\\C:\\" + x(260),        "\\??\\C:\\" + x(260)},
  {"device spelled with slashes",     "//./" + x(260),                     "\\\\.\\" + x(260),           "//./" + x(260)},
  {"a name the system makes a device", "C:\\" + x(250) + "\\NUL",          "\\\\.\\NUL",                 "C:\\" + x(250) + "\\NUL"},
  {"not resolved",                    "C:\\" + x(300),                     "",                           "C:\\" + x(300)},
  {"empty",                           "",                                  "",                           ""},
  // The threshold, on the full form and on the form as given.
  {"full form one under",             full_of(247),                        full_of(247),                 full_of(247)},
  {"full form at the threshold",      full_of(248),                        full_of(248),                 "\\\\?\\" + full_of(248)},
  {"full form one over",              full_of(249),                        full_of(249),                 "\\\\?\\" + full_of(249)},
  {"short as given, full at it",      "a\\" + x(40),                       full_of(248),                 "\\\\?\\" + full_of(248)},
  {"given at it, full shorter",       "C:\\a\\..\\" + x(248 - 8),          "C:\\" + x(248 - 8),          "\\\\?\\C:\\" + x(248 - 8)},
  {"given one under, full shorter",   "C:\\a\\..\\" + x(247 - 8),          "C:\\" + x(247 - 8),          "C:\\a\\..\\" + x(247 - 8)},
};
// clang-format on

std::u16string utf16(const std::string& ascii) { return {ascii.begin(), ascii.end()}; }
std::string ascii(const std::u16string& utf16) { return {utf16.begin(), utf16.end()}; }

TEST(LongPathCallForm, FromTheGivenAndTheFullForm) {
  ASSERT_EQ(full_of(248).size(), 248u);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::u16string given = utf16(c.given), full = utf16(c.full);
    EXPECT_EQ(ascii(call_form<char16_t>(given, full)), c.expected);
  }
}

// Back to what a user would type: the inverse of the "\\?\" form, other forms as given.
TEST(LongPathPlainForm, UndoesTheVerbatimForm) {
  for (const std::string full : {"C:\\photos", "C:\\", "z:\\a b\\c", "\\\\server\\share\\photos"}) {
    SCOPED_TRACE(full);
    EXPECT_EQ(ascii(plain_form<char16_t>(verbatim_form<char16_t>(utf16(full)))), full);
  }
  for (const std::string other : {"C:\\photos", "\\\\server\\share", "\\\\?\\Volume{1}\\a", "\\??\\C:\\a",
                                  "\\\\.\\C:\\a", "\\\\?\\C", ""}) {
    SCOPED_TRACE(other);
    EXPECT_EQ(ascii(plain_form<char16_t>(utf16(other))), other);
  }
}

}  // namespace
}  // namespace platform_v618::os::detail
