// Output naming and the task list under the Windows rules, against real files:
// both separators, drives, UTF-16 names, the system's error codes.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/output_naming.h"
#include "cli/tasks.h"
#include "morvil_core/extensions.h"
#include "os/error.h"
#include "temp_dir.h"

namespace tarnex::cli {
namespace {

namespace fs = std::filesystem;
using platform_v618::os_error;
using platform_v618::runtime::BlockingPool;
using testing_support::InTempDir;

constexpr int kPathNotFound = 3;  // ERROR_PATH_NOT_FOUND

// A name with an unpaired surrogate, and its text form.
const std::wstring kOdd = std::wstring(L"ph") + wchar_t(0xD800) + L"to";
const std::string kOddText = "ph\xEF\xBF\xBDto";

class WindowsNaming : public InTempDir {
 protected:
  std::wstring derive(const fs::path& candidate, std::optional<OutputFormat> format, bool overwrite = false) {
    auto out = derive_output_path(candidate, format, overwrite, pool_);
    if (!out) {
      ADD_FAILURE() << out.error().message;
      return {};
    }
    return out->native();
  }

  BlockingPool pool_{2};
};

TEST_F(WindowsNaming, TakenNameGetsItsSiblingAfterABackslash) {
  // The example of the naming rules: the folder, a backslash, the new name.
  EXPECT_EQ(derive(L"photos/a.png", OutputFormat::Jpg), L"photos/a.jpg");
  tmp_.touch("photos/a.jpg");
  EXPECT_EQ(derive(L"photos/a.png", OutputFormat::Jpg), L"photos\\a.tarnex.jpg");
  EXPECT_EQ(derive(L"photos//a.jpg", std::nullopt), L"photos\\a.tarnex.jpg");
  EXPECT_EQ(derive(L"photos\\a.jpg", std::nullopt, true), L"photos\\a.jpg");
  // An earlier result keeps its name; the name is still put after the main separator.
  tmp_.touch("photos/a.tarnex.jpg");
  EXPECT_EQ(derive(L"photos/a.tarnex.jpg", std::nullopt), L"photos\\a.tarnex.jpg");
}

TEST_F(WindowsNaming, DriveRelativeAndAbsoluteCandidates) {
  tmp_.touch("a.jpg");
  // The current folder is the temporary one: "C:a.jpg" names a.jpg in the current folder of its drive.
  const std::wstring drive = fs::current_path().root_name().native();
  EXPECT_EQ(derive(drive + L"a.jpg", std::nullopt), drive + L"a.tarnex.jpg");
  const std::wstring absolute = (fs::current_path() / L"a.jpg").native();
  EXPECT_EQ(derive(absolute, std::nullopt),
            fs::current_path().native() + L"\\a.tarnex.jpg");
}

TEST_F(WindowsNaming, UnpairedSurrogatesStayInTheDerivedPaths) {
  const auto taken = [](const fs::path&) { return true; };
  auto out = derive_output_path(fs::path(kOdd + L"\\" + kOdd + L".PNG"), OutputFormat::Webp, false, taken);
  ASSERT_TRUE(out.has_value()) << out.error().message;
  EXPECT_EQ(out->native(), kOdd + L"\\" + kOdd + L".tarnex.webp");

  // A surrogate in the extension is kept as it is, though it is no text.
  const std::wstring odd_ext = std::wstring(L"a.p") + wchar_t(0xDFFF);
  out = derive_output_path(fs::path(odd_ext), std::nullopt, false, taken);
  ASSERT_TRUE(out.has_value()) << out.error().message;
  EXPECT_EQ(out->native(), std::wstring(L"a.tarnex.p") + wchar_t(0xDFFF));
  EXPECT_FALSE(morvil_core::is_supported_extension(fs::path(odd_ext)));
  EXPECT_TRUE(morvil_core::is_jpeg_extension(fs::path(kOdd + L".JPG")));

  out = derive_output_path(fs::path(kOdd), std::nullopt, false, taken);
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error().message, "Failed to get extension of " + kOddText);
}

TEST_F(WindowsNaming, TaskListKeepsTheExactUtf16OfOptionsAndListings) {
  tmp_.touch(fs::path(u8"B\u00FCcher/\u00F1.jpg"));
  tmp_.touch(fs::path(u8"B\u00FCcher/notes.txt"));
  TaskOptions o;
  o.in_file = fs::path(kOdd + L".jpg");
  o.in_dir = fs::path(u8"B\u00FCcher");
  o.out_dir = fs::path(kOdd);
  o.output_format = OutputFormat::Png;
  auto tasks = build_tasks(o, [](const fs::path&) { return false; });
  ASSERT_TRUE(tasks.has_value()) << tasks.error().message;
  ASSERT_EQ(tasks->size(), 2u);
  EXPECT_EQ((*tasks)[0].in_file.native(), kOdd + L".jpg");
  EXPECT_EQ((*tasks)[0].out_file.native(), kOdd + L"\\" + kOdd + L".png");
  EXPECT_EQ((*tasks)[1].in_file.native(), L"B\u00FCcher\\\u00F1.jpg");
  EXPECT_EQ((*tasks)[1].out_file.native(), kOdd + L"\\\u00F1.png");
}

TEST_F(WindowsNaming, TaskListErrorsCarryTheSystemsCodes) {
  tmp_.mkdir("photos");
  struct Case {
    const char* what;
    TaskOptions options;
    std::string message;
  };
  auto in_dir = [](fs::path dir) {
    TaskOptions o;
    o.in_dir = std::move(dir);
    return o;
  };
  auto in_file = [](fs::path file) {
    TaskOptions o;
    o.in_file = std::move(file);
    return o;
  };
  const Case cases[] = {
      {"empty folder text", in_dir(L""), os_error(kPathNotFound).message},
      {"missing folder", in_dir(L"missing"), os_error(kPathNotFound).message},
      {"missing folder in a missing folder", in_dir(L"missing\\deeper"), os_error(kPathNotFound).message},
      {"display form", in_file(kOdd + L".gif"), "Input file is not a valid graphic file: " + kOddText + ".gif"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto got = build_tasks(c.options, pool_);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().message, c.message);
  }
  // The form of the message, whatever the system's own text for the code.
  const std::string text = os_error(kPathNotFound).message;
  EXPECT_TRUE(text.ends_with(" (os error 3)")) << text;
  EXPECT_FALSE(text.starts_with(" (os error")) << text;
  EXPECT_EQ(text.find('\n'), std::string::npos) << text;
  EXPECT_EQ(text.find('\r'), std::string::npos) << text;
}

}  // namespace
}  // namespace tarnex::cli
