// The logging set-up on both platforms through its seams: the application-data lookup
// and the console step; on Windows also the roaming known folder itself.
#include "logger/logger.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "os/fd.h"
#include "test_support.h"

namespace platform_v618::logger {
namespace {

using namespace std::chrono_literals;
using namespace testing;
using std::chrono::year_month_day;

// The folder both platforms' lookups give: XDG_STATE_HOME, or the known folder.
fs::path g_app_data;
bool g_app_data_fails = false;

const char* fake_getenv(const char* name) {
  static std::string value;
  if (g_app_data_fails || std::string_view(name) != "XDG_STATE_HOME") return nullptr;
  value = g_app_data.string();
  return value.c_str();
}

std::optional<fs::path> fake_known_folder() {
  if (g_app_data_fails) return std::nullopt;
  return g_app_data;
}

const os::detail::EnvSys kFakeSys{&fake_getenv, &fake_known_folder};

// A console that answers with `mode` and records each mode it is given, and how many
// lines standard error had by then.
struct FakeConsole {
  bool present = true;
  std::uint32_t mode = 0x3;
  bool set_ok = true;
  std::vector<std::uint32_t> set_calls{};
  std::size_t lines_before_set = 0;
  int opened = 0;
  int closed = 0;
};
FakeConsole* g_console = nullptr;
const Capture* g_capture = nullptr;

const os::detail::ConsoleSys kFakeConsoleSys{
    [] { return g_console->present ? (++g_console->opened, static_cast<void*>(g_console)) : nullptr; },
    [](void*, std::uint32_t* mode) {
      *mode = g_console->mode;
      return true;
    },
    [](void*, std::uint32_t mode) {
      g_console->set_calls.push_back(mode);
      g_console->lines_before_set = g_capture->writes().size();
      return g_console->set_ok;
    },
    [](void*) { ++g_console->closed; },
};

class SetUpSeams : public ::testing::Test {
 protected:
  void SetUp() override {
    g_app_data = dir_.path();
    g_app_data_fails = false;
    g_capture = &console_;
  }
  void TearDown() override {
    g_console = nullptr;
    g_capture = nullptr;
  }

  LoggerOptions options(FakeConsole& console) {
    g_console = &console;
    LoggerOptions o;
    o.clock = clock_.clock();
    o.console = console_.sink();
    o.sys = &kFakeSys;
    o.console_sys = &kFakeConsoleSys;
    return o;
  }

  fs::path log_dir() const { return dir_.path() / "Tarsivo" / "Velmora" / "logs"; }

  TempDir dir_;
  FakeClock clock_{local_moment(year_month_day(std::chrono::year(2025) / 1 / 24), 9h, 15min, 2s, 123456us, 1h)};
  Capture console_;
};

// Turned on when off, before the first record; a console that refuses, or none at
// all, leaves the run and its records as they are.
TEST_F(SetUpSeams, ConsoleStep) {
  struct Case {
    const char* name;
    FakeConsole console;
    std::vector<std::uint32_t> set_calls{};
  };
  const Case cases[] = {
      {"off", {}, {0x7}},
      {"already on", {.mode = 0x7}, {}},
      {"refused", {.set_ok = false}, {0x7}},
      {"no console", {.present = false}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeConsole console = c.console;
    const std::size_t lines_before = console_.writes().size();
    {
      auto handle = init_logger("Tarsivo", "Velmora", std::nullopt, options(console));
      ASSERT_TRUE(handle.has_value()) << handle.error().message;
    }
    EXPECT_EQ(console.set_calls, c.set_calls);
    if (!c.set_calls.empty()) {
      EXPECT_EQ(console.lines_before_set, lines_before);
    }
    EXPECT_EQ(console.closed, console.opened);
    const auto writes = console_.writes();
    ASSERT_FALSE(writes.empty());
    EXPECT_TRUE(writes.back().ends_with("} Started logging.\n")) << writes.back();
  }
}

// Nothing is created, logged or switched when there is no application-data folder.
TEST_F(SetUpSeams, NoAppDataFolder) {
  g_app_data_fails = true;
  FakeConsole console;
  auto handle = init_logger("Tarsivo", "Velmora", std::nullopt, options(console));
  ASSERT_FALSE(handle.has_value());
  EXPECT_EQ(handle.error().message, "App data directories not supported");
  EXPECT_TRUE(handle.error().causes.empty());
  EXPECT_EQ(console.opened, 0);
  EXPECT_TRUE(console_.writes().empty());
  EXPECT_TRUE(names_in(dir_.path()).empty());

  auto folder = log_folder_path("Tarsivo", "Velmora", kFakeSys);
  ASSERT_FALSE(folder.has_value());
  EXPECT_EQ(folder.error().message, "App data directories not supported");
}

#if defined(_WIN32)
// The real lookup: wine-run points the prefix's known folder RoamingAppData at
// %TARNEX_TEST_APPDATA%, which the system expands at each lookup.
TEST_F(SetUpSeams, RoamingKnownFolderOnWindows) {
  ScopedEnv appdata("TARNEX_TEST_APPDATA", dir_.path().string());
  auto folder = log_folder_path("Tarsivo", "Velmora");
  ASSERT_TRUE(folder.has_value()) << folder.error().message;
  EXPECT_EQ(*folder, log_dir());

  FakeConsole console;
  LoggerOptions o = options(console);
  o.sys = &os::detail::real_sys();
  {
    auto handle = init_logger("Tarsivo", "Velmora", std::nullopt, o);
    ASSERT_TRUE(handle.has_value()) << handle.error().message;
  }
  ASSERT_TRUE(fs::is_directory(log_dir()));
  EXPECT_EQ(names_in(log_dir()), std::vector<std::string>{"Velmora_rCURRENT.log"});

  // The debug form doubles each backslash of the Windows path.
  std::string doubled;
  for (char ch : log_dir().string()) {
    doubled += ch;
    if (ch == '\\') doubled += ch;
  }
  ASSERT_NE(doubled.find("\\\\Tarsivo\\\\Velmora\\\\logs"), std::string::npos) << doubled;
  const std::string kvs_and_message = "{log_dir=\"" + doubled + "\"} Started logging.";
  const std::string text = read_file(log_dir() / "Velmora_rCURRENT.log");
  // "\n" alone ends the line, in the file as on standard error.
  EXPECT_EQ(text.find('\r'), std::string::npos);
  const std::regex started(R"(\[2025-01-24 09:15:02\.123456 \+01:00\] INFO \[platform_v618::logger\] )"
                           R"(platform_v618/src/logger/logger\.cpp:[1-9]\d*: (.*)\n)");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(text, m, started)) << text;
  EXPECT_EQ(m[1].str(), kvs_and_message);
  EXPECT_EQ(console_.writes(), std::vector<std::string>{"INFO [platform_v618::logger] " + kvs_and_message + "\n"});
}
#endif

}  // namespace
}  // namespace platform_v618::logger
